// Views, containers and the frame.
#include <cairo.h>

#include <algorithm>

#include "vstgui/lib/cview.h"

namespace VSTGUI {

//------------------------------------------------------------------------
CView::CView(const CRect& size_) : size(size_), mouseableArea(size_) {}

// Parent, frame and attachment state are not in the list, so a copy starts detached; both bitmaps
// are retained because the copy and the original each release them in their destructors.
CView::CView(const CView& o)
    : CBaseObject(o),
      size(o.size),
      mouseableArea(o.mouseableArea),
      background(o.background),
      disabledBackground(o.disabledBackground),
      autosizeFlags(o.autosizeFlags),
      alphaValue(o.alphaValue),
      mouseEnabled(o.mouseEnabled),
      transparent(o.transparent),
      wantsFocusFlag(o.wantsFocusFlag),
      visible(o.visible) {
  if (background) background->remember();
  if (disabledBackground) disabledBackground->remember();
}

CView::~CView() noexcept {
  if (background) background->forget();
  if (disabledBackground) disabledBackground->forget();
}

void CView::draw(CDrawContext* context) {
  // The background is drawn over the whole view rect regardless of the update rect.
  if (background) background->draw(context, size);
  setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect& /*updateRect*/) { draw(context); }

void CView::setDirty(bool state) {
  dirty = state;
  if (state) invalid();
}

// Ignored while detached or hidden; otherwise passed to the parent container, which treats the
// rect as being in its own child coordinates. A parent that is not a container drops the request.
void CView::invalidRect(const CRect& rect) {
  if (!attached_ || !visible) return;
  if (auto* parent = dynamic_cast<CViewContainer*>(parentView)) parent->invalidChildRect(rect);
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseCancel() { return kMouseEventNotImplemented; }
bool CView::onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&) { return false; }
// The mouseable area is in the parent's coordinates, the same space the container passes points
// in.
bool CView::hitTest(const CPoint& where, const CButtonState&) { return mouseableArea.pointInside(where); }
int32 CView::onKeyDown(VstKeyCode&) { return -1; }
int32 CView::onKeyUp(VstKeyCode&) { return -1; }

// Invalidating before and after the change repaints both the old and the new area when inval is
// true.
void CView::setViewSize(const CRect& rect, bool inval) {
  if (inval) invalid();
  size = rect;
  mouseableArea = rect;
  if (inval) invalid();
}

// Subtracts each ancestor's origin up to but not including the frame. For example a frame point
// (50,40) with a parent at (10,10) inside a container at (20,5) becomes (20,25), the coordinate
// space of the view's own rect.
CPoint& CView::frameToLocal(CPoint& point) const {
  for (CView* p = parentView; p && !dynamic_cast<CFrame*>(p); p = p->parentView)
    point.offset(-p->size.left, -p->size.top);
  return point;
}

CPoint& CView::localToFrame(CPoint& point) const {
  for (CView* p = parentView; p && !dynamic_cast<CFrame*>(p); p = p->parentView)
    point.offset(p->size.left, p->size.top);
  return point;
}

void CView::setVisible(bool state) {
  if (visible == state) return;
  // Hiding invalidates while the view is still visible, and showing invalidates after it becomes
  // visible, because invalidRect ignores hidden views.
  if (!state) invalid();
  visible = state;
  if (state) invalid();
}

void CView::setAlphaValue(float alpha) {
  // Opacity beyond the range (a description may say 2) means fully opaque.
  alphaValue = std::clamp(alpha, 0.f, 1.f);
  // std::clamp passes a NaN through unchanged, and only NaN compares unequal to itself, so a NaN
  // opacity also ends as fully opaque.
  if (!(alphaValue == alphaValue)) alphaValue = 1.f;
}

void CView::setBackground(CBitmap* b) {
  if (b == background) return;
  // The new bitmap is retained before the old one is released; passing the current bitmap returns
  // early so its count is not touched.
  if (b) b->remember();
  if (background) background->forget();
  background = b;
  setDirty(true);
}

void CView::setDisabledBackground(CBitmap* b) {
  if (b == disabledBackground) return;
  if (b) b->remember();
  if (disabledBackground) disabledBackground->forget();
  disabledBackground = b;
}

// Attaching twice is refused. The frame is taken from the parent, so the parent must already know
// its frame when this runs.
bool CView::attached(CView* parent) {
  if (attached_) return false;
  parentView = parent;
  parentFrame = parent ? parent->getFrame() : nullptr;
  attached_ = true;
  if (parentFrame) parentFrame->viewAttached(this);
  return true;
}

bool CView::removed(CView* /*parent*/) {
  if (!attached_) return false;
  // The frame is told before the links are cleared, so its handlers still see the view's parent
  // and frame.
  if (parentFrame) parentFrame->viewRemoved(this);
  attached_ = false;
  parentView = nullptr;
  parentFrame = nullptr;
  return true;
}

//------------------------------------------------------------------------
CViewContainer::CViewContainer(const CRect& size_) : CView(size_) {}

// Each child holds one reference owned by the container, released here after an attached child has
// been detached.
CViewContainer::~CViewContainer() noexcept {
  for (auto* c : children) {
    if (c->isAttached()) c->removed(this);
    c->forget();
  }
  children.clear();
}

bool CViewContainer::addView(CView* view) { return addView(view, nullptr); }

// The container does not retain the view, so it takes over the caller's reference. A view already
// present is rejected, and a before view that is not a child appends at the end; only an attached
// container attaches the new child.
bool CViewContainer::addView(CView* view, CView* before) {
  if (!view || isChild(view)) return false;
  auto it = before ? std::find(children.begin(), children.end(), before) : children.end();
  children.insert(it, view);
  if (attached_) {
    view->attached(this);
    view->invalid();
  }
  return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
  auto it = std::find(children.begin(), children.end(), view);
  if (it == children.end()) return false;
  // Invalidated before detaching because invalidRect does nothing for a detached view; clearing
  // the captured view keeps later mouse moves and ups from reaching a removed child.
  view->invalid();
  if (mouseDownView == view) mouseDownView = nullptr;
  if (view->isAttached()) view->removed(this);
  children.erase(std::find(children.begin(), children.end(), view));
  // With withForget false the reference passes back to the caller.
  if (withForget) view->forget();
  return true;
}

bool CViewContainer::removeAll(bool withForget) {
  mouseDownView = nullptr;
  while (!children.empty()) {
    CView* v = children.back();
    if (v->isAttached()) v->removed(this);
    children.pop_back();
    if (withForget) v->forget();
  }
  return true;
}

bool CViewContainer::isChild(CView* view) const {
  return std::find(children.begin(), children.end(), view) != children.end();
}

// Searches from the last child, which is drawn on top, and skips hidden children; where is in this
// container's child coordinates. With deep, a matching child container is searched in its own
// coordinates, and the container itself is returned when none of its children contain the point.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* v = *it;
    if (!v->isVisible() || !v->getViewSize().pointInside(where)) continue;
    if (deep) {
      if (auto* c = dynamic_cast<CViewContainer*>(v)) {
        CPoint local = where;
        local.offset(-c->getViewSize().left, -c->getViewSize().top);
        if (CView* inner = c->getViewAt(local, true)) return inner;
      }
    }
    return v;
  }
  return nullptr;
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& /*rect*/) {
  // A background bitmap covers the container; the colour is used only without one.
  if (background)
    background->draw(context, size, backgroundOffset);
  else if (backgroundColor.alpha > 0) {
    context->setFillColor(backgroundColor);
    context->drawRect(size, kDrawFilled);
  }
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size); }

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  CRect clip = updateRect;
  // Drawing is limited to the part of the update rect inside this container; nothing happens when
  // they do not meet.
  clip.bound(size);
  if (clip.isEmpty()) return;
  context->saveGlobalState();
  context->setClipRect(clip);
  drawBackgroundRect(context, clip);

  const CPoint outerOffset = context->getOffset();
  // Children are positioned relative to the container, so the drawing offset moves by its top-left
  // and the clip is converted too. A container at (100,50) with clip (120,60,200,100) gives
  // children the local rect (20,10,100,50).
  context->setOffset(outerOffset + size.getTopLeft());
  CRect local = clip;
  local.offset(-size.left, -size.top);
  const std::vector<CView*> list = children;  // a draw may not change the tree, but be safe
  for (CView* child : list) {
    // Fully transparent children are skipped without drawing.
    if (!child->isVisible() || child->getAlphaValue() <= 0.f) continue;
    CRect childClip = local;
    childClip.bound(child->getViewSize());
    if (childClip.isEmpty()) continue;
    context->saveGlobalState();
    context->setClipRect(childClip);
    // Partly transparent children are rendered into a separate cairo group and painted with their
    // alpha once, so overlapping parts of the child blend as a single layer.
    const bool group = child->getAlphaValue() < 1.f;
    if (group) cairo_push_group(context->getCairo());
    child->drawRect(context, childClip);
    if (group) {
      cairo_pop_group_to_source(context->getCairo());
      cairo_paint_with_alpha(context->getCairo(), child->getAlphaValue());
    }
    context->restoreGlobalState();
  }
  context->restoreGlobalState();
  dirty = false;
}

