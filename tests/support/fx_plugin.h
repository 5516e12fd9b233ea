// The plug-in tests the bass amp and the exciter share, written once as typed tests: each
// plug-in's test program instantiates them with a type that names its plug-in and holds
// its row of the table.
//
//   PluginTail    the processor reports the engine's tail for the rate it was set up for
//   EffectEditor  the editor offscreen: size, meters, drawn controls, closing and opening
//
// A row type for PluginTail has
//   using Pair = PluginPair<...>;  static int tail(int rate);
//   static constexpr RateTail kRates[];   the rates in order, set up or activated
// and for EffectEditor
//   using Pair = PluginPair<...>;  static EditorRow row();
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/plugin_pair.h"
#include "tests/support/view_canvas.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace qx::test {

// ---- the processor's tail ---------------------------------------------------------------

// A rate the processor is set up for (activated, or set up only), and the least tail it
// must report there (0: no bound beyond the engine's).
struct RateTail {
  double rate;
  bool activated;
  uint32 atLeast;
};

template <class Row>
class PluginTail : public ::testing::Test {};
TYPED_TEST_SUITE_P(PluginTail);

// The processor reports the engine's tail for the rate it was last set up for, whether it
// was activated or only set up, and a new activation takes the new rate.
TYPED_TEST_P(PluginTail, FollowsTheRate) {
  typename TypeParam::Pair p;
  for (const RateTail& r : TypeParam::kRates) {
    if (p.active) p.deactivate();
    if (r.activated) {
      p.activate(r.rate, 512);
    } else {
      ProcessSetup setup{kRealtime, kSample32, 512, r.rate};
      EXPECT_EQ(p.processor->setupProcessing(setup), kResultOk);
    }
    const uint32 tail = p.processor->getTailSamples();
    EXPECT_EQ(tail, static_cast<uint32>(TypeParam::tail(static_cast<int>(r.rate)))) << r.rate;
    EXPECT_GE(tail, r.atLeast) << r.rate;
  }
}

REGISTER_TYPED_TEST_SUITE_P(PluginTail, FollowsTheRate);

// ---- the editor -------------------------------------------------------------------------

struct Area {
  int x, y, w, h;
};

// A meter view: its tag, where it lights, a value the controller hands it and the value
// the view shows then.
struct MeterView {
  ParamID tag;
  Area area;
  double lit;
  float shown;
};

struct EditorRow {
  const char* resources;                           // the bundle's resource folder
  std::vector<std::pair<ParamID, double>> before;  // controller values set before opening
  int width, height;
  std::vector<MeterView> meters;
  std::vector<ParamID> withoutView;  // display tags no view carries
  std::vector<Area> drawn;           // areas that must hold drawn pixels
  const char* screenshot;            // where the picture is kept for a look
};

template <class Row>
class EffectEditor : public ::testing::Test {
 protected:
  void SetUp() override { VSTGUI::setResourceFolder(Row::row().resources); }
  void TearDown() override { VSTGUI::setResourceFolder(""); }
};
TYPED_TEST_SUITE_P(EffectEditor);

// Opened offscreen: its size, every control drawn, the meters lit by the values the
// controller hands them. Closed, the meter views are gone and values still reach the
// controller; opened again, the views are back; released, the controller has no editor.
TYPED_TEST_P(EffectEditor, ShowsEveryControlAndTheMeters) {
  const EditorRow row = TypeParam::row();
  typename TypeParam::Pair p;
  for (const auto& [id, v] : row.before) p.controller->setParamNormalized(id, v);
  IPlugView* view = p.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    EXPECT_EQ(screen.width(), row.width);
    EXPECT_EQ(screen.height(), row.height);
    auto* editor = p.controller->getEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->controller, p.controller);
    for (const MeterView& m : row.meters) ASSERT_NE(editor->displayView(m.tag), nullptr) << m.tag;
    for (ParamID tag : row.withoutView) EXPECT_EQ(editor->displayView(tag), nullptr) << tag;

    auto pixels = [&](const Area& a) { return pixels_of(screen, a.x, a.y, a.w, a.h); };
    std::vector<std::vector<uint32>> dark;
    for (const MeterView& m : row.meters) p.controller->setParamNormalized(m.tag, 0.0);
    for (const MeterView& m : row.meters) dark.push_back(pixels(m.area));
    for (const MeterView& m : row.meters) p.controller->setParamNormalized(m.tag, m.lit);
    for (std::size_t i = 0; i < row.meters.size(); ++i) {
      EXPECT_EQ(editor->displayView(row.meters[i].tag)->getValue(), row.meters[i].shown) << row.meters[i].tag;
      EXPECT_NE(pixels(row.meters[i].area), dark[i]) << row.meters[i].tag << " does not light";
    }
    EXPECT_TRUE(screen.savePNG(row.screenshot));
    for (const Area& a : row.drawn) EXPECT_TRUE(drawn(screen, a.x, a.y, a.w, a.h)) << a.x << "," << a.y;
    EXPECT_EQ(editor->notify(nullptr, "any message"), VSTGUI::kMessageNotified);
  }
  ASSERT_NE(p.controller->getEditor(), nullptr);
  for (const MeterView& m : row.meters) EXPECT_EQ(p.controller->getEditor()->displayView(m.tag), nullptr) << m.tag;
  for (const MeterView& m : row.meters) EXPECT_EQ(p.controller->setParamNormalized(m.tag, 0.3), kResultOk) << m.tag;
  {
    VSTGUI::OffscreenEditor again(view);
    for (const MeterView& m : row.meters) EXPECT_NE(p.controller->getEditor()->displayView(m.tag), nullptr) << m.tag;
  }
  view->release();
  EXPECT_EQ(p.controller->getEditor(), nullptr);
  for (const MeterView& m : row.meters) EXPECT_EQ(p.controller->setParamNormalized(m.tag, 0.3), kResultOk) << m.tag;
}

REGISTER_TYPED_TEST_SUITE_P(EffectEditor, ShowsEveryControlAndTheMeters);

}  // namespace qx::test
