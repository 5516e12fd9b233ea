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

// What both buttons share: a bitmap strip of frames stacked vertically, each as high as
// the view, and the toggle on a left click released inside the view or on a plain
// Return, each reported inside an edit.
class ToggleButton : public VSTGUI::CControl {
 public:
  ~ToggleButton() noexcept override = default;

  void draw(VSTGUI::CDrawContext* context) override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseCancel() override;
  VSTGUI::int32 onKeyDown(VSTGUI::VstKeyCode& keyCode) override;
  bool sizeToFit() override;

  // Vertical offset of the frame drawn for the current state.
  virtual VSTGUI::CCoord frameOffset() const = 0;
  VSTGUI::int32 getExtraValue() const { return extraValue; }

 protected:
  ToggleButton(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
               VSTGUI::CBitmap* background, VSTGUI::int32 extraValue, int frames);
  ToggleButton(const ToggleButton& other) = default;

  // The end of a click: when the edit is still open and the point lies inside the view,
  // toggle (redrawing when asked) and report, then close the edit.
  void finishClick(const VSTGUI::CPoint& where, bool redraw);

  VSTGUI::int32 extraValue = 0;

 private:
  int frames;
};

// Four frames: off, off pressed, on, on pressed. The pressed frame shows while the left
// button is held.
class QXPushButton : public ToggleButton {
 public:
  QXPushButton(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
               VSTGUI::CBitmap* background, VSTGUI::int32 extraValue = 0);
  QXPushButton(const QXPushButton& other) = default;
  ~QXPushButton() noexcept override = default;

  VSTGUI::CBaseObject* newCopy() const override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseCancel() override;

  VSTGUI::CCoord frameOffset() const override;
  VSTGUI::int32 isPressed() const { return pressed; }

 protected:
  VSTGUI::int32 pressed = 0;
};

// Two frames: off, on.
class QXSelectButton : public ToggleButton {
 public:
  QXSelectButton(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                 VSTGUI::CBitmap* background, VSTGUI::int32 extraValue = 0);
  QXSelectButton(const QXSelectButton& other) = default;
  ~QXSelectButton() noexcept override = default;

  VSTGUI::CBaseObject* newCopy() const override;
  VSTGUI::CCoord frameOffset() const override;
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
