// A push button that only switches on: a click or Return sets an exact 0 to 1, and
// nothing ever sets it back to 0 from the button itself. Drawing, size-to-fit, press,
// drag and cancel are those of QXPushButton. The compressor registers it; no UI
// description of the suite places it.
#pragma once

#include "framework/ui/qxbuttons.h"

class QXPushOnButton : public qx::QXPushButton {
 public:
  using QXPushButton::QXPushButton;
  QXPushOnButton(const QXPushOnButton& other) = default;
  ~QXPushOnButton() noexcept override = default;

  VSTGUI::CBaseObject* newCopy() const override { return new QXPushOnButton(*this); }
  VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::int32 onKeyDown(VSTGUI::VstKeyCode& keyCode) override;
};

// class="QXPushOnButton"; base view "CControl".
class QXPushOnButtonViewCreator : public VSTGUI::ViewCreatorAdapter {
 public:
  QXPushOnButtonViewCreator() { VSTGUI::UIViewFactory::registerViewCreator(*this); }
  VSTGUI::IdStringPtr getViewName() const override { return "QXPushOnButton"; }
  VSTGUI::IdStringPtr getBaseViewName() const override { return "CControl"; }
  VSTGUI::UTF8StringPtr getDisplayName() const override { return "QXPushOnButton"; }
  VSTGUI::CView* create(const VSTGUI::UIAttributes& attributes,
                        const VSTGUI::IUIDescription* description) const override;
};
