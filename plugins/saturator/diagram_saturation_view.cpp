/*
 * Draws the saturator diagram from three 99-column arrays: input and output bar half-heights
 * pushed by the controller, and curve heights recomputed whenever Limit or Mode changes. Each
 * input push may first scroll both bar arrays left, and then the newest level goes into column 99.
 * The matching output push fills that same column, so it must come after its input push. Display 0
 * paints the mirrored bars and their outline under the background bitmap. Display 1 paints the
 * curve over the bitmap, coloured by the newest input level.
 */
#include "plugins/saturator/diagram_saturation_view.h"

#include "plugins/saturator/saturator_engine.h"

using namespace VSTGUI;

namespace {

constexpr std::int32_t kInitialScrollDivisor = 4;

const CColor kInputBars(40, 60, 150, 255);
const CColor kOutputBars(70, 150, 220, 255);
const CColor kOutline(120, 170, 255, 255);
const CColor kLit(50, 250, 255, 255);
const CColor kRed(200, 50, 50, 255);

}  // namespace

DiagramSaturationView::DiagramSaturationView(const CRect& size, IControlListener* listener, int32 tag,
                                             CBitmap* background)
    : LevelView(size, listener, tag, background, kInitialScrollDivisor, kClickCycle120) {
  // Fills the curve from the default Limit and Mode so that a view drawn before any controller
  // call has one.
  computeCurve();
}

// 49 is half of the 99-row drawing. Example: v = 0.5 gives trunc(25.0) = 25 pixels on each side of
// the centre.
std::int32_t DiagramSaturationView::halfHeight(float v) { return truncated(static_cast<double>(v * 49.0f + 0.5f)); }

void DiagramSaturationView::setDisplay(float value) {
  display = value;
  markDirty();
}

void DiagramSaturationView::pushInputLevel(float v) {
  if (v >= 1.0f) v = 1.0f;
  newestInput = v;
  // The scroll runs before the write, so the newest level always lands in the freshly vacated
  // rightmost column.
  if (countScroll()) scroll();
  inColumns[99] = halfHeight(v);
  markDirty();
}

void DiagramSaturationView::pushOutputLevel(float v) {
  if (v >= 1.0f) v = 1.0f;
  newestOutput = v;
  // No scroll here: this overwrites the column the preceding input push just wrote.
  outColumns[99] = halfHeight(v);
  markDirty();
}

void DiagramSaturationView::setLimit(float L) {
  limit = L;
  computeCurve();
  markDirty();
}

void DiagramSaturationView::setMode(float value) {
  mode = value;
  computeCurve();
  markDirty();
}

void DiagramSaturationView::scroll() {
  shiftColumns(inColumns);
  shiftColumns(outColumns);
  markDirty();
}

// Inputs from -1 to 1 over columns 0 to 98; heights 0 (bottom) to 98 (top).
void DiagramSaturationView::computeCurve() {
  // Exact comparison, so only a Mode value of exactly 1.0 selects the sine curve.
  const bool sine = mode == 1.0f;
  const SineSaturateCurve sineCurve(limit);
  const AsymSoftClipCurve asymCurve(limit, 0.9f);
  for (int k = 0; k <= 98; ++k) {
    // The factor is about 1/49, so column 0 maps to x = -1, column 49 to 0 and column 98 to 1.
    const float x = static_cast<float>(k - 49) * 0.020408163f;
    const float y = sine ? sineCurve.apply(x) : asymCurve.apply(x);
    // Shifts the output range up by 49. Example: y = -1 gives 0, y = 0 gives 49 and y = 1 gives
    // 98.
    curve[k] = halfHeight(y) + 49;
  }
}

// Coordinates are the editor's: column c at x = 13 + c, the view's top at y = 15, the
// centre line of the bars at y = 64, the curve's bottom row at y = 114.
void DiagramSaturationView::draw(CDrawContext* context) {
  const CCoord x0 = getViewSize().left, y0 = getViewSize().top;
  const CCoord centre = y0 + 49, bottom = y0 + 99;
  if (getDisplay() == 0.0f) {
    context->setLineWidth(1);
    context->setFrameColor(kInputBars);
    for (int c = 0; c <= 98; ++c) line(context, x0 + c, centre + inColumns[c], x0 + c, centre - inColumns[c]);
    context->setFrameColor(kOutputBars);
    for (int c = 0; c <= 98; ++c) line(context, x0 + c, centre + outColumns[c], x0 + c, centre - outColumns[c]);
    context->setFrameColor(kOutline);
    for (int c = 1; c <= 98; ++c) line(context, x0 - 1 + c, centre - outColumns[c - 1], x0 + c, centre - outColumns[c]);
    for (int c = 1; c <= 98; ++c) line(context, x0 - 1 + c, centre + outColumns[c - 1], x0 + c, centre + outColumns[c]);
  }
  // The bitmap is drawn after the bars and before the curve, so it covers the bars but sits under
  // the curve.
  drawBackgroundBitmap(context);
  if (getDisplay() == 1.0f) {
    const std::int32_t v = halfHeight(newestInput);
    // The lit span is centred on column 49. Example: v = 20 lights columns 29 to 68, and v of 49
    // or more lights 1 to 97.
    const std::int32_t lo = v < 48 ? 49 - v : 1;
    const std::int32_t hi = v < 49 ? 49 + v : 98;
    for (int i = 3; i <= 97; ++i) {
      context->setFrameColor(lo <= i && i < hi ? kLit : kRed);
      line(context, x0 - 1 + i, bottom - curve[i - 1], x0 + i, bottom - curve[i]);
    }
  }
  // Clears the flag that the setters raised, so the next redraw waits for fresh data.
  CView::setDirty(false);
}

CView* DiagramSaturationViewCreator::create(const UIAttributes& /*attributes*/,
                                            const IUIDescription* /*description*/) const {
  // A zero-sized view with no listener, tag or bitmap.
  return new DiagramSaturationView(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
}
