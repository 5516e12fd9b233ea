// Module entry, debug text, the bundle's resources folder, and the built fixture module
// loaded the way a host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/core/debug_print.h"
#include "platform/sdk/module_entry.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "public.sdk/source/main/pluginfactory.h"

namespace fs = std::filesystem;

namespace {

TEST(DebugPrint, BannerIsConvertedAndNoWindowExists) {
  EXPECT_EQ(std::string(qx::kDebugBanner), "\r\n" + std::string(38, '*') + "\r\nVST Plugin Dll Main\r\n");
  EXPECT_EQ(qx::find_debug_window(), nullptr);
  EXPECT_EQ(qx::debug_print(qx::kDebugBanner), 64);  // 63 units and the terminator
  EXPECT_EQ(qx::debug_window(), nullptr);
  std::u16string expected;
  for (const char* c = qx::kDebugBanner; *c; ++c) expected.push_back(char16_t(*c));
  EXPECT_EQ(std::u16string(qx::debug_format_buffer()), expected);
}

TEST(DebugPrint, ConversionLimitsAndMalformedText) {
  std::string fits(511, 'a');
  EXPECT_EQ(qx::debug_print(fits.c_str()), 512);
  EXPECT_EQ(std::u16string(qx::debug_format_buffer()).size(), 511u);
  std::string tooLong(512, 'a');
  EXPECT_EQ(qx::debug_print(tooLong.c_str()), 0);  // dropped whole
  EXPECT_EQ(qx::debug_format_buffer()[0], u'\0');
  EXPECT_EQ(qx::debug_print(nullptr), 0);
  EXPECT_EQ(qx::debug_print("%d %s"), 6);  // directives are not applied without a window

  struct Case {
    const char* utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x8E\xB8", u"\U0001F3B8"},  // surrogate pair
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xE2\x82"
       "x",
       u"\uFFFDx"},                             // truncated sequence: one replacement
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xF0\x9F\x8E", u"\uFFFD"},              // cut at the end
  };
  for (const Case& c : cases) {
    const int n = qx::debug_print(c.utf8);
    EXPECT_EQ(std::u16string(qx::debug_format_buffer()), c.utf16) << c.utf8;
    EXPECT_EQ(n, int(c.utf16.size() + 1));
  }
  // A surrogate pair that would not fit with its terminator is not split.
  char16_t small[3];
  EXPECT_EQ(qx::utf8_to_utf16("a\xF0\x9F\x8E\xB8", small, 3), 0);
  char16_t four[4];
  EXPECT_EQ(qx::utf8_to_utf16("a\xF0\x9F\x8E\xB8", four, 4), 4);
}

TEST(ModuleEntry, EntryExitAndHooks) {
  int handle = 0;
  EXPECT_TRUE(ModuleEntry(&handle));
  EXPECT_EQ(moduleHandle, &handle);
  EXPECT_TRUE(ModuleEntry(nullptr));  // nested: the first handle stays
  EXPECT_EQ(moduleHandle, &handle);
  EXPECT_TRUE(ModuleExit());
  EXPECT_EQ(moduleHandle, &handle);
  EXPECT_TRUE(ModuleExit());
  EXPECT_EQ(moduleHandle, nullptr);
  EXPECT_FALSE(ModuleExit());  // more exits than entries
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(InitDll());
    EXPECT_TRUE(ExitDll());
  }
}

