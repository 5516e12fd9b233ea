// Views, containers and the frame (the root of a view tree).
#pragma once

#include <vector>

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/vstguibase.h"

namespace VSTGUI {

class CViewContainer;
class CFrame;
class CBitmap;

// Autosize flags (kept for the UI description; containers do not resize their children).
enum CViewAutosizing {
  kAutosizeNone = 0,
  kAutosizeLeft = 1 << 0,
  kAutosizeTop = 1 << 1,
  kAutosizeRight = 1 << 2,
  kAutosizeBottom = 1 << 3,
  kAutosizeColumn = 1 << 4,
  kAutosizeRow = 1 << 5,
  kAutosizeAll = kAutosizeLeft | kAutosizeTop | kAutosizeRight | kAutosizeBottom
};

//------------------------------------------------------------------------
// A rectangle on screen. Its size (getViewSize) is in the parent's coordinates, and so are
// the mouse points it receives and the coordinates it draws with.
class CView : public CBaseObject {
 public:
  explicit CView(const CRect& size);
  CView(const CView& other);
  ~CView() noexcept override;

  // Drawing
  virtual void draw(CDrawContext* context);
  virtual void drawRect(CDrawContext* context, const CRect& updateRect);
  virtual void setDirty(bool state = true);
  virtual bool isDirty() const { return dirty; }
  // Requests a redraw of the whole view.
  virtual void invalid() { invalidRect(size); }
  // Requests a redraw of `rect` (parent coordinates).
  virtual void invalidRect(const CRect& rect);

  // Mouse: points are in the parent's coordinates.
  virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseCancel();
  virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                       const CButtonState& buttons);
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
  }
  virtual bool hitTest(const CPoint& where, const CButtonState& buttons = -1);

  // Keys: 1 handled, -1 not handled.
  virtual int32 onKeyDown(VstKeyCode& keyCode);
  virtual int32 onKeyUp(VstKeyCode& keyCode);

  // Geometry
  const CRect& getViewSize() const { return size; }
  CRect& getViewSize(CRect& rect) const {
    rect = size;
    return rect;
  }
  virtual void setViewSize(const CRect& rect, bool invalid = true);
  const CRect& getMouseableArea() const { return mouseableArea; }
  CRect& getMouseableArea(CRect& rect) const {
    rect = mouseableArea;
    return rect;
  }
  virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
  CCoord getWidth() const { return size.getWidth(); }
  CCoord getHeight() const { return size.getHeight(); }
  virtual bool sizeToFit() { return false; }
  void setAutosizeFlags(int32 flags) { autosizeFlags = flags; }
  int32 getAutosizeFlags() const { return autosizeFlags; }
  // Converts a point between frame coordinates and this view's parent coordinates.
  CPoint& frameToLocal(CPoint& point) const;
  CPoint& localToFrame(CPoint& point) const;

  // State
  virtual void setMouseEnabled(bool enable = true) { mouseEnabled = enable; }
  bool getMouseEnabled() const { return mouseEnabled; }
  virtual void setTransparency(bool val) { transparent = val; }
  bool getTransparency() const { return transparent; }
  void setWantsFocus(bool state) { wantsFocusFlag = state; }
  bool wantsFocus() const { return wantsFocus_(); }
  virtual void setVisible(bool state);
  bool isVisible() const { return visible; }
  // 0..1; values outside are clamped.
  virtual void setAlphaValue(float alpha);
  float getAlphaValue() const { return alphaValue; }

  // Background bitmap (the description's `bitmap`).
  virtual void setBackground(CBitmap* background);
  CBitmap* getBackground() const { return background; }
  CBitmap* getDrawBackground() const { return background; }
  virtual void setDisabledBackground(CBitmap* b);
  CBitmap* getDisabledBackground() const { return disabledBackground; }

  // Tree
  CView* getParentView() const { return parentView; }
  CFrame* getFrame() const { return parentFrame; }
  bool isAttached() const { return attached_; }
  virtual bool attached(CView* parent);
  virtual bool removed(CView* parent);
  virtual void looseFocus() {}
  virtual void takeFocus() {}

  CBaseObject* newCopy() const override { return nullptr; }

 protected:
  bool wantsFocus_() const { return wantsFocusFlag; }

  CRect size;
  CRect mouseableArea;
  CView* parentView{nullptr};
  CFrame* parentFrame{nullptr};
  CBitmap* background{nullptr};
  CBitmap* disabledBackground{nullptr};
  int32 autosizeFlags{kAutosizeNone};
  float alphaValue{1.f};
  bool dirty{false};
  bool mouseEnabled{true};
  bool transparent{false};
  bool wantsFocusFlag{false};
  bool visible{true};
  bool attached_{false};

 private:
  friend class CViewContainer;
};

//------------------------------------------------------------------------
// Owns its children (addView takes over the caller's reference). Children's sizes are in
// the container's own coordinates, whose origin is the container's top-left corner.
class CViewContainer : public CView {
 public:
  explicit CViewContainer(const CRect& size);
  ~CViewContainer() noexcept override;

