/*
 * Hosts one VST3 editor view in a VST2 host's X11 window. create makes and keeps the view, open
 * and close attach and remove it, and getRect reports its size. idle serves the run loop that this
 * object also offers the view through queryInterface. destroy closes before it releases the view.
 */
#include "platform/vst2/vst2editor.h"

#include <algorithm>
#include <climits>

namespace Steinberg {
namespace Vst {

namespace {
int16_t clamp16(int32 v) { return static_cast<int16_t>(std::clamp<int32>(v, SHRT_MIN, SHRT_MAX)); }
}  // namespace

Vst2EditorHost::~Vst2EditorHost() { destroy(); }

bool Vst2EditorHost::create(IEditController* controller) {
  // A second create keeps the existing view and answers true.
  if (view || !controller) return view != nullptr;
  IPlugView* v = controller->createView(ViewType::kEditor);
  if (!v) return false;
  if (v->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
    v->release();
    return false;
  }
  view = v;
  view->setFrame(this);
  return true;
}

void Vst2EditorHost::destroy() {
  if (!view) return;
  close();
  view->setFrame(nullptr);
  view->release();
  view = nullptr;
  // Whatever the editor left registered is let go.
  clear();
}

intptr_t Vst2EditorHost::getRect(void* ptr) {
  if (!view || !ptr) return 0;
  ViewRect r{};
  if (view->getSize(&r) != kResultOk) return 0;
  // The host's rectangle holds 16-bit values, so sizes are clamped. The pointer handed out refers
  // to a member, so it stays valid after the call returns.
  rect = {clamp16(r.top), clamp16(r.left), clamp16(r.bottom), clamp16(r.right)};
  *static_cast<ERect**>(ptr) = &rect;
  return 1;
}

intptr_t Vst2EditorHost::open(void* window) {
  if (!view || !window) return 0;
  // Reopening removes the view from its old window before attaching it again.
  if (opened) close();
  opened = view->attached(window, kPlatformTypeX11EmbedWindowID) == kResultOk;
  return opened ? 1 : 0;
}

intptr_t Vst2EditorHost::close() {
  if (!view || !opened) return 0;
  opened = false;
  view->removed();
  return 1;
}

intptr_t Vst2EditorHost::idle() {
  if (!view || !opened) return 0;
  // Readable descriptors first, then due timers, without waiting: the host called to
  // serve what is ready.
  run(0);
  return 1;
}

tresult PLUGIN_API Vst2EditorHost::resizeView(IPlugView* v, ViewRect* newSize) {
  if (!v || !newSize || v != view) return kInvalidArgument;
  // The host window is resized before the view is told its new size.
  if (sizeWindow) sizeWindow(sizeContext, newSize->getWidth(), newSize->getHeight());
  return view->onSize(newSize);
}

tresult PLUGIN_API Vst2EditorHost::queryInterface(const TUID iid, void** obj) {
  // No reference is counted here, because addRef always returns 1.
  if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    *obj = static_cast<IPlugFrame*>(this);
    return kResultOk;
  }
  if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
    *obj = static_cast<Linux::IRunLoop*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace Vst
}  // namespace Steinberg