TEST(ModuleEntry, ResourcesFolderFollowsSymbolicLinks) {
  const fs::path root = fs::temp_directory_path() / ("qx_bundle_test_" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path so = root / "real" / "X.vst3" / "Contents" / "x86_64-linux" / "X.so";
  fs::create_directories(so.parent_path());
  std::ofstream(so) << "x";
  fs::create_directories(root / "links");
  fs::create_symlink(so, root / "links" / "X.so");
  const std::string expected = fs::canonical(root / "real" / "X.vst3" / "Contents").string() + "/Resources";
  EXPECT_EQ(qx::bundle_resources_for(so.c_str()), expected);
  EXPECT_EQ(qx::bundle_resources_for((root / "links" / "X.so").c_str()), expected);
  EXPECT_EQ(qx::bundle_resources_for((root / "missing.so").c_str()), "");
  EXPECT_EQ(qx::bundle_resources_for(nullptr), "");
  EXPECT_EQ(qx::bundle_resources_for(""), "");
  fs::remove_all(root);
}

#ifdef QX_FIXTURE_MODULE
// The built bundle, loaded through a symbolic link as some hosts install it: its factory is
// its own (nothing interposes with this test program's factory) and it answers as the
// statically linked one does.
TEST(FixtureModule, LoadsThroughALinkAndKeepsItsOwnFactory) {
  const fs::path link = fs::temp_directory_path() / ("qx_fixture_link_" + std::to_string(getpid()) + ".so");
  fs::remove(link);
  fs::create_symlink(QX_FIXTURE_MODULE, link);
  void* lib = dlopen(link.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(lib, "ModuleEntry"));
  auto exitFn = reinterpret_cast<bool (*)()>(dlsym(lib, "ModuleExit"));
  auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()>(dlsym(lib, "GetPluginFactory"));
  ASSERT_TRUE(entry && exitFn && getFactory);
  EXPECT_EQ(dlsym(lib, "gPluginFactory"), nullptr);
  EXPECT_EQ(dlsym(lib, "moduleHandle"), nullptr);
  ASSERT_TRUE(entry(lib));

  ASSERT_EQ(Steinberg::gPluginFactory, nullptr);
  Steinberg::IPluginFactory* f = getFactory();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Steinberg::gPluginFactory, nullptr);  // the module's global is not ours
  EXPECT_EQ(f->countClasses(), 2);
  Steinberg::PClassInfo info;
  ASSERT_EQ(f->getClassInfo(0, &info), Steinberg::kResultOk);
  EXPECT_STREQ(info.name, "QXFixture");
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_EQ(getFactory(), f);
  EXPECT_EQ(f->release(), 1u);
  EXPECT_EQ(f->release(), 0u);

  EXPECT_TRUE(exitFn());
  EXPECT_EQ(dlclose(lib), 0);
  fs::remove(link);
}

// Two copies of the module in one process (two bundles): each has its own factory, its
// own module handle and its own lifetime.
TEST(FixtureModule, TwoLoadedModulesKeepTheirOwnFactories) {
  const fs::path dir = fs::temp_directory_path() / ("qx_two_modules_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path copy = dir / "QXFixtureCopy.so";
  fs::copy_file(QX_FIXTURE_MODULE, copy);

  void* a = dlopen(QX_FIXTURE_MODULE, RTLD_NOW | RTLD_LOCAL);
  void* b = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(a && b);
  ASSERT_NE(a, b);
  using GetFactory = Steinberg::IPluginFactory* (*)();
  auto getA = reinterpret_cast<GetFactory>(dlsym(a, "GetPluginFactory"));
  auto getB = reinterpret_cast<GetFactory>(dlsym(b, "GetPluginFactory"));
  ASSERT_TRUE(getA && getB);
  ASSERT_NE(reinterpret_cast<void*>(getA), reinterpret_cast<void*>(getB));
  auto entryA = reinterpret_cast<bool (*)(void*)>(dlsym(a, "ModuleEntry"));
  auto entryB = reinterpret_cast<bool (*)(void*)>(dlsym(b, "ModuleEntry"));
  auto exitA = reinterpret_cast<bool (*)()>(dlsym(a, "ModuleExit"));
  auto exitB = reinterpret_cast<bool (*)()>(dlsym(b, "ModuleExit"));
  ASSERT_TRUE(entryA(a));
  ASSERT_TRUE(entryB(b));

  Steinberg::IPluginFactory* fa = getA();
  Steinberg::IPluginFactory* fb = getB();
  ASSERT_TRUE(fa && fb);
  EXPECT_NE(fa, fb);
  // Releasing one module's factory leaves the other's in place.
  EXPECT_EQ(fa->release(), 0u);
  EXPECT_EQ(getB(), fb);
  EXPECT_EQ(fb->release(), 1u);
  EXPECT_EQ(fb->countClasses(), 2);
  EXPECT_EQ(fb->release(), 0u);

  // Each module counts its own entries: one exit each, then a second one is refused.
  EXPECT_TRUE(exitA());
  EXPECT_TRUE(exitB());
  EXPECT_FALSE(exitA());
  EXPECT_EQ(dlclose(b), 0);
  EXPECT_EQ(dlclose(a), 0);
  fs::remove_all(dir);
}
#endif

}  // namespace