void CViewContainer::setDirty(bool state) {
  dirty = state;
  if (state) invalid();
}

// True when this container or any visible descendant is dirty; hidden children are not asked.
bool CViewContainer::isDirty() const {
  if (dirty) return true;
  for (auto* c : children)
    if (c->isVisible() && c->isDirty()) return true;
  return false;
}

// Converts the rect to the parent's coordinates, cuts it to this container and forwards it upward
// until the frame stores it; detached or hidden containers, or rects lying outside, stop it.
void CViewContainer::invalidChildRect(const CRect& rectIn) {
  if (!attached_ || !visible) return;
  CRect r = rectIn;
  r.offset(size.left, size.top);
  r.bound(size);
  if (r.isEmpty()) return;
  if (auto* parent = dynamic_cast<CViewContainer*>(parentView)) parent->invalidChildRect(r);
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
  CPoint local = where;
  local.offset(-size.left, -size.top);
  // Children are tried front to back on a copy of the list, each kept alive by remember during its
  // handler, which may remove it. Each gets its own copy of the point so one child's changes do
  // not reach the next.
  const std::vector<CView*> list = children;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    CView* child = *it;
    if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons)) continue;
    CPoint p = local;
    child->remember();
    const CMouseEventResult r = child->onMouseDown(p, buttons);
    // Not handled and not implemented fall through to the child beneath. Only kMouseEventHandled
    // captures the child for the following moves and up; other results end the search without
    // capture.
    if (r != kMouseEventNotHandled && r != kMouseEventNotImplemented) {
      if (r == kMouseEventHandled) mouseDownView = child;
      if (child->wantsFocus() && getFrame()) getFrame()->setFocusView(child);
      child->forget();
      return r;
    }
    child->forget();
  }
  return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
  if (!mouseDownView) return kMouseEventNotHandled;
  CView* v = mouseDownView;
  // The capture is cleared before the call, so a handler that starts a new press does not have it
  // cleared afterwards.
  mouseDownView = nullptr;
  CPoint p = where;
  p.offset(-size.left, -size.top);
  v->remember();
  const CMouseEventResult r = v->onMouseUp(p, buttons);
  v->forget();
  return r;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!mouseDownView) return kMouseEventNotHandled;
  CView* v = mouseDownView;
  CPoint p = where;
  p.offset(-size.left, -size.top);
  v->remember();
  const CMouseEventResult r = v->onMouseMoved(p, buttons);
  // The capture is dropped only when the view asks for no more move events and the handler did not
  // change the capture meanwhile.
  if (r == kMouseMoveEventHandledButDontNeedMoreEvents && mouseDownView == v) mouseDownView = nullptr;
  v->forget();
  return r;
}

