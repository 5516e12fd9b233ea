// Drives any toolkit editor without a window: open it from its IPlugView, render it at 1:1,
// read pixels, save PNGs and send mouse, wheel and key events. Usable inside a module and from a
// host program that loaded one (it goes through IQXOffscreenView only).
#pragma once

#include <string>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "vstgui/plugin-bindings/ioffscreenview.h"

namespace VSTGUI {

class OffscreenEditor {
 public:
  using IQXOffscreenView = Steinberg::IQXOffscreenView;
  static constexpr Steinberg::int32 kLeft = IQXOffscreenView::kLeft;
  static constexpr Steinberg::int32 kRight = IQXOffscreenView::kRight;

  explicit OffscreenEditor(Steinberg::IPlugView* view) {
    if (view &&
        view->queryInterface(Steinberg::IQXOffscreenView_iid, reinterpret_cast<void**>(&osv)) == Steinberg::kResultOk &&
        osv) {
      if (osv->openOffscreen() == Steinberg::kResultOk) {
        osv->getOffscreenSize(&w, &h);
        open = true;
      }
    }
  }
  ~OffscreenEditor() {
    if (osv) {
      if (open) osv->closeOffscreen();
      osv->release();
    }
  }
  OffscreenEditor(const OffscreenEditor&) = delete;
  OffscreenEditor& operator=(const OffscreenEditor&) = delete;

  bool isOpen() const { return open; }
  Steinberg::int32 width() const { return w; }
  Steinberg::int32 height() const { return h; }

  // Paints (everything, or only the dirty areas) and reads the image back.
  void render(bool all = true) {
    if (!open) return;
    osv->paintOffscreen(all);
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    osv->readPixels(pixels.data(), w, h, w);
  }
  // Straight 0xAARRGGBB of the last render; 0 outside.
  Steinberg::uint32 pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h || pixels.empty()) return 0;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  }
  bool savePNG(const std::string& path) { return open && osv->savePNG(path.c_str()) == Steinberg::kResultOk; }

  Steinberg::int32 mouseDown(double x, double y, Steinberg::int32 buttons = kLeft) {
    return open ? osv->mouseEvent(IQXOffscreenView::kMouseDown, x, y, buttons) : 0;
  }
  Steinberg::int32 mouseMoved(double x, double y, Steinberg::int32 buttons = kLeft) {
    return open ? osv->mouseEvent(IQXOffscreenView::kMouseMoved, x, y, buttons) : 0;
  }
  Steinberg::int32 mouseUp(double x, double y, Steinberg::int32 buttons = kLeft) {
    return open ? osv->mouseEvent(IQXOffscreenView::kMouseUp, x, y, buttons) : 0;
  }
  // Press, drag through the points, release at the last.
  void drag(double x0, double y0, double x1, double y1, int steps = 4, Steinberg::int32 buttons = kLeft) {
    mouseDown(x0, y0, buttons);
    for (int i = 1; i <= steps; ++i) mouseMoved(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, buttons);
    mouseUp(x1, y1, buttons);
  }
  bool wheel(double x, double y, float distance, Steinberg::int32 buttons = 0) {
    return open && osv->wheelEvent(x, y, distance, buttons);
  }
  Steinberg::int32 keyDown(Steinberg::int32 virtualKey, Steinberg::int32 modifiers = 0,
                           Steinberg::int32 character = 0) {
    return open ? osv->keyEvent(character, virtualKey, modifiers, true) : -1;
  }
  void advanceTime(Steinberg::uint32 ms) {
    if (open) osv->advanceTime(ms);
  }
  bool dirtyBounds(double& l, double& t, double& r, double& b) {
    return open && osv->getDirtyBounds(&l, &t, &r, &b) == Steinberg::kResultOk;
  }
  IQXOffscreenView* get() const { return osv; }

 private:
  IQXOffscreenView* osv{nullptr};
  Steinberg::int32 w{0};
  Steinberg::int32 h{0};
  bool open{false};
  std::vector<Steinberg::uint32> pixels;
};

}  // namespace VSTGUI
