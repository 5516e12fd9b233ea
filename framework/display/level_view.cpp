/*
 * Base view of the level displays. A 50 ms timer drains the trace feed into the derived view's
 * push hooks and asks for a redraw only when a push marked the view dirty. Clicks step the scroll
 * divisor through a cycle, and static helpers map levels to rows and heights. The feed is opened
 * in setFeed and closed there or in the destructor.
 */
#include "framework/display/level_view.h"

#include <cmath>

namespace qx {

using namespace VSTGUI;

namespace {

constexpr double kCoordinateLimit = 1e6;

}  // namespace

LevelView::LevelView(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
                     std::int32_t initialScrollDivisor, ClickCycle clickCycle)
    : CControl(size, listener, tag, background), cycle(clickCycle), scrollDivisor(initialScrollDivisor) {
  timer = new CVSTGUITimer(this, kTimerMilliseconds, true);
}

LevelView::~LevelView() noexcept {
  setFeed(nullptr);
  if (timer != nullptr) {
    timer->stop();
    timer->forget();
    timer = nullptr;
  }
}

std::int32_t LevelView::truncated(double x) {
  // x == x is false only for NaN, which maps to 0.
  if (!(x == x)) return 0;
  if (x > kCoordinateLimit) x = kCoordinateLimit;
  if (x < -kCoordinateLimit) x = -kCoordinateLimit;
  return static_cast<std::int32_t>(std::trunc(x));
}

std::int32_t LevelView::column(float v) {
  const float scaled = 98.0f * v;
  // Example: v = 0.5 gives 98 - 49 = 49; v = 1 gives row 0 and v = 0 gives row 98.
  return 98 - truncated(static_cast<double>(scaled));
}

std::int32_t LevelView::barHeight(float v) { return truncated(static_cast<double>(v * 98.0f + 0.5f)); }

void LevelView::shiftColumns(Columns& columns) {
  for (int i = 0; i < kColumns - 1; ++i) columns[i] = columns[i + 1];
}

void LevelView::line(CDrawContext* context, CCoord x0, CCoord y0, CCoord x1, CCoord y1) {
  context->drawLine(CPoint(x0, y0), CPoint(x1, y1));
}

bool LevelView::countScroll() {
  scrollCounter += 1;
  // With divisor 2 the third push returns true (counter 3 > 2); with divisor 0 every push scrolls.
  if (scrollCounter <= scrollDivisor) return false;
  scrollCounter = 0;
  return true;
}

void LevelView::drawBackgroundBitmap(CDrawContext* context) {
  if (CBitmap* bitmap = getDrawBackground()) bitmap->draw(context, getViewSize(), CPoint(0, 0), 1.0f);
}

void LevelView::setFeed(TraceFeed* newFeed) {
  if (feed == newFeed) return;
  if (feed != nullptr) feed->close(this);
  feed = newFeed;
  if (feed != nullptr) feed->open(this);
}

void LevelView::takeFeed() {
  if (feed == nullptr) return;
  feed->drain(this, [this](const TraceSlotValues& slot) {
    pushInputLevel(slot.v[0]);
    pushOutputLevel(slot.v[1]);
    pushGainLevel(slot.v[2]);
  });
}

CMessageResult LevelView::notify(CBaseObject* /*sender*/, IdStringPtr message) {
  // The feed is drained before the dirty check, so pushes from this tick are drawn on this tick.
  if (message == CVSTGUITimer::kMsgTimer && timer != nullptr) {
    takeFeed();
    if (dirty != 0) {
      CView::setDirty(true);
      dirty = 0;
    }
    return kMessageNotified;
  }
  return kMessageUnknown;
}

CMouseEventResult LevelView::onMouseDown(CPoint& /*where*/, const CButtonState& /*buttons*/) {
  for (std::size_t i = 0; i < cycle.count; ++i) {
    if (cycle.steps[i] == clickMode) {
      // Example with kClickCycle120: mode 2 is steps[2], so the next mode is steps[0] = 0; its
      // fourth step is never compared.
      clickMode = cycle.steps[(i + 1) % cycle.count];
      break;
    }
  }
  scrollDivisor = clickMode;
  return kMouseEventHandled;
}

CMouseEventResult LevelView::onMouseUp(CPoint& /*where*/, const CButtonState& /*buttons*/) {
  return kMouseEventHandled;
}

}  // namespace qx
