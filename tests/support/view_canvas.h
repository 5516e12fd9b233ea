// Drawing a level view on its own, as its editor places it (99 x 99 at 18, 18 unless
// given), into an offscreen canvas; counting what an editor's screenshot shows of its
// traces; and the pixels of any rectangle of a rendered editor.
#pragma once

#include <vector>

#include "vstgui/offscreen.h"
#include "vstgui/vstgui.h"

namespace qx::test {

// The trace colours every level view draws with.
inline const VSTGUI::CColor kBar(64, 100, 190, 255), kOutline(110, 135, 240, 255), kGain(250, 191, 0, 255),
    kNone(0, 0, 0, 0);

struct Canvas {
  VSTGUI::COffscreenContext* ctx = VSTGUI::COffscreenContext::create(140, 140);
  ~Canvas() { ctx->forget(); }
  VSTGUI::CColor at(int x, int y) const { return ctx->getPixel(x, y); }
  // Pixels drawn at all.
  int drawn() const {
    int n = 0;
    for (int y = 0; y < 140; ++y)
      for (int x = 0; x < 140; ++x) n += at(x, y).alpha != 0;
    return n;
  }
};

template <class View>
struct LooseView {
  View* view;
  // Where the editor places the view (the compressor's and the limiter's by default).
  explicit LooseView(const VSTGUI::CRect& at = VSTGUI::CRect(18, 18, 117, 117))
      : view(new View(at, nullptr, 300, nullptr)) {}
  ~LooseView() { view->forget(); }
  LooseView(const LooseView&) = delete;
  LooseView& operator=(const LooseView&) = delete;
  // Draws as the editor does: clipped to the view.
  void drawInto(Canvas& c) {
    c.ctx->setClipRect(view->getViewSize());
    view->draw(c.ctx);
  }
};

// Pixels of an editor's level view (at 18 .. 116) that show output bars, and the gain
// line (the overlay bitmap lies over it and tints it a little).
struct TracePixels {
  int bars = 0, gain = 0;
};
inline TracePixels trace_pixels(VSTGUI::OffscreenEditor& off) {
  TracePixels n;
  for (int y = 18; y < 117; ++y)
    for (int x = 18; x < 117; ++x) {
      const auto px = off.pixel(x, y);
      if (px == 0xFF4064BEu) ++n.bars;
      const int red = (px >> 16) & 255, green = (px >> 8) & 255, blue = px & 255;
      if (red > 220 && green > 170 && green < 215 && blue < 60) ++n.gain;
    }
  return n;
}

// The pixels of a rectangle of the rendered editor, row by row.
inline std::vector<Steinberg::uint32> pixels_of(VSTGUI::OffscreenEditor& screen, int x, int y, int w, int h) {
  screen.render();
  std::vector<Steinberg::uint32> pixels;
  for (int row = y; row < y + h; ++row)
    for (int column = x; column < x + w; ++column) pixels.push_back(screen.pixel(column, row));
  return pixels;
}

// Something is drawn in the rectangle: not all of its pixels are alike.
inline bool drawn(VSTGUI::OffscreenEditor& screen, int x, int y, int w, int h) {
  const std::vector<Steinberg::uint32> pixels = pixels_of(screen, x, y, w, h);
  for (Steinberg::uint32 p : pixels)
    if (p != pixels.front()) return true;
  return false;
}

}  // namespace qx::test
