#include "plugins/compressor/diagram_compress_view.h"

#include <cmath>

namespace qx {

using namespace VSTGUI;

namespace {

// Pixels per level unit of the threshold line and the curve.
constexpr double kPixelsPerLevel = 5.333;
// Rows and pixel offsets are held within this range, so that conversions to integers
// stay defined whatever values reach the view.
constexpr double kCoordinateLimit = 1e6;

// trunc(x) as an integer; far-out values are held at +/-kCoordinateLimit, NaN is 0.
std::int32_t truncated(double x) {
  if (!(x == x)) return 0;
  if (x > kCoordinateLimit) x = kCoordinateLimit;
  if (x < -kCoordinateLimit) x = -kCoordinateLimit;
  return static_cast<std::int32_t>(std::trunc(x));
}

void line(CDrawContext* context, CCoord x0, CCoord y0, CCoord x1, CCoord y1) {
  context->drawLine(CPoint(x0, y0), CPoint(x1, y1));
}

constexpr CColor kBarColor(64, 100, 190, 255);
constexpr CColor kOutlineColor(110, 135, 240, 255);
constexpr CColor kGainColor(250, 191, 0, 255);
constexpr CColor kRed(255, 0, 0, 255);
constexpr CColor kCurveColor(0, 220, 250, 255);

}  // namespace

DiagramCompressView::DiagramCompressView(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background)
    : CControl(size, listener, tag, background) {
  inColumns.fill(100);
  outColumns.fill(100);
  gainCols.fill(0);
  timer = new CVSTGUITimer(this, kTimerMilliseconds, true);
}

DiagramCompressView::~DiagramCompressView() noexcept {
  setFeed(nullptr);
  if (timer != nullptr) {
    timer->stop();
    timer->forget();
    timer = nullptr;
  }
}

std::int32_t DiagramCompressView::column(float v) {
  const float scaled = 98.0f * v;
  return 98 - truncated(static_cast<double>(scaled));
}

void DiagramCompressView::pushInputLevel(float v) {
  inColumns[99] = column(v);
  scrollCounter += 1;
  if (scrollCounter > scrollDivisor) {
    scroll();
    inColumns[99] = column(v);
    scroll();
    scrollCounter = 0;
  }
  dirty = 1;
}

void DiagramCompressView::pushOutputLevel(float v) {
  outColumns[99] = column(v);
  dirty = 1;
}

void DiagramCompressView::pushGainLevel(float v) {
  gainCols[99] = column(v);
  dirty = 1;
}

void DiagramCompressView::setDisplay(float v) {
  display = v;
  dirty = 1;
}

void DiagramCompressView::setGain(float v) {
  gainLevel = 18.0f * v - 6.0f;
  dirty = 1;
}

void DiagramCompressView::setLimit(float v) {
  limitLevel = 24.0f * v - 24.0f;
  CView::setDirty(true);
}

void DiagramCompressView::setRatio(float v) {
  ratio = 9.0f * v + 1.0f;
  dirty = 1;
}

void DiagramCompressView::scroll() {
  for (int i = 0; i < kColumns - 1; ++i) {
    inColumns[i] = inColumns[i + 1];
    outColumns[i] = outColumns[i + 1];
    gainCols[i] = gainCols[i + 1];
  }
  dirty = 1;
}

void DiagramCompressView::setFeed(TraceFeed* newFeed) {
  if (feed == newFeed) return;
  if (feed != nullptr) feed->close(this);
  feed = newFeed;
  if (feed != nullptr) feed->open(this);
}

void DiagramCompressView::takeFeed() {
  if (feed == nullptr) return;
  feed->drain(this, [this](const TraceSlotValues& slot) {
    pushInputLevel(slot.v[0]);
    pushOutputLevel(slot.v[1]);
    pushGainLevel(slot.v[2]);
  });
}

CMessageResult DiagramCompressView::notify(CBaseObject* /*sender*/, IdStringPtr message) {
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

void DiagramCompressView::draw(CDrawContext* context) {
  if (display == 0.0f)
    drawTraces(context);
  else if (display == 1.0f)
    drawCurve(context);
  if (CBitmap* bitmap = getDrawBackground()) bitmap->draw(context, getViewSize(), CPoint(0, 0), 1.0f);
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

CMouseEventResult DiagramCompressView::onMouseDown(CPoint& /*where*/, const CButtonState& /*buttons*/) {
  switch (clickMode) {
    case 0:
      clickMode = 1;
      break;
    case 1:
      clickMode = 2;
      break;
    case 2:
      clickMode = 4;
      break;
    case 4:
      clickMode = 0;
      break;
    default:
      break;
  }
  scrollDivisor = clickMode;
  return kMouseEventHandled;
}

CMouseEventResult DiagramCompressView::onMouseUp(CPoint& /*where*/, const CButtonState& /*buttons*/) {
  return kMouseEventHandled;
}

CView* DiagramCompressViewCreator::create(const UIAttributes& /*attributes*/,
                                          const IUIDescription* /*description*/) const {
  return new DiagramCompressView(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
}

}  // namespace qx
