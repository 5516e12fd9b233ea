// The editor's size as hosts see it: the template's size kept within its minimum and
// maximum, resizable only when those differ, host sizes constrained to them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "public.sdk/source/vst/vsteditcontroller.h"
#include "vstgui/lib/resources.h"
#include "vstgui/plugin-bindings/vst3editor.h"
#include "vstgui/vstgui.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

class Controller : public EditControllerEx1 {
 public:
  IPlugView* PLUGIN_API createView(FIDString) override {
    return new VSTGUI::VST3Editor(this, "MyEditor", "plug.uidesc");
  }
};

struct SizeCase {
  const char* size;
  const char* minSize;
  const char* maxSize;
  int width, height;  // what getSize answers
  bool resizable;
  ViewRect asked;           // a host's wish ...
  int fitWidth, fitHeight;  // ... and what checkSizeConstraint makes of it
};

class EditorSize : public ::testing::TestWithParam<SizeCase> {
 protected:
  std::string folder;
  void SetUp() override {
    static int n = 0;
    folder = std::filesystem::temp_directory_path().string() + "/qx_sizes_" + std::to_string(::getpid()) + "_" +
             std::to_string(n++);
    std::filesystem::create_directories(folder);
    const SizeCase& c = GetParam();
    std::ofstream(folder + "/plug.uidesc")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vstgui-ui-description version=\"1\">\n"
        << "<template name=\"MyEditor\" class=\"CViewContainer\" origin=\"0, 0\" size=\"" << c.size << "\" minSize=\""
        << c.minSize << "\" maxSize=\"" << c.maxSize
        << "\" background-color=\"#102030FF\"/>\n</vstgui-ui-description>\n";
    VSTGUI::setResourceFolder(folder);
  }
  void TearDown() override {
    VSTGUI::setResourceFolder("");
    std::filesystem::remove_all(folder);
  }
};

TEST_P(EditorSize, FollowsTheTemplate) {
  const SizeCase& c = GetParam();
  auto* controller = new Controller;
  IPlugView* view = controller->createView(ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  ViewRect r{};
  ASSERT_EQ(view->getSize(&r), kResultOk);
  EXPECT_EQ(r.getWidth(), c.width);
  EXPECT_EQ(r.getHeight(), c.height);
  EXPECT_EQ(view->canResize(), c.resizable ? kResultTrue : kResultFalse);
  ViewRect asked = c.asked;
  EXPECT_EQ(view->checkSizeConstraint(&asked), kResultTrue);
  EXPECT_EQ(asked.getWidth(), c.fitWidth);
  EXPECT_EQ(asked.getHeight(), c.fitHeight);
  EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
  view->release();
  controller->release();
}

INSTANTIATE_TEST_SUITE_P(Templates, EditorSize,
                         ::testing::Values(
                             // Fixed size: every wish gives the template's size.
                             SizeCase{"300, 200", "300, 200", "300, 200", 300, 200, false, {0, 0, 500, 100}, 300, 200},
                             // The compressor's kind: 290..400 wide, 232 high.
                             SizeCase{"290, 232", "290, 232", "400, 232", 290, 232, true, {0, 0, 1000, 10}, 400, 232},
                             SizeCase{"290, 232", "290, 232", "400, 232", 290, 232, true, {10, 10, 360, 300}, 350, 232},
                             SizeCase{"290, 232", "290, 232", "400, 232", 290, 232, true, {0, 0, 100, 232}, 290, 232},
                             // A template larger than its maximum opens at the maximum (the drum sampler's kind).
                             SizeCase{"713, 241", "473, 241", "473, 241", 473, 241, false, {0, 0, 713, 241}, 473, 241}),
                         // Named by the host's wish and what it comes to, e.g. Asked1000x10Fits400x232.
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           const SizeCase& c = info.param;
                           return "Asked" + std::to_string(c.asked.getWidth()) + "x" +
                                  std::to_string(c.asked.getHeight()) + "Fits" + std::to_string(c.fitWidth) + "x" +
                                  std::to_string(c.fitHeight);
                         });

}  // namespace