CMouseEventResult CViewContainer::onMouseCancel() {
  if (!mouseDownView) return kMouseEventNotHandled;
  CView* v = mouseDownView;
  // Cleared first so nested containers each pass the cancel to their own captured view exactly
  // once.
  mouseDownView = nullptr;
  v->remember();
  const CMouseEventResult r = v->onMouseCancel();
  v->forget();
  return r;
}

bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons) {
  CPoint local = where;
  local.offset(-size.left, -size.top);
  const std::vector<CView*> list = children;
  // Topmost hit child first; the first one that handles the wheel stops the search.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    CView* child = *it;
    if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local)) continue;
    child->remember();
    const bool handled = child->onWheel(local, axis, distance, buttons);
    child->forget();
    if (handled) return true;
  }
  return false;
}

bool CViewContainer::attached(CView* parent) {
  // The container attaches itself before its children, so each child finds the frame through this
  // container.
  if (!CView::attached(parent)) return false;
  const std::vector<CView*> list = children;
  for (auto* c : list) c->attached(this);
  return true;
}

bool CViewContainer::removed(CView* parent) {
  if (!attached_) return false;
  mouseDownView = nullptr;
  const std::vector<CView*> list = children;
  // Children are detached before the container, so frame notifications for them arrive while their
  // parent links are still set.
  for (auto* c : list)
    if (c->isAttached()) c->removed(this);
  return CView::removed(parent);
}

