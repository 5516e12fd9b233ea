/*
 * Draws the clipper diagram from values the controller pushes in. Level pushes fill two column
 * arrays, and each change of Limit or Soft rebuilds a 99-point curve table. draw chooses by
 * display: at 0 it paints bars and the limit line before the background bitmap, at 1 it draws the
 * curve over the bitmap, and any other value shows the bitmap alone.
 */
#include "plugins/clipper/diagram_clip_view.h"

#include "dsp/clip_curves.h"

using namespace VSTGUI;

namespace {

constexpr std::int32_t kInitialScrollDivisor = 2;

const CColor kInputBars(140, 30, 130, 255);
const CColor kInputOutline(150, 40, 150, 255);
const CColor kOutputBars(60, 140, 230, 255);
const CColor kOutputOutline(110, 160, 255, 255);
const CColor kLit(50, 250, 255, 255);
const CColor kRed(200, 50, 50, 255);

}  // namespace

DiagramClipView::DiagramClipView(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background)
    : LevelView(size, listener, tag, background, kInitialScrollDivisor, kClickCycle1240) {
  computeCurve();
}

void DiagramClipView::setDisplay(float value) {
  display = value;
  CView::setDirty(true);
}

void DiagramClipView::pushInputLevel(float v) {
  // Only the top is clamped; a negative level goes to barHeight unchanged.
  if (v >= 1.0f) v = 1.0f;
  newestInput = v;
  // Only input pushes count towards a scroll, so both column arrays shift together; the output of
  // the same slot then lands in the same column 99 without shifting again.
  if (countScroll()) scroll();
  inColumns[99] = barHeight(v);
  markDirty();
}

void DiagramClipView::pushOutputLevel(float v) {
  if (v >= 1.0f) v = 1.0f;
  newestOutput = v;
  outColumns[99] = barHeight(v);
  markDirty();
}

void DiagramClipView::setLimit(float value) {
  // The stored limit is already the mapped ceiling, not the normalised value, so getLimit and the
  // red line in draw use it directly.
  limit = clip_limit(value);
  computeCurve();
  markDirty();
}

void DiagramClipView::setSoft(float value) {
  soft = value;
  computeCurve();
  markDirty();
}

void DiagramClipView::setSpare(float value) {
  spare = value;
  markDirty();
}

void DiagramClipView::scroll() {
  shiftColumns(inColumns);
  shiftColumns(outColumns);
  markDirty();
}

// Inputs from 0 to 1 over columns 0 to 98; rows 98 (bottom) to 0 (top).
void DiagramClipView::computeCurve() {
  const KneeClipCurve clip(limit, soft);
  for (int i = 0; i <= 98; ++i) {
    // The factor is about 1/98, so column 49 samples an input of about 0.5 and column 98 samples
    // 1.0.
    const float x = static_cast<float>(i) * 0.010204081f;
    // Stored as rows down from the top, so draw only adds the view's top.
    curve[i] = 98 - barHeight(clip.apply(x));
  }
}

// Coordinates are the editor's: column c at x = 12 + c (one pixel left of the view, where
// column 0 is clipped), the bars' bottom line at y = 114, the curve's top row at y = 16.
void DiagramClipView::draw(CDrawContext* context) {
  const CCoord x0 = getViewSize().left - 1, top = getViewSize().top + 1, bottom = getViewSize().top + 99;
  if (display == 0.0f) {
    context->setLineWidth(1);
    auto bars = [&](const Columns& columns, const CColor& fill, const CColor& outline) {
      context->setFrameColor(fill);
      for (int c = 0; c <= 98; ++c) line(context, x0 + c, bottom, x0 + c, bottom - columns[c]);
      context->setFrameColor(outline);
      line(context, x0, bottom, x0, bottom - columns[0]);
      // The outline joins the tops of neighbouring columns, starting from a vertical stroke at
      // column 0.
      for (int c = 1; c <= 98; ++c) line(context, x0 - 1 + c, bottom - columns[c - 1], x0 + c, bottom - columns[c]);
    };
    bars(inColumns, kInputBars, kInputOutline);
    bars(outColumns, kOutputBars, kOutputOutline);
    context->setFrameColor(kRed);
    const CCoord y = bottom - barHeight(limit);
    line(context, x0, y, x0 + 99, y);
  }
  drawBackgroundBitmap(context);
  if (display == 1.0f) {
    // With newestInput at 0.5, v is 49: segments 1 to 48 are drawn in cyan and 49 to 97 in red.
    // The clamp in pushInputLevel keeps v at most 98.
    const std::int32_t v = truncated(static_cast<double>(newestInput * 98.0f));
    context->setFrameColor(kLit);
    line(context, x0, top + curve[0], x0, top + curve[0]);
    int i = 1;
    for (; i < v && i <= 97; ++i) line(context, x0 - 1 + i, top + curve[i - 1], x0 + i, top + curve[i]);
    context->setFrameColor(kRed);
    for (; i <= 97; ++i) line(context, x0 - 1 + i, top + curve[i - 1], x0 + i, top + curve[i]);
  }
  // Clearing the flag here means the view is redrawn only after the next change marks it dirty.
  CView::setDirty(false);
}

CView* DiagramClipViewCreator::create(const UIAttributes& /*attributes*/, const IUIDescription* /*description*/) const {
  // Built with an empty rectangle, no listener and tag -1; the attributes and description are not
  // read here.
  return new DiagramClipView(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
}
