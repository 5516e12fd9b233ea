/*
 * Two bitmap-strip toggle buttons and the view creators that build them. ToggleButton holds the
 * shared input handling: a left press opens an edit, and a release inside the view toggles through
 * toggled_value, redraws, reports through valueChanged and then closes the edit. A plain Return
 * toggles and reports in one step. Each subclass chooses the frame to show through frameOffset.
 * The push button also tracks a pressed flag that is set on press and cleared on release or
 * cancel.
 */
#include "framework/ui/qxbuttons.h"

namespace qx {

using namespace VSTGUI;

// The comparisons are exact, so a value such as 0.8 comes back unchanged.
float toggled_value(float value) {
  if (value == 0.0f) return 1.0f;
  if (value == 1.0f) return 0.0f;
  return value;
}

namespace {

// The toggle step: flips an exact 0 or 1; any other value stays. Either way the
// listener hears about it.
void toggle(CControl& control) {
  const float current = control.getValue();
  const float next = toggled_value(current);
  if (next != current) control.setValue(next);
}

// A zero modifier means Shift+Return or Ctrl+Return is not taken as a toggle.
bool is_plain_return(const VstKeyCode& key) { return key.virt == VKEY_RETURN && key.modifier == 0; }

}  // namespace

// ---- What both share ---------------------------------------------------------------------

ToggleButton::ToggleButton(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background, int32 extra,
                           int frameCount)
    : CControl(size, listener, tag, background), extraValue(extra), frames(frameCount) {}

void ToggleButton::draw(CDrawContext* context) {
  // The strip is drawn shifted by frameOffset, so only that frame falls inside the view's
  // rectangle.
  if (CBitmap* bitmap = getDrawBackground()) bitmap->draw(context, getViewSize(), CPoint(0, frameOffset()), 1.0f);
  setDirty(false);
}

CMouseEventResult ToggleButton::onMouseDown(CPoint& /*where*/, const CButtonState& buttons) {
  // Other mouse buttons open no edit, so the later release finds nothing to finish.
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  beginEdit();
  return kMouseEventHandled;
}

void ToggleButton::finishClick(const CPoint& where, bool redraw) {
  // Without an open edit there is nothing to finish, for example after onMouseCancel has already
  // closed it.
  if (!isEditing()) return;
  // A release outside the view neither toggles nor reports, but the edit is still closed.
  if (getViewSize().pointInside(where)) {
    toggle(*this);
    if (redraw) invalid();
    valueChanged();
  }
  endEdit();
}

CMouseEventResult ToggleButton::onMouseUp(CPoint& where, const CButtonState& /*buttons*/) {
  finishClick(where, true);
  return kMouseEventHandled;
}

CMouseEventResult ToggleButton::onMouseMoved(CPoint& /*where*/, const CButtonState& /*buttons*/) {
  return kMouseEventHandled;
}

CMouseEventResult ToggleButton::onMouseCancel() {
  if (isEditing()) endEdit();
  return kMouseEventHandled;
}

int32 ToggleButton::onKeyDown(VstKeyCode& keyCode) {
  // Returning -1 leaves the key unhandled; returning 1 marks it as handled.
  if (!is_plain_return(keyCode)) return -1;
  toggle(*this);
  invalid();
  // Unlike a click, the key path opens and closes its edit around a single report.
  beginEdit();
  valueChanged();
  endEdit();
  return 1;
}

// The view keeps its top-left corner and takes the bitmap's width and one frame's height.
bool ToggleButton::sizeToFit() {
  CBitmap* bitmap = getDrawBackground();
  if (bitmap == nullptr) return false;
  CRect r = getViewSize();
  r.setWidth(bitmap->getWidth());
  // For example, a four-frame strip 120 pixels high gives a view 30 pixels high.
  r.setHeight(bitmap->getHeight() / frames);
  setViewSize(r, true);
  setMouseableArea(r);
  return true;
}

// ---- QXPushButton ------------------------------------------------------------------------

QXPushButton::QXPushButton(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background, int32 extra)
    : ToggleButton(size, listener, tag, background, extra, 4) {}

CBaseObject* QXPushButton::newCopy() const { return new QXPushButton(*this); }

CCoord QXPushButton::frameOffset() const {
  CBitmap* bitmap = getDrawBackground();
  const CCoord h = bitmap ? bitmap->getHeight() : 0;
  // With a strip 120 pixels high the offsets are: off 0, off pressed 30, on 60, on pressed 90. Any
  // value above 0.5, such as a radio value of 0.8, shows the on frames.
  if (getValue() > 0.5f) return h * 0.5 + (pressed ? h * 0.25 : 0.0);
  return pressed ? h * 0.25 : 0.0;
}

CMouseEventResult QXPushButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // The pressed frame is set only when the base accepted the press, meaning a left click.
  if (ToggleButton::onMouseDown(where, buttons) != kMouseEventHandled) return kMouseEventNotHandled;
  pressed = 1;
  invalid();
  return kMouseEventHandled;
}

// The pressed frame goes whether or not the click toggles, so the redraw comes first.
CMouseEventResult QXPushButton::onMouseUp(CPoint& where, const CButtonState& /*buttons*/) {
  pressed = 0;
  invalid();
  // Passes false because the redraw was already requested just above.
  finishClick(where, false);
  return kMouseEventHandled;
}

CMouseEventResult QXPushButton::onMouseCancel() {
  pressed = 0;
  return ToggleButton::onMouseCancel();
}

// ---- QXSelectButton ----------------------------------------------------------------------

QXSelectButton::QXSelectButton(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
                               int32 extra)
    : ToggleButton(size, listener, tag, background, extra, 2) {}

CBaseObject* QXSelectButton::newCopy() const { return new QXSelectButton(*this); }

CCoord QXSelectButton::frameOffset() const {
  CBitmap* bitmap = getDrawBackground();
  const CCoord h = bitmap ? bitmap->getHeight() : 0;
  // With a two-frame strip 60 pixels high, the on frame starts at offset 30.
  return getValue() > 0.5f ? h * 0.5 : 0.0;
}

// ---- Creators ----------------------------------------------------------------------------

namespace {

// An empty button that takes the keyboard focus; the factory then applies the
// "CControl" attributes from the UI description.
template <class Button>
CView* new_button() {
  auto* button = new Button(CRect(0, 0, 0, 0), nullptr, -1, nullptr, 0);
  // Lets the button take keyboard focus, which is how onKeyDown's Return handling can reach it.
  button->setWantsFocus(true);
  return button;
}

}  // namespace

CView* QXPushButtonViewCreator::create(const UIAttributes& /*attributes*/,
                                       const IUIDescription* /*description*/) const {
  return new_button<QXPushButton>();
}

CView* QXSelectButtonViewCreator::create(const UIAttributes& /*attributes*/,
                                         const IUIDescription* /*description*/) const {
  return new_button<QXSelectButton>();
}

}  // namespace qx
