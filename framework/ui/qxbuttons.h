// The suite's two on/off buttons and their view creators.
//
// Both toggle their value only between exactly 0 and exactly 1: any other value (a
// controller may light a radio button with 0.8) is left as it is, so a user cannot
// switch such a button off by clicking it. The push button shows a pressed frame
// while the left button is held.
#pragma once

#include "vstgui/uidescription/iviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"
#include "vstgui/vstgui.h"

namespace qx {

// 0 becomes 1, 1 becomes 0, any other value stays.
float toggled_value(float value);

// Four frames stacked vertically: off, off pressed, on, on pressed.
class QXPushButton : public VSTGUI::CControl {
 public:
  QXPushButton(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
               VSTGUI::CBitmap* background, VSTGUI::int32 extraValue = 0);
  QXPushButton(const QXPushButton& other);
  ~QXPushButton() noexcept override = default;

  VSTGUI::CBaseObject* newCopy() const override;
  void draw(VSTGUI::CDrawContext* context) override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseCancel() override;
  VSTGUI::int32 onKeyDown(VSTGUI::VstKeyCode& keyCode) override;
  bool sizeToFit() override;

  // Vertical offset of the frame drawn for the current value and pressed state.
  VSTGUI::CCoord frameOffset() const;
  VSTGUI::int32 isPressed() const { return pressed; }
  VSTGUI::int32 getExtraValue() const { return extraValue; }

 protected:
  VSTGUI::int32 pressed = 0;
  VSTGUI::int32 extraValue = 0;
};

// Two frames stacked vertically: off, on.
class QXSelectButton : public VSTGUI::CControl {
 public:
  QXSelectButton(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                 VSTGUI::CBitmap* background, VSTGUI::int32 extraValue = 0);
  QXSelectButton(const QXSelectButton& other);
  ~QXSelectButton() noexcept override = default;

  VSTGUI::CBaseObject* newCopy() const override;
  void draw(VSTGUI::CDrawContext* context) override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseCancel() override;
  VSTGUI::int32 onKeyDown(VSTGUI::VstKeyCode& keyCode) override;
  bool sizeToFit() override;

  VSTGUI::CCoord frameOffset() const;
  VSTGUI::int32 getExtraValue() const { return extraValue; }

 private:
  VSTGUI::int32 extraValue = 0;
};

// View creators: the UI description places the buttons as class="QXPushButton" and
// class="QXSelectButton"; the factory then applies the "CControl" attributes.
class QXPushButtonViewCreator : public VSTGUI::ViewCreatorAdapter {
 public:
  QXPushButtonViewCreator() { VSTGUI::UIViewFactory::registerViewCreator(*this); }
  VSTGUI::IdStringPtr getViewName() const override { return "QXPushButton"; }
  VSTGUI::IdStringPtr getBaseViewName() const override { return "CControl"; }
  VSTGUI::UTF8StringPtr getDisplayName() const override { return "QXPushButton"; }
  VSTGUI::CView* create(const VSTGUI::UIAttributes& attributes,
                        const VSTGUI::IUIDescription* description) const override;
};

class QXSelectButtonViewCreator : public VSTGUI::ViewCreatorAdapter {
 public:
  QXSelectButtonViewCreator() { VSTGUI::UIViewFactory::registerViewCreator(*this); }
  VSTGUI::IdStringPtr getViewName() const override { return "QXSelectButton"; }
  VSTGUI::IdStringPtr getBaseViewName() const override { return "CControl"; }
  VSTGUI::UTF8StringPtr getDisplayName() const override { return "QXSelectButton"; }
  VSTGUI::CView* create(const VSTGUI::UIAttributes& attributes,
                        const VSTGUI::IUIDescription* description) const override;
};

}  // namespace qx

// Registers both button creators with the module's view factory while the module's
// static objects are built. Expand it once, at namespace scope, in one source file of
// every module whose UI description may place the buttons (a static library alone
// would not be linked in, so the objects live in the module's own translation unit).
#define QX_REGISTER_BUTTON_VIEW_CREATORS()                                 \
  namespace {                                                              \
  const ::qx::QXPushButtonViewCreator qxPushButtonViewCreatorInstance;     \
  const ::qx::QXSelectButtonViewCreator qxSelectButtonViewCreatorInstance; \
  }
