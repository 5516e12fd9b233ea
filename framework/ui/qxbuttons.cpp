#include "framework/ui/qxbuttons.h"

namespace qx {

using namespace VSTGUI;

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

bool is_plain_return(const VstKeyCode& key) { return key.virt == VKEY_RETURN && key.modifier == 0; }

// The view keeps its top-left corner and takes the bitmap's width and one frame's height.
bool size_to_frame(CView& view, int frames) {
  CBitmap* bitmap = view.getDrawBackground();
  if (bitmap == nullptr) return false;
  CRect r = view.getViewSize();
  r.setWidth(bitmap->getWidth());
  r.setHeight(bitmap->getHeight() / frames);
  view.setViewSize(r, true);
  view.setMouseableArea(r);
  return true;
}

void draw_frame(CView& view, CDrawContext* context, CCoord offset) {
  if (CBitmap* bitmap = view.getDrawBackground()) bitmap->draw(context, view.getViewSize(), CPoint(0, offset), 1.0f);
}

}  // namespace

// ---- QXPushButton ------------------------------------------------------------------------

QXPushButton::QXPushButton(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background, int32 extra)
    : CControl(size, listener, tag, background), extraValue(extra) {}

QXPushButton::QXPushButton(const QXPushButton& other)
    : CControl(other), pressed(other.pressed), extraValue(other.extraValue) {}

CBaseObject* QXPushButton::newCopy() const { return new QXPushButton(*this); }

CCoord QXPushButton::frameOffset() const {
  CBitmap* bitmap = getDrawBackground();
  const CCoord h = bitmap ? bitmap->getHeight() : 0;
  if (getValue() > 0.5f) return h * 0.5 + (pressed ? h * 0.25 : 0.0);
  return pressed ? h * 0.25 : 0.0;
}

void QXPushButton::draw(CDrawContext* context) {
  draw_frame(*this, context, frameOffset());
  setDirty(false);
}

CMouseEventResult QXPushButton::onMouseDown(CPoint& /*where*/, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  beginEdit();
  pressed = 1;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult QXPushButton::onMouseUp(CPoint& where, const CButtonState& /*buttons*/) {
  pressed = 0;
  invalid();
  if (isEditing()) {
    if (getViewSize().pointInside(where)) {
      toggle(*this);
      valueChanged();
    }
    endEdit();
  }
  return kMouseEventHandled;
}

CMouseEventResult QXPushButton::onMouseMoved(CPoint& /*where*/, const CButtonState& /*buttons*/) {
  return kMouseEventHandled;
}

CMouseEventResult QXPushButton::onMouseCancel() {
  pressed = 0;
  if (isEditing()) endEdit();
  return kMouseEventHandled;
}

int32 QXPushButton::onKeyDown(VstKeyCode& keyCode) {
  if (!is_plain_return(keyCode)) return -1;
  toggle(*this);
  invalid();
  beginEdit();
  valueChanged();
  endEdit();
  return 1;
}

bool QXPushButton::sizeToFit() { return size_to_frame(*this, 4); }

// ---- QXSelectButton ----------------------------------------------------------------------

QXSelectButton::QXSelectButton(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
                               int32 extra)
    : CControl(size, listener, tag, background), extraValue(extra) {}

QXSelectButton::QXSelectButton(const QXSelectButton& other) : CControl(other), extraValue(other.extraValue) {}

CBaseObject* QXSelectButton::newCopy() const { return new QXSelectButton(*this); }

CCoord QXSelectButton::frameOffset() const {
  CBitmap* bitmap = getDrawBackground();
  const CCoord h = bitmap ? bitmap->getHeight() : 0;
  return getValue() > 0.5f ? h * 0.5 : 0.0;
}

void QXSelectButton::draw(CDrawContext* context) {
  draw_frame(*this, context, frameOffset());
  setDirty(false);
}

CMouseEventResult QXSelectButton::onMouseDown(CPoint& /*where*/, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  beginEdit();
  return kMouseEventHandled;
}

CMouseEventResult QXSelectButton::onMouseUp(CPoint& where, const CButtonState& /*buttons*/) {
  if (isEditing()) {
    if (getViewSize().pointInside(where)) {
      toggle(*this);
      invalid();
      valueChanged();
    }
    endEdit();
  }
  return kMouseEventHandled;
}

CMouseEventResult QXSelectButton::onMouseMoved(CPoint& /*where*/, const CButtonState& /*buttons*/) {
  return kMouseEventHandled;
}

CMouseEventResult QXSelectButton::onMouseCancel() {
  if (isEditing()) endEdit();
  return kMouseEventHandled;
}

int32 QXSelectButton::onKeyDown(VstKeyCode& keyCode) {
  if (!is_plain_return(keyCode)) return -1;
  toggle(*this);
  invalid();
  beginEdit();
  valueChanged();
  endEdit();
  return 1;
}

bool QXSelectButton::sizeToFit() { return size_to_frame(*this, 2); }

// ---- Creators ----------------------------------------------------------------------------

CView* QXPushButtonViewCreator::create(const UIAttributes& /*attributes*/,
                                       const IUIDescription* /*description*/) const {
  auto* button = new QXPushButton(CRect(0, 0, 0, 0), nullptr, -1, nullptr, 0);
  button->setWantsFocus(true);
  return button;
}

CView* QXSelectButtonViewCreator::create(const UIAttributes& /*attributes*/,
                                         const IUIDescription* /*description*/) const {
  auto* button = new QXSelectButton(CRect(0, 0, 0, 0), nullptr, -1, nullptr, 0);
  button->setWantsFocus(true);
  return button;
}

}  // namespace qx
