/*
 * Replaces the push button's release and key handling so that the button can only switch on.
 */
#include "plugins/compressor/qxpushon_button.h"

using namespace VSTGUI;

CMouseEventResult QXPushOnButton::onMouseUp(CPoint& where, const CButtonState& /*buttons*/) {
  pressed = 0;
  invalid();
  if (isEditing()) {
    // A release outside the view, or on a button already on, only ends the edit.
    if (getViewSize().pointInside(where) && getValue() == 0.0f) {
      setValue(1.0f);
      valueChanged();
    }
    endEdit();
  }
  return kMouseEventHandled;
}

int32 QXPushOnButton::onKeyDown(VstKeyCode& keyCode) {
  // -1 leaves every other key unhandled.
  if (keyCode.virt != VKEY_RETURN || keyCode.modifier != 0 || getValue() != 0.0f) return -1;
  setValue(1.0f);
  invalid();
  beginEdit();
  valueChanged();
  endEdit();
  return 1;
}

CView* QXPushOnButtonViewCreator::create(const UIAttributes& /*attributes*/,
                                         const IUIDescription* /*description*/) const {
  auto* button = new QXPushOnButton(CRect(0, 0, 0, 0), nullptr, -1, nullptr, 0);
  button->setWantsFocus(true);
  return button;
}
