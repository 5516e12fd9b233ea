/*
 * Exports the module's Linux entry and exit hooks, counting nested entries so that only the first
 * records the host's handle and runs the attach work. It also derives the bundle's Resources
 * folder from the module file's resolved path.
 */
#include <climits>
#include <cstdlib>

#include "platform/sdk/module_entry.h"

void* moduleHandle = nullptr;

namespace {
int moduleCounter = 0;
}  // namespace

#define QX_EXPORT __attribute__((visibility("default")))

extern "C" {
QX_EXPORT bool ModuleEntry(void* sharedLibraryHandle) {
  // Later entries only raise the count.
  if (++moduleCounter == 1) {
    moduleHandle = sharedLibraryHandle;
    qx::module_attached();
  }
  return true;
}

QX_EXPORT bool ModuleExit() {
  if (moduleCounter <= 0) return false;  // more exits than entries
  if (--moduleCounter == 0) moduleHandle = nullptr;
  return true;
}

QX_EXPORT bool InitDll() { return InitModule(); }

QX_EXPORT bool ExitDll() { return DeinitModule(); }
}

namespace qx {

std::string bundle_resources_for(const char* modulePath) {
  if (!modulePath || !*modulePath) return {};
  char resolved[PATH_MAX];
  // realpath resolves links, so the folders are those of the real file.
  if (!realpath(modulePath, resolved)) return {};
  std::string path(resolved);
  // Drop the file name and the architecture folder: what is left is "Contents".
  for (int i = 0; i < 2; ++i) {
    auto slash = path.find_last_of('/');
    // A slash at index 0 would leave an empty path.
    if (slash == std::string::npos || slash == 0) return {};
    path.erase(slash);
  }
  return path + "/Resources";
}

}  // namespace qx
