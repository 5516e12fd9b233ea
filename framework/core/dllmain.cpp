// Attach work and module hooks shared by every plug-in module.
#include "framework/core/debug_print.h"
#include "platform/sdk/module_entry.h"

namespace qx {
void module_attached() {
  // The handle is already stored by ModuleEntry; look once for the debug window, then
  // greet it (the text is only converted when there is none).
  find_debug_window();
  debug_print(kDebugBanner);
}
}  // namespace qx

bool InitModule() { return true; }

bool DeinitModule() { return true; }
