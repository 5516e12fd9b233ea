#pragma once
// Linux module entry of every plug-in module: the exported hooks the hosts call, the
// module handle, and where the module's bundle keeps its resources.
#include <string>

extern "C" {
// VST3 hosts on Linux: called once after loading and once before unloading.
bool ModuleEntry(void* sharedLibraryHandle);
bool ModuleExit();
// Kept from the Windows build: run InitModule / DeinitModule.
bool InitDll();
bool ExitDll();
}

// Module hooks; they do nothing and report success. VSTPluginMain runs InitModule too.
bool InitModule();
bool DeinitModule();

// The handle the host passed to ModuleEntry (null until then, and in VST2 hosts).
extern void* moduleHandle;

namespace qx {
// Attach work of the module (looks for the debug window, sends the banner); run by the
// first ModuleEntry. Supplied by the framework.
void module_attached();

// The Resources folder of the bundle that holds the module file at `modulePath`:
// ".../X.vst3/Contents/x86_64-linux/X.so" gives ".../X.vst3/Contents/Resources".
// Symbolic links are resolved first; empty when the file does not exist.
std::string bundle_resources_for(const char* modulePath);
}  // namespace qx
