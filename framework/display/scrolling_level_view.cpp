/*
 * Level pushes write rows into column 99, the newest column, and input pushes pace scrolling
 * through countScroll. draw picks the traces or the curve by the display value, then lays the
 * background over it.
 */
#include "framework/display/scrolling_level_view.h"

namespace qx {

using namespace VSTGUI;

namespace {

constexpr CColor kBarColor(64, 100, 190, 255);
constexpr CColor kOutlineColor(110, 135, 240, 255);
constexpr CColor kGainColor(250, 191, 0, 255);

}  // namespace

ScrollingLevelView::ScrollingLevelView(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
                                       std::int32_t barBottomRow)
    : LevelView(size, listener, tag, background, 4, kClickCycle1240), barBottom(barBottomRow) {
  inColumns.fill(100);
  outColumns.fill(100);
  gainCols.fill(0);
}

void ScrollingLevelView::pushInputLevel(float v) {
  inColumns[99] = column(v);
  // A scroll push moves the traces two columns. The first scroll copies column 99 into 98 and the
  // second shifts again, so the input level fills columns 97 to 99, and output and gain repeat
  // their newest value the same way.
  if (countScroll()) {
    scroll();
    inColumns[99] = column(v);
    scroll();
  }
  markDirty();
}

void ScrollingLevelView::pushOutputLevel(float v) {
  outColumns[99] = column(v);
  markDirty();
}

void ScrollingLevelView::pushGainLevel(float v) {
  gainCols[99] = column(v);
  markDirty();
}

void ScrollingLevelView::setDisplay(float v) {
  display = v;
  markDirty();
}

void ScrollingLevelView::scroll() {
  shiftColumns(inColumns);
  shiftColumns(outColumns);
  shiftColumns(gainCols);
  markDirty();
}

void ScrollingLevelView::draw(CDrawContext* context) {
  // These are exact comparisons: any display value other than 0 or 1 draws only the background.
  if (display == 0.0f)
    drawTraces(context);
  else if (display == 1.0f)
    drawCurve(context);
  drawBackgroundBitmap(context);
  CView::setDirty(false);
}

void ScrollingLevelView::drawTraceColumns(CDrawContext* context) {
  const CCoord x = getViewSize().left, y = getViewSize().top;
  context->setLineWidth(1);
  context->setFrameColor(kBarColor);
  for (int i = 0; i <= 98; ++i) line(context, x + i, y + barBottom, x + i, y + outColumns[i]);
  context->setFrameColor(kOutlineColor);
  // Each outline segment joins the previous column's row to this one's, so 98 segments link
  // columns 0 to 98.
  for (int i = 1; i <= 98; ++i) line(context, x - 1 + i, y + outColumns[i - 1], x + i, y + outColumns[i]);
  context->setFrameColor(kGainColor);
  for (int i = 1; i <= 98; ++i) line(context, x - 1 + i, y - 1 + gainCols[i - 1], x + i, y - 1 + gainCols[i]);
}

}  // namespace qx
