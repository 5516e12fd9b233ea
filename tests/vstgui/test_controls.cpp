// Controls, drawing, dirty areas and timers, tested on a frame of their own.
#include "fixture.h"
#include "tests/support/control_recorder.h"

namespace qx::test {
namespace {

using namespace VSTGUI;

using Listener = ControlRecorder;

// A frame 100 x 100 with one control placed at `rect`.
struct Stage {
  // The control is added to the frame, which the destructor closes, so tests create it with new
  // and never delete it; the listener outlives that close because it is a member.
  CFrame* frame;
  CControl* control;
  Listener listener;
  Stage(CControl* c) : frame(new CFrame(CRect(0, 0, 100, 100), nullptr)), control(c) {
    c->setListener(&listener);
    frame->addView(c);
  }
  ~Stage() { frame->close(); }
};

// The bitmap's height is frames times the frame height, so controls of height h count `frames`
// sub-pixmaps; its pixels are never drawn, since only frame indices are checked.
CBitmap* strip(int w, int h, int frames) {
  auto* b = new CBitmap(w, h * frames);
  return b;
}

// Frame k is expected at value k / (n - 1), e.g. for n = 3 values 0, 0.5 and 1 show frames 0, 1
// and 2; sizes such as 9 and 14 give quotients that float cannot hold exactly.
TEST(Controls, SwitchValueKOverNMinusOneShowsFrameK) {
  for (int n : {2, 3, 4, 5, 8, 9, 14}) {
    CBitmap* bmp = strip(10, 10, n);
    CVerticalSwitch v(CRect(0, 0, 10, 10), nullptr, 1, bmp);
    CHorizontalSwitch h(CRect(0, 0, 10, 10), nullptr, 1, bmp);
    CMovieBitmap m(CRect(0, 0, 10, 10), nullptr, 1, bmp);
    // The three controls are expected to keep the bitmap after the test's own reference is
    // dropped.
    bmp->forget();
    EXPECT_EQ(v.getNumSubPixmaps(), n);
    for (int k = 0; k < n; ++k) {
      const float value = static_cast<float>(k) / static_cast<float>(n - 1);
      v.setValue(value);
      h.setValue(value);
      m.setValue(value);
      EXPECT_EQ(v.getCurrentFrame(), k) << n;
      EXPECT_EQ(h.getCurrentFrame(), k) << n;
      EXPECT_EQ(m.getCurrentFrame(), k) << n;
    }
    // The value is clamped to 1, so the movie shows frame n - 1.
    m.setValue(1.7f);  // above the range: the last frame
    EXPECT_EQ(m.getValue(), 1.f);
    EXPECT_EQ(m.getCurrentFrame(), n - 1);
  }
}

TEST(Controls, AnimKnobPicksTheNearestOf75Frames) {
  CBitmap* bmp = strip(32, 28, 75);
  CAnimKnob k(CRect(0, 0, 32, 28), nullptr, 1, bmp);
  bmp->forget();
  const struct {
    float v;
    int frame;
  } cases[] = {{0.f, 0}, {1.f, 74}, {0.5f, 37}, {0.006f, 0}, {0.007f, 1}, {0.994f, 74}, {-3.f, 0}, {7.f, 74}};
  for (auto& c : cases) {
    k.setValue(c.v);
    EXPECT_EQ(k.getCurrentFrame(), c.frame) << c.v;
  }
  k.setInverseBitmap(true);
  k.setValue(0.f);
  EXPECT_EQ(k.getCurrentFrame(), 74);
}

// A press captures the mouse, so moves outside the knob and the frame still drive it; 50 px up
// adds 0.25, so 200 px spans the whole range, and shift makes it 0.025.
TEST(Controls, KnobDragsVerticallyWithCaptureAndFineShift) {
  auto* knob = new CAnimKnob(CRect(10, 10, 30, 30), nullptr, 1, nullptr);
  knob->setValue(0.5f);
  Stage s(knob);
  EXPECT_EQ(s.frame->platformMouseDown(CPoint(20, 20), kLButton), kMouseEventHandled);
  s.frame->platformMouseMoved(CPoint(20, -30), kLButton);  // 50 px up, outside the frame
  EXPECT_FLOAT_EQ(knob->getValue(), 0.75f);
  s.frame->platformMouseMoved(CPoint(20, -80), kLButton | kShift);  // 50 px, ten times finer
  EXPECT_FLOAT_EQ(knob->getValue(), 0.775f);
  // 970 px more up is far beyond the range, so the value stops at 1.
  s.frame->platformMouseMoved(CPoint(20, -1000), kLButton);
  EXPECT_EQ(knob->getValue(), 1.f);
  // Release outside the knob still ends the edit: one begin, three performs (one per move), one
  // end.
  s.frame->platformMouseUp(CPoint(90, 90), kLButton);
  EXPECT_EQ(s.listener.kinds(), "bpppe");
  EXPECT_FALSE(knob->isEditing());
}

// A control-click jumps to the default value as one begin, perform, end edit.
TEST(Controls, ControlClickRestoresTheDefault) {
  auto* knob = new CAnimKnob(CRect(10, 10, 30, 30), nullptr, 1, nullptr);
  knob->setDefaultValue(0.25f);
  knob->setValue(0.9f);
  Stage s(knob);
  s.frame->platformMouseDown(CPoint(20, 20), kLButton | kControl);
  s.frame->platformMouseUp(CPoint(20, 20), kLButton | kControl);
  EXPECT_EQ(knob->getValue(), 0.25f);
  EXPECT_EQ(s.listener.kinds(), "bpe");
}

// Each wheel step moves by the increment: 2 steps give 0.5 + 0.2 = 0.7, one shifted step back
// gives 0.7 - 0.01 = 0.69, and 50 steps clamp at 1.
TEST(Controls, WheelStepsByTheIncrementAndStopsAtTheEnds) {
  auto* knob = new CAnimKnob(CRect(10, 10, 30, 30), nullptr, 1, nullptr);
  knob->setValue(0.5f);
  knob->setWheelInc(0.1f);
  Stage s(knob);
  EXPECT_TRUE(s.frame->platformWheel(CPoint(15, 15), kMouseWheelAxisY, 2.f, 0));
  EXPECT_FLOAT_EQ(knob->getValue(), 0.7f);
  EXPECT_TRUE(s.frame->platformWheel(CPoint(15, 15), kMouseWheelAxisY, -1.f, kShift));
  EXPECT_FLOAT_EQ(knob->getValue(), 0.69f);
  EXPECT_TRUE(s.frame->platformWheel(CPoint(15, 15), kMouseWheelAxisY, 50.f, 0));
  EXPECT_EQ(knob->getValue(), 1.f);
  // At 1 a further step reports begin and end with no perform, and a wheel over empty space
  // returns false.
  s.listener.events.clear();
  s.frame->platformWheel(CPoint(15, 15), kMouseWheelAxisY, 1.f, 0);
  EXPECT_EQ(s.listener.kinds(), "be");                                             // at the end: no change reported
  EXPECT_FALSE(s.frame->platformWheel(CPoint(50, 50), kMouseWheelAxisY, 1.f, 0));  // nothing there
}

TEST(Controls, SwitchZonesSplitTheViewEvenly) {
  // Four positions over 40 px make zones of 10 px, each giving zone / 3: y 9.9 is still zone 0, y
  // 10 starts zone 1 at 1/3.
  auto* v = new CVerticalSwitch(CRect(0, 0, 10, 40), nullptr, 1, 4, 40, 4, nullptr);
  Stage s(v);
  const struct {
    double y;
    float value;
  } cases[] = {{0, 0.f}, {9.9, 0.f}, {10, 1.f / 3}, {29.9, 2.f / 3}, {39, 1.f}};
  for (auto& c : cases) {
    s.frame->platformMouseDown(CPoint(5, c.y), kLButton);
    s.frame->platformMouseUp(CPoint(5, c.y), kLButton);
    EXPECT_FLOAT_EQ(v->getValue(), c.value) << c.y;
  }
  // A drag beyond the end keeps the last position; a right press does nothing.
  s.frame->platformMouseDown(CPoint(5, 0), kLButton);
  // The drag ends far below the view, and the value stays in the last zone at 1.
  s.frame->platformMouseMoved(CPoint(5, 400), kLButton);
  s.frame->platformMouseUp(CPoint(5, 400), kLButton);
  EXPECT_EQ(v->getValue(), 1.f);
  s.listener.events.clear();
  // A right press is not handled and reports nothing.
  EXPECT_EQ(s.frame->platformMouseDown(CPoint(5, 5), kRButton), kMouseEventNotHandled);
  EXPECT_EQ(s.listener.kinds(), "");
  // Keys step it once it has the focus.
  s.frame->setFocusView(v);
  // With the focus, Up steps one zone toward the top, here from 1 to 2/3; platformKeyDown answers
  // 1 when a view took the key.
  VstKeyCode up;
  up.virt = VKEY_UP;
  EXPECT_EQ(s.frame->platformKeyDown(up), 1);
  EXPECT_FLOAT_EQ(v->getValue(), 2.f / 3);
}

TEST(Controls, HorizontalSwitchZonesRunAlongTheWidth) {
  // Three zones of 20 px over 60 px: x 60 is local 40, zone 2 and value 1; x 40 is local 20, zone
  // 1 and value 0.5; one wheel step down brings it to 0.
  auto* h = new CHorizontalSwitch(CRect(20, 20, 80, 30), nullptr, 1, 3, 10, 3, nullptr);
  Stage s(h);
  s.frame->platformMouseDown(CPoint(60, 25), kLButton);
  s.frame->platformMouseUp(CPoint(60, 25), kLButton);
  EXPECT_FLOAT_EQ(h->getValue(), 1.f);
  s.frame->platformMouseDown(CPoint(40, 25), kLButton);
  s.frame->platformMouseUp(CPoint(40, 25), kLButton);
  EXPECT_FLOAT_EQ(h->getValue(), 0.5f);
  EXPECT_TRUE(s.frame->platformWheel(CPoint(40, 25), kMouseWheelAxisY, -1.f, 0));
  EXPECT_FLOAT_EQ(h->getValue(), 0.f);
}

// Without the focus Return is not handled (-1); with it Return toggles to 1, and shift+Return is
// refused, so only one begin, perform, end is seen.
TEST(Controls, KeysGoToTheFocusViewOnly) {
  auto* b = new COnOffButton(CRect(0, 0, 10, 10), nullptr, 1, nullptr);
  Stage s(b);
  VstKeyCode ret;
  ret.virt = VKEY_RETURN;
  EXPECT_EQ(s.frame->platformKeyDown(ret), -1);
  s.frame->setFocusView(b);
  EXPECT_EQ(s.frame->platformKeyDown(ret), 1);
  EXPECT_EQ(b->getValue(), 1.f);
  ret.modifier = MODIFIER_SHIFT;
  EXPECT_EQ(s.frame->platformKeyDown(ret), -1);
  EXPECT_EQ(b->getValue(), 1.f);
  EXPECT_EQ(s.listener.kinds(), "bpe");
}

// An end with no begin reports nothing; two begins and two ends give one begin and one end report,
// and isEditing is false after both ends.
TEST(Controls, EndEditWithoutBeginReportsNothing) {
  Listener l;
  CControl c(CRect(0, 0, 1, 1), &l, 1, nullptr);
  c.endEdit();
  c.beginEdit();
  c.beginEdit();
  EXPECT_TRUE(c.isEditing());
  c.endEdit();
  c.endEdit();
  EXPECT_FALSE(c.isEditing());
  EXPECT_EQ(l.kinds(), "be");
  // A NaN value is stored as 0.
  c.setValue(std::nanf(""));
  EXPECT_EQ(c.getValue(), 0.f);
}

//------------------------------------------------------------------------
// Drawing
struct Canvas {
  // The 20 x 20 canvas starts with zero alpha everywhere, so lit means some drawing touched the
  // pixel.
  COffscreenContext* ctx = COffscreenContext::create(20, 20);
  ~Canvas() { ctx->forget(); }
  bool lit(int x, int y) const { return ctx->getPixel(x, y).alpha != 0; }
};

// A 1 px horizontal line from x 2 to 6 must light x 2 through 6 inclusive and only row 2.
TEST(Drawing, AliasedLinesCoverBothEndPixelsAndNothingElse) {
  Canvas c;
  c.ctx->setLineWidth(1);
  c.ctx->setFrameColor(CColor(255, 0, 0, 255));
  c.ctx->drawLine(CPoint(2, 2), CPoint(6, 2));
  for (int x = 0; x < 10; ++x) EXPECT_EQ(c.lit(x, 2), x >= 2 && x <= 6) << x;
  EXPECT_FALSE(c.lit(4, 1));
  EXPECT_FALSE(c.lit(4, 3));
  EXPECT_EQ(c.ctx->getPixel(4, 2), CColor(255, 0, 0, 255));
  c.ctx->moveTo(CPoint(10, 10));
  c.ctx->lineTo(CPoint(10, 14));
  for (int y = 8; y < 17; ++y) EXPECT_EQ(c.lit(10, y), y >= 10 && y <= 14) << y;
  c.ctx->drawLine(CPoint(15, 15), CPoint(15, 15));  // zero length marks its pixel
  EXPECT_TRUE(c.lit(15, 15));
  EXPECT_FALSE(c.lit(16, 15));
  EXPECT_FALSE(c.lit(15, 16));
}

// The offset (5, 5) moves the rect (0, 0, 2, 2) to pixels 5 and 6 in each direction.
TEST(Drawing, OffsetMovesEveryCallAndBitmapsBlendWithAlpha) {
  Canvas c;
  c.ctx->setOffset(CPoint(5, 5));
  c.ctx->setFillColor(CColor(0, 0, 255, 255));
  c.ctx->drawRect(CRect(0, 0, 2, 2), kDrawFilled);
  EXPECT_EQ(c.ctx->getPixel(5, 5), CColor(0, 0, 255, 255));
  EXPECT_EQ(c.ctx->getPixel(6, 6), CColor(0, 0, 255, 255));
  EXPECT_FALSE(c.lit(7, 7));
  EXPECT_FALSE(c.lit(4, 4));
  // A two-frame strip: the lower frame at offset (0, 2), half transparent over white.
  auto* bmp = new CBitmap(2, 4);
  {
    // Paints red into the upper 2 x 2 frame and green into the lower one, then copies that surface
    // into the bitmap through cairo.
    COffscreenContext* b = COffscreenContext::create(2, 4);
    b->setFillColor(CColor(255, 0, 0, 255));
    b->drawRect(CRect(0, 0, 2, 2), kDrawFilled);
    b->setFillColor(CColor(0, 255, 0, 255));
    b->drawRect(CRect(0, 2, 2, 4), kDrawFilled);
    bmp->forget();
    bmp = new CBitmap(2, 4);
    cairo_t* cr = cairo_create(bmp->getSurface());
    cairo_set_source_surface(cr, b->getSurface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    b->forget();
  }
  c.ctx->setOffset(CPoint(0, 0));
  c.ctx->setFillColor(kWhiteCColor);
  c.ctx->drawRect(CRect(10, 10, 20, 20), kDrawFilled);
  // Source offset (0, 2) picks the green frame; at 0.5 over white, red and blue are 0.5 * 255 =
  // 127.5, near 128, and green stays 255.
  bmp->draw(c.ctx, CRect(10, 10, 12, 12), CPoint(0, 2), 0.5f);
  const CColor p = c.ctx->getPixel(10, 10);
  EXPECT_NEAR(p.red, 128, 1);
  EXPECT_EQ(p.green, 255);
  EXPECT_NEAR(p.blue, 128, 1);
  EXPECT_EQ(c.ctx->getPixel(12, 12), kWhiteCColor);  // clipped to the destination
  bmp->forget();
}

// A view that draws a point at its own top-left corner and one far outside itself.
struct Marker : CView {
  using CView::CView;
  // The first point is at the view's top-left in its parent's coordinates; the second, at the
  // parent's origin, lies outside the view and must be clipped; clearing dirty lets a paint empty
  // the dirty region.
  void draw(CDrawContext* ctx) override {
    ctx->setFrameColor(kRedCColor);
    ctx->drawLine(getViewSize().getTopLeft(), getViewSize().getTopLeft());
    ctx->drawLine(CPoint(0, 0), CPoint(0, 0));
    setDirty(false);
  }
};

TEST(Drawing, ViewsDrawInParentCoordinatesClippedToThemselves) {
  auto* frame = new CFrame(CRect(0, 0, 40, 40), nullptr);
  auto* outer = new CViewContainer(CRect(10, 10, 30, 30));
  auto* marker = new Marker(CRect(5, 5, 10, 10));
  outer->addView(marker);
  frame->addView(outer);
  COffscreenContext* ctx = COffscreenContext::create(40, 40);
  frame->paint(ctx, true);
  EXPECT_EQ(ctx->getPixel(15, 15), kRedCColor);
  EXPECT_NE(ctx->getPixel(10, 10), kRedCColor);  // outside the view: clipped
  EXPECT_EQ(ctx->getPixel(0, 0), kBlackCColor);
  // Dirty areas are kept in frame coordinates.
  EXPECT_FALSE(frame->hasDirtyRegion());
  marker->setDirty(true);
  // The marker's rect (5, 5, 10, 10) plus the container's origin (10, 10) gives frame coordinates
  // (15, 15, 20, 20).
  EXPECT_EQ(frame->getDirtyBounds(), CRect(15, 15, 20, 20));
  // The invalid area is clipped to the container, which covers (10, 10, 30, 30) in the frame.
  marker->invalidRect(CRect(0, 0, 100, 100));  // clipped to the container
  EXPECT_EQ(frame->getDirtyBounds(), CRect(10, 10, 30, 30));
  frame->paint(ctx);
  EXPECT_FALSE(frame->hasDirtyRegion());
  ctx->forget();
  frame->close();
}

//------------------------------------------------------------------------
// Timers
struct Target : CBaseObject {
  // Counts only the timer message and keeps its sender; the message is compared as a pointer, so
  // only that exact constant matches.
  int ticks{0};
  CBaseObject* lastSender{nullptr};
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override {
    if (message != CVSTGUITimer::kMsgTimer) return kMessageUnknown;
    ++ticks;
    lastSender = sender;
    return kMessageNotified;
  }
};

TEST(Timers, FireOnTheVirtualClockWithTheTimerMessage) {
  Target target;
  // Period 50: 49 ticks of the virtual clock fire nothing, one more fires once, and 100 more fire
  // twice, for 3.
  auto* timer = new CVSTGUITimer(&target, 50, true);
  advanceTimers(49);
  EXPECT_EQ(target.ticks, 0);
  advanceTimers(1);
  EXPECT_EQ(target.ticks, 1);
  EXPECT_EQ(target.lastSender, timer);
  advanceTimers(100);
  EXPECT_EQ(target.ticks, 3);
  timer->stop();
  advanceTimers(500);
  EXPECT_EQ(target.ticks, 3);
  timer->start();
  // The timer was started again just before; dropping its reference must stop it.
  timer->forget();  // releasing stops it
  advanceTimers(500);
  EXPECT_EQ(target.ticks, 3);
}

TEST(Timers, AnInstalledSourceTakesOverRunningTimers) {
  // Installed while the timer runs, the source must be told of it at once, and then of its stop
  // when the timer is released.
  struct Source : ITimerSource {
    std::vector<CVSTGUITimer*> running;
    void timerStarted(CVSTGUITimer* t) override { running.push_back(t); }
    void timerStopped(CVSTGUITimer* t) override { std::erase(running, t); }
  } source;
  Target target;
  auto* timer = new CVSTGUITimer(&target, 50, true);
  setTimerSource(&source);
  ASSERT_EQ(source.running.size(), 1u);
  advanceTimers(1000);  // the virtual clock is out of play
  EXPECT_EQ(target.ticks, 0);
  source.running[0]->fire();
  EXPECT_EQ(target.ticks, 1);
  timer->forget();
  EXPECT_TRUE(source.running.empty());
  // Restores the virtual clock for later tests.
  setTimerSource(nullptr);
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {
using namespace VSTGUI;

TEST(Fonts, ArialIsDrawnWithItsMetricCompatibleSubstitute) {
  const std::string family = resolveFontFamily("Arial");
  // Arial itself where installed; otherwise Liberation Sans, which has Arial's widths.
  EXPECT_TRUE(family == "Arial" || family == "Liberation Sans") << family;
  COffscreenContext* ctx = COffscreenContext::create(10, 10);
  CFontDesc arial("Arial", 12);
  ctx->setFont(&arial);
  // Arial's digits at 12 px advance 6.67 px (1139 of 2048 units), 7 once hinted to whole
  // pixels; the wider fallback face (DejaVu Sans, 7.6 px) would give 76 or more.
  const double w = ctx->getStringWidth("0000000000");
  // Ten digits at 6.67 px give 66.7 unhinted and 70 hinted, both inside these bounds.
  EXPECT_GE(w, 66.);
  EXPECT_LE(w, 70.5);
  ctx->forget();
}

TEST(Robustness, AbsurdSizesAndPointsStayDefined) {
  // Too large or negative sizes give no context, and a 1e12 bitmap does not load.
  EXPECT_EQ(COffscreenContext::create(1e308, 10), nullptr);
  EXPECT_EQ(COffscreenContext::create(-5, 10), nullptr);
  CBitmap huge(1e12, 1e12);
  EXPECT_FALSE(huge.isLoaded());
  // A switch nearly zero tall, pressed far below it; the test only requires that this completes.
  auto* v = new CVerticalSwitch(CRect(0, 0, 10, 1e-300), nullptr, 1, 5, 10, 5, nullptr);
  Stage s(v);
  s.frame->platformMouseDown(CPoint(5, 1e300), kLButton);
  s.frame->platformMouseUp(CPoint(5, 1e300), kLButton);
  SUCCEED();
}
}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {
using namespace VSTGUI;

TEST(FileSelector, TellsItsDelegateAndSurvivesTheCallersRelease) {
  struct Delegate : CBaseObject {
    std::string file;
    bool selectorSeen{false};
    int ends{0};
    CMessageResult notify(CBaseObject* sender, IdStringPtr message) override {
      if (message != CNewFileSelector::kSelectEndMessage) return kMessageUnknown;
      ++ends;
      if (auto* s = dynamic_cast<CNewFileSelector*>(sender)) {
        selectorSeen = true;
        if (s->getNumSelectedFiles() > 0) file = s->getSelectedFile(0);
        EXPECT_EQ(s->getSelectedFile(1), nullptr);
      }
      return kMessageNotified;
    }
  } delegate;
  // The backends capture nothing, so they report what they saw through these statics.
  static std::string seenTitle;
  static size_t seenFilters;
  // The backend stands in for the dialog: it fills the chosen files and returns true.
  CNewFileSelector::setBackend([](const CNewFileSelector& s, std::vector<std::string>& files) {
    seenTitle = s.getTitle().getString();
    seenFilters = s.getFileExtensions().size();
    files.push_back("/tmp/\xc3\xa9t\xc3\xa9.wav");
    return true;
  });
  // With no frame no selector is created.
  EXPECT_EQ(CNewFileSelector::create(nullptr), nullptr);
  auto* frame = new CFrame(CRect(0, 0, 10, 10), nullptr);
  CNewFileSelector* sel = CNewFileSelector::create(frame, CNewFileSelector::kSelectFile);
  ASSERT_NE(sel, nullptr);
  sel->addFileExtension(CFileExtension("AIFF-File", "aif", "audio"));
  sel->addFileExtension(CFileExtension("WAVE-File", "wav", "audio"));
  sel->setDefaultExtension(CFileExtension("WAVE-File", "wav"));
  sel->setTitle("Select Impulse...");
  sel->run(&delegate);
  // Released right after run; the checks below require that the delegate heard the end before
  // this.
  sel->forget();
  EXPECT_EQ(delegate.ends, 1);
  EXPECT_TRUE(delegate.selectorSeen);
  EXPECT_EQ(delegate.file, "/tmp/\xc3\xa9t\xc3\xa9.wav");
  EXPECT_EQ(seenTitle, "Select Impulse...");
  EXPECT_EQ(seenFilters, 2u);
  // Cancelled: the delegate still hears of the end, with no file.
  CNewFileSelector::setBackend([](const CNewFileSelector&, std::vector<std::string>&) { return true; });
  delegate.file.clear();
  sel = CNewFileSelector::create(frame);
  sel->run(&delegate);
  sel->forget();
  EXPECT_EQ(delegate.ends, 2);
  EXPECT_EQ(delegate.file, "");
  // Clears the backend before the frame is closed.
  CNewFileSelector::setBackend(nullptr);
  frame->close();
}
}  // namespace
}  // namespace qx::test
