// The editors of the scrolling level displays (the compressor and the limiter), written
// once as typed tests; each plug-in's test program instantiates them with a type
// that holds its row:
//   using Processor, Controller, View;  static const char* uiDir();
//   static constexpr int kWidth, kHeight;           the editor's size
//   static constexpr MeterValue kMeters[];          meters: shown, not stored
//   static constexpr tresult kDisplayAnswer;        Display (400) set on the controller
//   static constexpr bool kDisplayStored;           and whether the controller keeps it
//   static constexpr TraceRoute kRoutes[];          the second route into the traces
//   static constexpr bool kLimitRedrawsAtOnce;      setLimit asks for a redraw itself
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/level_editor.h"

namespace qx::test {

template <class Row>
class ScrollingLevelEditor
    : public LevelEditorTest<typename Row::Processor, typename Row::Controller, typename Row::View> {
 protected:
  const char* uiDir() const override { return Row::uiDir(); }
  const auto& columns(Lane lane) const {
    return lane == Lane::Input    ? this->diagram->inputColumns()
           : lane == Lane::Output ? this->diagram->outputColumns()
                                  : this->diagram->gainColumns();
  }
};
TYPED_TEST_SUITE_P(ScrollingLevelEditor);

// The level view where the editor places it, the meters showing what the controller is
// handed without keeping it, Display reaching the view, and the second route into the
// traces.
TYPED_TEST_P(ScrollingLevelEditor, DisplayViewsAndParameterRoutes) {
  auto& p = this->p;
  EXPECT_EQ(this->off->width(), TypeParam::kWidth);
  EXPECT_EQ(this->off->height(), TypeParam::kHeight);
  EXPECT_EQ(this->diagram->getViewSize(), VSTGUI::CRect(18, 18, 117, 117));
  for (const MeterValue& m : TypeParam::kMeters) {
    ASSERT_NE(this->editor->displayView(m.tag), nullptr) << m.tag;
    EXPECT_EQ(p.controller->setParamNormalized(m.tag, m.value), Steinberg::kResultOk) << m.tag;
    EXPECT_EQ(this->editor->displayView(m.tag)->getValue(), static_cast<float>(m.value)) << m.tag;
    EXPECT_EQ(p.controller->getParamNormalized(m.tag), 0.0) << m.tag;
  }
  EXPECT_EQ(p.controller->setParamNormalized(400, 1.0), TypeParam::kDisplayAnswer);
  EXPECT_EQ(this->diagram->getDisplay(), 1.0f);
  if (TypeParam::kDisplayStored) {
    EXPECT_EQ(p.controller->getParamNormalized(400), 1.0);
  }
  for (const TraceRoute& r : TypeParam::kRoutes) {
    EXPECT_EQ(p.controller->setParamNormalized(r.tag, r.value), Steinberg::kResultOk) << r.tag;
    EXPECT_EQ(this->columns(r.lane)[99], r.column) << r.tag << " " << r.value;
  }
}

// Pushes scroll every fifth input (divisor 4); clicks cycle the divisor 1, 2, 4, 0, 1, and
// with 0 every input scrolls two columns; the timer asks for a redraw only when data
// arrived; no copies, and only the timer's message is known.
TYPED_TEST_P(ScrollingLevelEditor, ScrollClickCycleAndTimer) {
  using View = typename TypeParam::View;
  auto* diagram = this->diagram;
  auto& off = this->off;
  for (int k = 1; k <= 5; ++k) {
    diagram->pushInputLevel(0.1f * k);
    diagram->pushOutputLevel(0.05f * k);
  }
  EXPECT_EQ(diagram->getScrollCounter(), 0);
  const auto& in = diagram->inputColumns();
  const auto& out = diagram->outputColumns();
  for (int i = 97; i <= 99; ++i) EXPECT_EQ(in[i], View::column(0.5f)) << i;
  EXPECT_EQ(in[96], 100);
  // The previous output is repeated in 97..99 until the next push overwrites 99.
  EXPECT_EQ(out[97], View::column(0.2f));
  EXPECT_EQ(out[98], View::column(0.2f));
  EXPECT_EQ(out[99], View::column(0.25f));

  // Clicks anywhere in the view.
  std::vector<std::int32_t> divisors;
  for (int k = 0; k < 5; ++k) {
    off->mouseDown(30 + k, 100);
    off->mouseUp(30 + k, 100);
    divisors.push_back(diagram->getScrollDivisor());
  }
  EXPECT_EQ(divisors, (std::vector<std::int32_t>{1, 2, 4, 0, 1}));
  EXPECT_EQ(diagram->getClickMode(), 1);
  for (int k = 0; k < 3; ++k) {
    off->mouseDown(30, 100);
    off->mouseUp(30, 100);
  }
  ASSERT_EQ(diagram->getScrollDivisor(), 0);
  const int before = in[90];
  diagram->pushInputLevel(1.0f);
  EXPECT_EQ(in[97], 0);
  EXPECT_EQ(in[88], before);

  // The timer: a redraw of the whole view once data arrived, none without.
  off->render();
  off->advanceTime(50);
  double l, t, r, b;
  off->render(false);
  EXPECT_FALSE(off->dirtyBounds(l, t, r, b));
  EXPECT_EQ(diagram->isDataDirty(), 0);
  diagram->pushGainLevel(0.5f);
  EXPECT_FALSE(off->dirtyBounds(l, t, r, b));  // waits for the timer
  off->advanceTime(50);
  ASSERT_TRUE(off->dirtyBounds(l, t, r, b));
  EXPECT_LE(l, 18);
  EXPECT_LE(t, 18);
  EXPECT_GE(r, 117);
  EXPECT_GE(b, 117);
  EXPECT_EQ(diagram->isDataDirty(), 0);
  // A new limit: at once, or on the timer.
  off->render(false);
  diagram->setLimit(0.5f);
  EXPECT_EQ(off->dirtyBounds(l, t, r, b), TypeParam::kLimitRedrawsAtOnce);
  off->advanceTime(50);
  EXPECT_TRUE(off->dirtyBounds(l, t, r, b));
  EXPECT_EQ(diagram->isDataDirty(), 0);

  EXPECT_EQ(diagram->newCopy(), nullptr);
  EXPECT_EQ(diagram->notify(nullptr, "something else"), VSTGUI::kMessageUnknown);
  EXPECT_EQ(diagram->notify(nullptr, VSTGUI::CVSTGUITimer::kMsgTimer), VSTGUI::kMessageNotified);
}

REGISTER_TYPED_TEST_SUITE_P(ScrollingLevelEditor, DisplayViewsAndParameterRoutes, ScrollClickCycleAndTimer);

}  // namespace qx::test
