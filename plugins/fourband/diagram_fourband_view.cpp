/*
 * Draws the four-band clipper's diagram in the mode setDisplay picks. The push calls clamp a
 * level, turn it into a bar height and write it into entry 99 of its column array, and the input
 * push first counts towards a scroll that shifts both arrays. Setting the limit or Soft rebuilds
 * the curve table. Every setter marks the view dirty, and draw paints the chosen mode and then the
 * background bitmap.
 */
#include "plugins/fourband/diagram_fourband_view.h"

#include "dsp/clip_curves.h"

using namespace VSTGUI;

namespace {

constexpr std::int32_t kInitialScrollDivisor = 2;

const CColor kRemoved(140, 30, 130, 255);
const CColor kOutputBars(70, 150, 220, 255);
const CColor kOutputOutline(120, 170, 255, 255);
const CColor kMeter(120, 190, 250, 255);
const CColor kLimitMark(200, 50, 50, 255);

// A level held within 0..1; NaN counts as 0.
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

bool is_band(std::int32_t band) { return band >= 1 && band <= DiagramFourBandView::kBands; }

}  // namespace

DiagramFourBandView::DiagramFourBandView(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background)
    : LevelView(size, listener, tag, background, kInitialScrollDivisor, kClickCycle1240) {
  // Fills the curve table for the defaults, limit 1 and soft 1, before any setter runs.
  computeCurve();
}

void DiagramFourBandView::setDisplay(float value) {
  display = value;
  markDirty();
}

void DiagramFourBandView::pushInputLevel(float v) {
  v = unit(v);
  newestInput = v;
  // The scroll runs before the write, so the new value lands in entry 99 after the shift;
  // drawLevels reads only entries 0 to 98.
  if (countScroll()) scroll();
  markDirty();
  inColumns[99] = barHeight(v);
}

void DiagramFourBandView::pushOutputLevel(float v) {
  v = unit(v);
  newestOutput = v;
  // Only the input push counts towards a scroll, so this slot's output lands in the same entry 99
  // as its input.
  markDirty();
  outColumns[99] = barHeight(v);
}

void DiagramFourBandView::setBandLevel(std::int32_t band, float level) {
  if (is_band(band)) bandLevel[band - 1] = unit(level);
  // Marks the view dirty even when band is out of range and nothing was stored.
  markDirty();
}

void DiagramFourBandView::setBandLimit(std::int32_t band, float value) {
  if (is_band(band)) bandLimit[band - 1] = clip_limit(value);
  markDirty();
}

float DiagramFourBandView::getBandLevel(std::int32_t band) const { return is_band(band) ? bandLevel[band - 1] : 0.0f; }

float DiagramFourBandView::getBandLimit(std::int32_t band) const { return is_band(band) ? bandLimit[band - 1] : 0.0f; }

void DiagramFourBandView::setSoft(float value) {
  soft = value;
  computeCurve();
  markDirty();
}

void DiagramFourBandView::setLimit(float value) {
  limit = clip_limit(value);
  computeCurve();
  markDirty();
}

void DiagramFourBandView::setSpare(float value) {
  spare = value;
  markDirty();
}

void DiagramFourBandView::scroll() {
  shiftColumns(inColumns);
  shiftColumns(outColumns);
  markDirty();
}

// Inputs from 0 to 1 over entries 0 to 98; 98 minus the curve's height in pixels.
void DiagramFourBandView::computeCurve() {
  const KneeClipCurve clip(limit, soft);
  // 0.010204081 is about 1/98, so entry 49 takes the input 0.5; subtracting from 98 turns the
  // height into a row counted from the top.
  for (int i = 0; i <= 98; ++i) curve[i] = 98 - barHeight(clip.apply(static_cast<float>(i) * 0.010204081f));
}

// Coordinates are the editor's: with the view at (15, 15), column c at x = 15 + c and the
// bottom line at y = 114.
void DiagramFourBandView::drawLevels(CDrawContext* context) {
  // bottom lies 99 pixels below the top, so a column of height h spans the rows from bottom - h
  // down to bottom.
  const CCoord x0 = getViewSize().left, bottom = getViewSize().top + 99;
  context->setLineWidth(1);
  // What clipping took away, from the output up to the input.
  context->setFrameColor(kRemoved);
  for (int c = 0; c <= 98; ++c) line(context, x0 + c, bottom - outColumns[c], x0 + c, bottom - inColumns[c]);
  context->setFrameColor(kOutputBars);
  for (int c = 0; c <= 98; ++c) line(context, x0 + c, bottom, x0 + c, bottom - outColumns[c]);
  context->setFrameColor(kOutputOutline);
  // The outline starts with a vertical stroke at column 0, then joins each column's top to the top
  // of the column before it.
  line(context, x0, bottom, x0, bottom - outColumns[0]);
  for (int c = 1; c <= 98; ++c) line(context, x0 - 1 + c, bottom - outColumns[c - 1], x0 + c, bottom - outColumns[c]);
}

// Rows y = 98, 96, ... above the band's level, one pixel below the view's top edge at
// y = 0 (the editor's y + 16); the limit mark at 98 - the limit's height.
void DiagramFourBandView::drawMeters(CDrawContext* context) {
  const CCoord y0 = getViewSize().top + 1;
  context->setFrameColor(kMeter);
  for (std::int32_t k = 1; k <= kBands; ++k) {
    // Every second row from 98 up to just below top: a height of 10 gives top 88 and lines at 98,
    // 96, 94, 92 and 90.
    const std::int32_t top = 98 - barHeight(bandLevel[k - 1]);
    for (std::int32_t y = 98; y > top; y -= 2) line(context, meterLeft(k), y0 + y, meterRight(k), y0 + y);
  }
  context->setFrameColor(kLimitMark);
  for (std::int32_t k = 1; k <= kBands; ++k) {
    const CCoord y = y0 + 98 - barHeight(bandLimit[k - 1]);
    line(context, meterLeft(k), y, meterRight(k), y);
  }
}

void DiagramFourBandView::draw(CDrawContext* context) {
  if (display == 0.0f)
    drawLevels(context);
  else if (display == 1.0f)
    drawMeters(context);
  // The bitmap is drawn after the chosen mode, so it lies over the traces.
  drawBackgroundBitmap(context);
  CView::setDirty(false);
}

CView* DiagramFourBandViewCreator::create(const UIAttributes& /*attributes*/,
                                          const IUIDescription* /*description*/) const {
  return new DiagramFourBandView(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
}