  virtual bool addView(CView* view);
  virtual bool addView(CView* view, CView* before);
  virtual bool removeView(CView* view, bool withForget = true);
  virtual bool removeAll(bool withForget = true);
  bool isChild(CView* view) const;
  uint32 getNbViews() const { return static_cast<uint32>(children.size()); }
  CView* getView(uint32 index) const { return index < children.size() ? children[index] : nullptr; }
  const std::vector<CView*>& getChildren() const { return children; }
  // The topmost visible child under `where` (container coordinates), or null.
  CView* getViewAt(const CPoint& where, bool deep = false) const;
  // Every control with `tag` in the subtree.
  template <class Proc>
  void forEachView(Proc&& proc) const {
    for (auto* c : children) {
      proc(c);
      if (auto* cc = dynamic_cast<CViewContainer*>(c)) cc->forEachView(proc);
    }
  }

  void setBackgroundColor(const CColor& color) { backgroundColor = color; }
  CColor getBackgroundColor() const { return backgroundColor; }
  void setBackgroundOffset(const CPoint& p) { backgroundOffset = p; }
  const CPoint& getBackgroundOffset() const { return backgroundOffset; }

  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);
  void setDirty(bool state = true) override;
  bool isDirty() const override;

  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;

  bool attached(CView* parent) override;
  bool removed(CView* parent) override;

  // A child asks for a redraw of `rect` given in this container's coordinates.
  virtual void invalidChildRect(const CRect& rect);

 protected:
  std::vector<CView*> children;
  CView* mouseDownView{nullptr};
  CColor backgroundColor{kTransparentCColor};
  CPoint backgroundOffset;
};

//------------------------------------------------------------------------
class IViewAddedRemovedObserver {
 public:
  virtual ~IViewAddedRemovedObserver() noexcept = default;
  virtual void onViewAdded(CFrame* frame, CView* view) = 0;
  virtual void onViewRemoved(CFrame* frame, CView* view) = 0;
};

// What a frame knows of the editor that owns it.
class VSTGUIEditorInterface {
 public:
  virtual ~VSTGUIEditorInterface() noexcept = default;
  virtual CFrame* getFrame() const { return frame; }
  virtual void beginEdit(int32 /*index*/) {}
  virtual void endEdit(int32 /*index*/) {}
  virtual int32 getKnobMode() const { return 2; /* linear */ }
  // Called on the UI thread by the window layer's periodic timer (and before offscreen paints):
  // work handed over from other threads is done here.
  virtual void doIdleStuff() {}

 protected:
  CFrame* frame{nullptr};
};

// The window system side of a frame (X11 child window later; none offscreen).
class IPlatformFrame {
 public:
  virtual ~IPlatformFrame() noexcept = default;
  // Dirty areas exist: repaint them soon (on the UI thread).
  virtual void invalidate() = 0;
  // The host called the editor (on the UI thread): a window layer the host gives no run
  // loop does its pending work here.
  virtual void idle() {}
};

//------------------------------------------------------------------------
// The root container. It keeps the mouse capture, the key focus, the observers of added and
// removed views and the dirty area (frame coordinates) still to repaint.
class CFrame : public CViewContainer {
 public:
  CFrame(const CRect& size, VSTGUIEditorInterface* editor);
  ~CFrame() noexcept override;

  VSTGUIEditorInterface* getEditor() const { return editor; }
  // Detaches every view (observers see each removal) and releases the frame.
  void close();

  void registerViewAddedRemovedObserver(IViewAddedRemovedObserver* observer);
  void unregisterViewAddedRemovedObserver(IViewAddedRemovedObserver* observer);

  // Events in frame coordinates, as the window system (or a test) delivers them.
  CMouseEventResult platformMouseDown(const CPoint& where, const CButtonState& buttons);
  CMouseEventResult platformMouseMoved(const CPoint& where, const CButtonState& buttons);
  CMouseEventResult platformMouseUp(const CPoint& where, const CButtonState& buttons);
  bool platformWheel(const CPoint& where, const CMouseWheelAxis& axis, float distance, const CButtonState& buttons);
  // 1 handled, -1 not handled.
  int32 platformKeyDown(const VstKeyCode& key);
  int32 platformKeyUp(const VstKeyCode& key);

  void setFocusView(CView* view);
  CView* getFocusView() const { return focusView; }
  CView* getMouseDownView() const { return captureView; }

  // Repaint bookkeeping.
  void invalidChildRect(const CRect& rect) override;
  bool hasDirtyRegion() const { return !dirtyRects.empty(); }
  const std::vector<CRect>& getDirtyRects() const { return dirtyRects; }
  CRect getDirtyBounds() const;
  // Draws the dirty areas (or everything with `all`) and forgets them.
  void paint(CDrawContext* context, bool all = false);

  // The window side; told at once when something already waits to be painted.
  void setPlatformFrame(IPlatformFrame* pf) {
    platformFrame = pf;
    if (platformFrame && hasDirtyRegion()) platformFrame->invalidate();
  }
  IPlatformFrame* getPlatformFrame() const { return platformFrame; }

  void setSize(CCoord width, CCoord height);

  // Toolkit internal: a view entered or left the tree.
  void viewAttached(CView* view);
  void viewRemoved(CView* view);

 private:
  VSTGUIEditorInterface* editor;
  IPlatformFrame* platformFrame{nullptr};
  std::vector<IViewAddedRemovedObserver*> observers;
  std::vector<CRect> dirtyRects;
  CView* focusView{nullptr};
  CView* captureView{nullptr};
};

}  // namespace VSTGUI
