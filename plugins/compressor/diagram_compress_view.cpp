#include "plugins/compressor/diagram_compress_view.h"

#include <cstdint>

using namespace VSTGUI;

namespace {

// Pixels per level unit of the threshold line and the curve.
constexpr double kPixelsPerLevel = 5.333;

constexpr CColor kRed(255, 0, 0, 255);
constexpr CColor kCurveColor(0, 220, 250, 255);

}  // namespace

// The bars rise from the row below the view's last.
DiagramCompressView::DiagramCompressView(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background)
    : ScrollingLevelView(size, listener, tag, background, 100) {}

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

void DiagramCompressView::drawTraces(CDrawContext* context) {
  drawTraceColumns(context);
  const CCoord x = getViewSize().left, y = getViewSize().top;
  context->setFrameColor(kRed);
  // The level is cut to whole units before it is scaled.
  const std::int32_t t = truncated(static_cast<double>(truncated(-static_cast<double>(limitLevel))) * kPixelsPerLevel);
  line(context, x, y + t, x + 99, y + t);
}

// Coordinates are the parent's: the view's top-left corner (18, 18 in the editor) is
// the origin of the rows and columns.
void DiagramCompressView::drawCurve(CDrawContext* context) {
  const CCoord x = getViewSize().left, y = getViewSize().top;
  const std::int32_t h = truncated(static_cast<double>(gainLevel) * kPixelsPerLevel);
  const std::int32_t l = truncated(static_cast<double>(-limitLevel) * kPixelsPerLevel);
  const std::int32_t f = inputColumns()[99];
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
