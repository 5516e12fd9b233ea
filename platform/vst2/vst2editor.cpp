#include "platform/vst2/vst2editor.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace Steinberg {
namespace Vst {

namespace {
uint64_t nowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
int16_t clamp16(int32 v) { return static_cast<int16_t>(std::clamp<int32>(v, SHRT_MIN, SHRT_MAX)); }
}  // namespace

Vst2EditorHost::~Vst2EditorHost() { destroy(); }

bool Vst2EditorHost::create(IEditController* controller) {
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
  for (auto& f : fds) f.handler->release();
  fds.clear();
  for (auto& t : timers) t.handler->release();
  timers.clear();
}

intptr_t Vst2EditorHost::getRect(void* ptr) {
  if (!view || !ptr) return 0;
  ViewRect r{};
  if (view->getSize(&r) != kResultOk) return 0;
  rect = {clamp16(r.top), clamp16(r.left), clamp16(r.bottom), clamp16(r.right)};
  *static_cast<ERect**>(ptr) = &rect;
  return 1;
}

intptr_t Vst2EditorHost::open(void* window) {
  if (!view || !window) return 0;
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
  // Readable descriptors first, then due timers; a handler unregistered by an earlier one
  // in the same round is not called.
  if (!fds.empty()) {
    std::vector<pollfd> p;
    for (auto& f : fds) p.push_back({f.fd, POLLIN, 0});
    const auto snapshot = fds;
    if (::poll(p.data(), p.size(), 0) > 0)
      for (size_t i = 0; i < p.size(); ++i)
        if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) && hasFd(snapshot[i].handler))
          snapshot[i].handler->onFDIsSet(snapshot[i].fd);
  }
  const uint64_t now = nowMs();
  std::vector<Linux::ITimerHandler*> due;
  for (auto& t : timers)
    if (t.due <= now) {
      due.push_back(t.handler);
      t.due = now + t.interval;
    }
  for (auto* h : due)
    if (hasTimer(h)) {
      h->addRef();
      h->onTimer();
      h->release();
    }
  return 1;
}

tresult PLUGIN_API Vst2EditorHost::resizeView(IPlugView* v, ViewRect* newSize) {
  if (!v || !newSize || v != view) return kInvalidArgument;
  if (sizeWindow) sizeWindow(sizeContext, newSize->getWidth(), newSize->getHeight());
  return view->onSize(newSize);
}

bool Vst2EditorHost::hasFd(Linux::IEventHandler* h) const {
  return std::any_of(fds.begin(), fds.end(), [h](const Fd& f) { return f.handler == h; });
}

bool Vst2EditorHost::hasTimer(Linux::ITimerHandler* h) const {
  return std::any_of(timers.begin(), timers.end(), [h](const Timer& t) { return t.handler == h; });
}

tresult PLUGIN_API Vst2EditorHost::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  if (!handler || fd < 0 || hasFd(handler)) return kInvalidArgument;
  handler->addRef();
  fds.push_back({handler, fd});
  return kResultOk;
}

tresult PLUGIN_API Vst2EditorHost::unregisterEventHandler(Linux::IEventHandler* handler) {
  for (auto it = fds.begin(); it != fds.end(); ++it)
    if (it->handler == handler) {
      fds.erase(it);
      handler->release();
      return kResultOk;
    }
  return kInvalidArgument;
}

tresult PLUGIN_API Vst2EditorHost::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
  if (!handler || hasTimer(handler)) return kInvalidArgument;
  handler->addRef();
  const uint64_t interval = std::max<uint64_t>(milliseconds, 1);
  timers.push_back({handler, interval, nowMs() + interval});
  return kResultOk;
}

tresult PLUGIN_API Vst2EditorHost::unregisterTimer(Linux::ITimerHandler* handler) {
  for (auto it = timers.begin(); it != timers.end(); ++it)
    if (it->handler == handler) {
      timers.erase(it);
      handler->release();
      return kResultOk;
    }
  return kInvalidArgument;
}

tresult PLUGIN_API Vst2EditorHost::queryInterface(const TUID iid, void** obj) {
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
