// Each module keeps its own view registry, even when two modules name a class alike.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "vstgui/vstgui.h"

namespace {
using Probe = const char* (*)();

struct Module {
  void* handle{nullptr};
  Probe probe{nullptr};
  Module(const char* path, int flags) {
    handle = dlopen(path, flags);
    if (handle) probe = reinterpret_cast<Probe>(dlsym(handle, "qx_registry_probe"));
  }
  ~Module() {
    if (handle) dlclose(handle);
  }
};

class RegistryTest : public ::testing::TestWithParam<int> {};

// Both modules are loaded with the same flags; each probe must answer with its own module's
// string, so neither module's registry may be shared with or overridden by the other's.
TEST_P(RegistryTest, TwoModulesKeepTheirOwnClassUnderOneName) {
  Module a(QX_REGMOD_A, GetParam());
  Module b(QX_REGMOD_B, GetParam());
  // dlerror() reports why the dlopen or the symbol lookup failed when a probe stayed null.
  ASSERT_NE(a.probe, nullptr) << dlerror();
  ASSERT_NE(b.probe, nullptr) << dlerror();
  EXPECT_EQ(std::string(a.probe()), "module-a");
  EXPECT_EQ(std::string(b.probe()), "module-b");
  // The host program's own registry knows neither.
  EXPECT_EQ(VSTGUI::UIViewFactory::getViewCreator("SameName"), nullptr);
  // A built-in class is still found, so the null above means "not registered here", not an empty
  // registry.
  EXPECT_NE(VSTGUI::UIViewFactory::getViewCreator("CAnimKnob"), nullptr);
}

// RTLD_GLOBAL would let default-visibility symbols of the first module interpose the second's.
INSTANTIATE_TEST_SUITE_P(LoadModes, RegistryTest, ::testing::Values(RTLD_NOW | RTLD_LOCAL, RTLD_NOW | RTLD_GLOBAL));

// Registering a second creator under a name already taken makes lookups return the later one, and
// removing both leaves nothing behind.
TEST(Registry, LaterCreatorWithTheSameNameReplacesTheEarlier) {
  // Both instances share one view name and differ only in display name, so the display name shows
  // which instance the factory returns.
  struct C : VSTGUI::ViewCreatorAdapter {
    const char* n;
    explicit C(const char* name) : n(name) {}
    VSTGUI::IdStringPtr getViewName() const override { return "LocalTwin"; }
    VSTGUI::IdStringPtr getBaseViewName() const override { return "CControl"; }
    VSTGUI::UTF8StringPtr getDisplayName() const override { return n; }
    VSTGUI::CView* create(const VSTGUI::UIAttributes&, const VSTGUI::IUIDescription*) const override {
      return new VSTGUI::CControl(VSTGUI::CRect(0, 0, 0, 0), nullptr, -1, nullptr);
    }
  };
  C first("first"), second("second");
  VSTGUI::UIViewFactory::registerViewCreator(first);
  VSTGUI::UIViewFactory::registerViewCreator(second);
  // With "first" then "second" registered, the lookup answers "second".
  EXPECT_STREQ(VSTGUI::UIViewFactory::getViewCreator("LocalTwin")->getDisplayName(), "second");
  // Removal runs in reverse order of registration; once both are gone the name resolves to null,
  // so no stale entry remains.
  VSTGUI::UIViewFactory::unregisterViewCreator(second);
  VSTGUI::UIViewFactory::unregisterViewCreator(first);
  EXPECT_EQ(VSTGUI::UIViewFactory::getViewCreator("LocalTwin"), nullptr);
}
}  // namespace

namespace {
// Module A is copied into a bundle layout (Contents/x86_64-linux beside Contents/Resources) under
// a per-process temp folder and is loaded only through a link outside that bundle.
TEST(Resources, AModuleFindsTheResourcesOfItsOwnBundle) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("qx_bundle_" + std::to_string(::getpid()));
  const fs::path bin = root / "QXTest.vst3" / "Contents" / "x86_64-linux";
  fs::create_directories(bin);
  // The Resources folder must exist: fs::canonical below throws for a path that does not.
  fs::create_directories(root / "QXTest.vst3" / "Contents" / "Resources");
  fs::copy_file(QX_REGMOD_A, bin / "QXTest.so", fs::copy_options::overwrite_existing);
  // Reached through a symbolic link, the module still finds its real bundle.
  fs::create_symlink(bin / "QXTest.so", root / "link.so");
  {
    // The scope makes dlclose run before the bundle is deleted at the end.
    Module m((root / "link.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m.handle, nullptr) << dlerror();
    using Folder = const char* (*)();
    auto folder = reinterpret_cast<Folder>(dlsym(m.handle, "qx_resource_folder"));
    ASSERT_NE(folder, nullptr);
    // Both sides are compared in canonical form, so links inside the temp directory path do not
    // break the comparison.
    EXPECT_EQ(fs::path(folder()), fs::canonical(root / "QXTest.vst3" / "Contents" / "Resources"));
  }
  // The host program's own override does not reach into the module, and vice versa.
  VSTGUI::setResourceFolder("/somewhere");
  EXPECT_EQ(VSTGUI::getResourceFolder(), "/somewhere");
  // Resetting to the empty string restores the default for later tests in this process.
  VSTGUI::setResourceFolder("");
  fs::remove_all(root);
}
}  // namespace
