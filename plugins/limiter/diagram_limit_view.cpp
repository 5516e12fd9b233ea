#include "plugins/limiter/diagram_limit_view.h"

using namespace VSTGUI;

namespace {

constexpr CColor kBarColor(64, 100, 190, 255);
constexpr CColor kOutlineColor(110, 135, 240, 255);
constexpr CColor kGainColor(250, 191, 0, 255);

// Levels above full scale are drawn at the top row.
float held_at_one(float v) { return v > 1.0f ? 1.0f : v; }

}  // namespace

DiagramLimitView::DiagramLimitView(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background)
    : LevelView(size, listener, tag, background, 4, kClickCycle1240) {
  inColumns.fill(100);
  outColumns.fill(100);
  gainCols.fill(0);
}

void DiagramLimitView::pushInputLevel(float v) {
  v = held_at_one(v);
  inColumns[99] = column(v);
  if (countScroll()) {
    scroll();
    inColumns[99] = column(v);
    scroll();
  }
  markDirty();
}

void DiagramLimitView::pushOutputLevel(float v) {
  outColumns[99] = column(held_at_one(v));
  markDirty();
}

void DiagramLimitView::pushGainLevel(float v) {
  gainCols[99] = column(v);
  markDirty();
}

void DiagramLimitView::setDisplay(float v) {
  display = v;
  markDirty();
}

void DiagramLimitView::setLimit(float v) {
  limit = v;
  markDirty();
}

void DiagramLimitView::scroll() {
  shiftColumns(inColumns);
  shiftColumns(outColumns);
  shiftColumns(gainCols);
  markDirty();
}

// Coordinates are the parent's: the view's top-left corner (18, 18 in the editor) is
// the origin of the rows and columns. The bars start one row above the view's bottom.
void DiagramLimitView::draw(CDrawContext* context) {
  if (display == 0.0f) {
    const CCoord x = getViewSize().left, y = getViewSize().top;
    context->setLineWidth(1);
    context->setFrameColor(kBarColor);
    for (int i = 0; i <= 98; ++i) line(context, x + i, y + 99, x + i, y + outColumns[i]);
    context->setFrameColor(kOutlineColor);
    for (int i = 1; i <= 98; ++i) line(context, x - 1 + i, y + outColumns[i - 1], x + i, y + outColumns[i]);
    context->setFrameColor(kGainColor);
    for (int i = 1; i <= 98; ++i) line(context, x - 1 + i, y - 1 + gainCols[i - 1], x + i, y - 1 + gainCols[i]);
  }
  drawBackgroundBitmap(context);
  CView::setDirty(false);
}

CView* DiagramLimitViewCreator::create(const UIAttributes& /*attributes*/,
                                       const IUIDescription* /*description*/) const {
  return new DiagramLimitView(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
}
