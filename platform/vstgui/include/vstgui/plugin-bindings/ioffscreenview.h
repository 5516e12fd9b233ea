// An interface of every toolkit editor (queried from its IPlugView) that opens the editor
// without a window, draws it into an image and feeds it synthetic input. It uses plain types
// only, so a host program can drive an editor inside a loaded module.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace Steinberg {

class IQXOffscreenView : public FUnknown {
 public:
  enum MouseEventKind : int32 { kMouseDown = 0, kMouseMoved = 1, kMouseUp = 2 };
  // Button and modifier bits of mouse events (the toolkit's CButton values).
  enum Buttons : int32 {
    kLeft = 1 << 1,
    kMiddle = 1 << 2,
    kRight = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kDoubleClick = 1 << 10
  };

  // Builds the editor's views exactly as attaching to a window does. kResultFalse if already open
  // or the description did not load.
  virtual tresult PLUGIN_API openOffscreen() = 0;
  virtual tresult PLUGIN_API closeOffscreen() = 0;
  virtual tresult PLUGIN_API getOffscreenSize(int32* width, int32* height) = 0;
  // Paints the dirty areas (or everything with `all`) into the editor's image.
  virtual tresult PLUGIN_API paintOffscreen(TBool all) = 0;
  // Copies the image as straight-alpha 0xAARRGGBB words, row by row (stride in words).
  virtual tresult PLUGIN_API readPixels(uint32* pixels, int32 width, int32 height, int32 stride) = 0;
  virtual tresult PLUGIN_API savePNG(const char8* path) = 0;
  // Mouse events in editor pixels; answers the toolkit's CMouseEventResult.
  virtual int32 PLUGIN_API mouseEvent(int32 kind, double x, double y, int32 buttons) = 0;
  virtual TBool PLUGIN_API wheelEvent(double x, double y, float distance, int32 buttons) = 0;
  // A key to the focus view: 1 handled, -1 not handled.
  virtual int32 PLUGIN_API keyEvent(int32 character, int32 virtualKey, int32 modifiers, TBool down) = 0;
  // Moves the module's virtual timer clock on (offscreen only).
  virtual void PLUGIN_API advanceTime(uint32 milliseconds) = 0;
  // Bounds of the areas waiting to be repainted; kResultFalse when none.
  virtual tresult PLUGIN_API getDirtyBounds(double* left, double* top, double* right, double* bottom) = 0;

  static const FUID iid;
};

DECLARE_CLASS_IID(IQXOffscreenView, 0x5158A0E1, 0x7B2C4D61, 0x9E4A3F20, 0xC0FFEE42)

}  // namespace Steinberg
