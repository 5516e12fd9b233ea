#include "plugins/compressor/diagram_compress_view.h"

#include <cmath>

using namespace VSTGUI;

namespace {

// Pixels per level unit of the threshold line and the curve.
constexpr double kPixelsPerLevel = 5.333;

constexpr CColor kBarColor(64, 100, 190, 255);
constexpr CColor kOutlineColor(110, 135, 240, 255);
constexpr CColor kGainColor(250, 191, 0, 255);
constexpr CColor kRed(255, 0, 0, 255);
constexpr CColor kCurveColor(0, 220, 250, 255);

}  // namespace

DiagramCompressView::DiagramCompressView(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background)
    : LevelView(size, listener, tag, background, 4, kClickCycle1240) {
  inColumns.fill(100);
  outColumns.fill(100);
  gainCols.fill(0);
}

void DiagramCompressView::pushInputLevel(float v) {
  inColumns[99] = column(v);
  if (countScroll()) {
    scroll();
    inColumns[99] = column(v);
    scroll();
  }
  markDirty();
}

void DiagramCompressView::pushOutputLevel(float v) {
  outColumns[99] = column(v);
  markDirty();
}

void DiagramCompressView::pushGainLevel(float v) {
  gainCols[99] = column(v);
  markDirty();
}

void DiagramCompressView::setDisplay(float v) {
  display = v;
  markDirty();
}

void DiagramCompressView::setGain(float v) {
  gainLevel = 18.0f * v - 6.0f;
  markDirty();
}

void DiagramCompressView::setLimit(float v) {
  limitLevel = 24.0f * v - 24.0f;
  CView::setDirty(true);
}

void DiagramCompressView::setRatio(float v) {
  ratio = 9.0f * v + 1.0f;
  markDirty();
}

void DiagramCompressView::scroll() {
  shiftColumns(inColumns);
  shiftColumns(outColumns);
  shiftColumns(gainCols);
  markDirty();
}

void DiagramCompressView::draw(CDrawContext* context) {
  if (display == 0.0f)
    drawTraces(context);
  else if (display == 1.0f)
    drawCurve(context);
  drawBackgroundBitmap(context);
  CView::setDirty(false);
}

// Coordinates are the parent's: the view's top-left corner (18, 18 in the editor) is
// the origin of the rows and columns.
void DiagramCompressView::drawTraces(CDrawContext* context) {
  const CCoord x = getViewSize().left, y = getViewSize().top;
  context->setLineWidth(1);
  context->setFrameColor(kBarColor);
  for (int i = 0; i <= 98; ++i) line(context, x + i, y + 100, x + i, y + outColumns[i]);
  context->setFrameColor(kOutlineColor);
  for (int i = 1; i <= 98; ++i) line(context, x - 1 + i, y + outColumns[i - 1], x + i, y + outColumns[i]);
  context->setFrameColor(kGainColor);
  for (int i = 1; i <= 98; ++i) line(context, x - 1 + i, y - 1 + gainCols[i - 1], x + i, y - 1 + gainCols[i]);
  context->setFrameColor(kRed);
  // The level is cut to whole units before it is scaled.
  const std::int32_t t = truncated(static_cast<double>(truncated(-static_cast<double>(limitLevel))) * kPixelsPerLevel);
  line(context, x, y + t, x + 99, y + t);
}

void DiagramCompressView::drawCurve(CDrawContext* context) {
  const CCoord x = getViewSize().left, y = getViewSize().top;
  const std::int32_t h = truncated(static_cast<double>(gainLevel) * kPixelsPerLevel);
  const std::int32_t l = truncated(static_cast<double>(-limitLevel) * kPixelsPerLevel);
  const std::int32_t f = inColumns[99];
  const float R = ratio;
  // The upper segment rises (11 - R) / 10 pixels per pixel; products in float.
  auto rise = [R](std::int32_t pixels) {
    const float product = static_cast<float>(pixels) * (R - 11.0f);
    return truncated(static_cast<double>(product * -0.1f));
  };
  const CPoint P(x, y + 98 - h);
  const CPoint K(x + 98 - l, y + l - h);
  const CPoint E(x + 98, y + l - rise(l) - h);
  if (f > l) {
    // The input lies below the threshold: the curve is lit up to it on the lower line.
    const CPoint I(x + 98 - f, y + f - h);
    context->setFrameColor(kCurveColor);
    context->drawLine(P, I);
    context->setFrameColor(kRed);
    context->drawLine(I, K);
    context->drawLine(K, E);
  } else {
    const CPoint J(x + 98 - f, y + l - rise(l - f) - h);
    context->setFrameColor(kCurveColor);
    context->drawLine(P, K);
    context->drawLine(K, J);
    context->setFrameColor(kRed);
    context->drawLine(J, E);
  }
}

CView* DiagramCompressViewCreator::create(const UIAttributes& /*attributes*/,
                                          const IUIDescription* /*description*/) const {
  return new DiagramCompressView(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
}
