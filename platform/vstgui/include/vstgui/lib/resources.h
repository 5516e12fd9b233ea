// Where the module's resources (plug.uidesc and its PNGs) are found.
#pragma once

#include <string>

namespace VSTGUI {

// The module's resource folder: the override when set, else <bundle>/Contents/Resources found
// from the module's own file (the shared object that holds this code).
std::string getResourceFolder();
// Overrides the resource folder (tests and tools); an empty string restores the default.
void setResourceFolder(const std::string& folder);
// Full path of a resource file name in the resource folder.
std::string getResourcePath(const std::string& name);

}  // namespace VSTGUI