//------------------------------------------------------------------------
CFrame::CFrame(const CRect& size_, VSTGUIEditorInterface* editor_) : CViewContainer(size_), editor(editor_) {
  // The frame is its own frame and always counts as attached, so invalidations from children reach
  // it and viewAttached and viewRemoved skip it.
  parentFrame = this;
  attached_ = true;
  backgroundColor = kBlackCColor;
}

CFrame::~CFrame() noexcept {
  // Whoever observed the frame may be gone already when it is destroyed without close().
  observers.clear();
  removeAll(true);
}

void CFrame::close() {
  // A drag in progress ends first, so an edit it began is ended before the views go.
  remember();
  onMouseCancel();
  captureView = nullptr;
  removeAll(true);
  // Observers are dropped only after removeAll, so they are told about every view removed here.
  observers.clear();
  focusView = nullptr;
  forget();
  forget();
}

void CFrame::registerViewAddedRemovedObserver(IViewAddedRemovedObserver* observer) {
  // Null and already registered observers are ignored.
  if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
    observers.push_back(observer);
}

void CFrame::unregisterViewAddedRemovedObserver(IViewAddedRemovedObserver* observer) {
  // Removes every occurrence of the observer.
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void CFrame::viewAttached(CView* view) {
  if (view == this) return;
  // Observers are called on a copy of the list, so one may unregister itself or others during its
  // callback.
  const auto list = observers;
  for (auto* o : list) o->onViewAdded(this, view);
}

void CFrame::viewRemoved(CView* view) {
  if (view == this) return;
  // The focus and capture pointers are cleared for a view being removed, so they never point at a
  // detached view.
  if (focusView == view) focusView = nullptr;
  if (captureView == view) captureView = nullptr;
  const auto list = observers;
  for (auto* o : list) o->onViewRemoved(this, view);
}

CMouseEventResult CFrame::platformMouseDown(const CPoint& where, const CButtonState& buttons) {
  CPoint p = where;
  remember();
  const auto r = onMouseDown(p, buttons);
  // Records which top-level child captured the press.
  captureView = mouseDownView;
  forget();
  return r;
}

CMouseEventResult CFrame::platformMouseMoved(const CPoint& where, const CButtonState& buttons) {
  CPoint p = where;
  return onMouseMoved(p, buttons);
}

CMouseEventResult CFrame::platformMouseUp(const CPoint& where, const CButtonState& buttons) {
  CPoint p = where;
  remember();
  const auto r = onMouseUp(p, buttons);
  captureView = nullptr;
  forget();
  return r;
}

bool CFrame::platformWheel(const CPoint& where, const CMouseWheelAxis& axis, float distance,
                           const CButtonState& buttons) {
  return onWheel(where, axis, distance, buttons);
}

int32 CFrame::platformKeyDown(const VstKeyCode& key) {
  // Escape during a drag cancels it.
  if (key.virt == VKEY_ESCAPE && mouseDownView) {
    remember();
    onMouseCancel();
    captureView = nullptr;
    forget();
    return 1;
  }
  if (!focusView) return -1;
  VstKeyCode k = key;
  CView* v = focusView;
  v->remember();
  const int32 r = v->onKeyDown(k);
  v->forget();
  return r;
}

int32 CFrame::platformKeyUp(const VstKeyCode& key) {
  if (!focusView) return -1;
  VstKeyCode k = key;
  CView* v = focusView;
  v->remember();
  const int32 r = v->onKeyUp(k);
  v->forget();
  return r;
}

void CFrame::setFocusView(CView* view) {
  if (view == focusView) return;
  CView* old = focusView;
  // The new focus view is stored before the callbacks, so looseFocus on the old view already sees
  // the new one as focused.
  focusView = view;
  if (old) old->looseFocus();
  if (view) view->takeFocus();
}

void CFrame::invalidChildRect(const CRect& rectIn) {
  CRect r = rectIn;
  r.offset(size.left, size.top);
  // The rect is cut to the frame's own area and rounded to whole pixels; rects lying fully outside
  // are dropped.
  r.bound(CRect(0, 0, size.getWidth(), size.getHeight()));
  r.makeIntegral();
  if (r.isEmpty()) return;
  for (auto& d : dirtyRects) {
    CRect u = d;
    u.bound(r);
    // A rect already inside a stored area adds nothing.
    if (u == r) return;  // already covered
  }
  // Merge with overlapping areas; past a handful of areas one bounding box is cheaper.
  bool merged = true;
  // Repeats until nothing overlaps, since each union can reach areas it missed before. With stored
  // (0,0,10,10) and (20,0,30,10), a new (5,0,25,10) joins the first to (0,0,25,10), then the
  // second, leaving one (0,0,30,10).
  while (merged) {
    merged = false;
    for (auto it = dirtyRects.begin(); it != dirtyRects.end(); ++it) {
      if (it->rectOverlap(r)) {
        r.unite(*it);
        dirtyRects.erase(it);
        merged = true;
        break;
      }
    }
  }
  dirtyRects.push_back(r);
  // A seventeenth area collapses the list into one bounding box.
  if (dirtyRects.size() > 16) {
    CRect all;
    for (auto& d : dirtyRects) all.unite(d);
    dirtyRects.assign(1, all);
  }
  if (platformFrame) platformFrame->invalidate();
}

CRect CFrame::getDirtyBounds() const {
  CRect all;
  for (auto& d : dirtyRects) all.unite(d);
  return all;
}

void CFrame::paint(CDrawContext* context, bool all) {
  std::vector<CRect> rects;
  // With all set the whole frame is drawn; otherwise the pending areas are taken, and the list is
  // emptied before drawing so invalidations made while drawing wait for the next paint.
  if (all)
    rects.push_back(size);
  else
    rects.swap(dirtyRects);
  dirtyRects.clear();
  remember();
  for (const CRect& r : rects) {
    context->saveGlobalState();
    // Each area is drawn from a zero offset in its own saved state, so nothing carries over
    // between areas.
    context->setOffset(CPoint(0, 0));
    drawRect(context, r);
    context->restoreGlobalState();
  }
  forget();
}

void CFrame::setSize(CCoord width, CCoord height) {
  // The origin stays and the new width and height apply; the mouseable area follows, and the whole
  // new area is invalidated.
  size = CRect(size.left, size.top, size.left + width, size.top + height);
  mouseableArea = size;
  invalidChildRect(CRect(0, 0, width, height));
}

}  // namespace VSTGUI
