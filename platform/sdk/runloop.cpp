/*
 * Implements a run loop for the Linux host interfaces: handlers register a file descriptor or a
 * timer, and each registration holds a reference and a fresh serial number. run() polls the
 * descriptors for no longer than the time left until the next timer, calls the handlers whose
 * descriptors are ready, and then fires the timers that are due. Both dispatch paths work from a
 * snapshot and recheck the serial before each call, so a registration removed during a callback
 * gets no further calls. clear() drops every registration along with its reference.
 */
#include "platform/sdk/runloop.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace Steinberg {
namespace Linux {

namespace {
uint64_t nowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The same for the descriptors' list and the timers'.
template <typename List, typename Handler>
bool holds(const List& list, Handler* handler) {
  return std::any_of(list.begin(), list.end(), [handler](const auto& e) { return e.handler == handler; });
}

template <typename List>
bool holdsRegistration(const List& list, uint64_t serial) {
  return std::any_of(list.begin(), list.end(), [serial](const auto& e) { return e.serial == serial; });
}

template <typename List>
auto handlersOf(const List& list) {
  std::vector<decltype(list.front().handler)> out;
  for (auto& e : list) out.push_back(e.handler);
  return out;
}

// Takes the handler's registration out and lets go of it.
template <typename List, typename Handler>
tresult removeFrom(List& list, Handler* handler) {
  const auto it = std::find_if(list.begin(), list.end(), [handler](const auto& e) { return e.handler == handler; });
  if (it == list.end()) return kInvalidArgument;
  list.erase(it);
  // Released after the erase, because the release may end the handler's life.
  handler->release();
  return kResultOk;
}
}  // namespace

int RunLoop::run(int maxWaitMs) {
  const uint64_t now = nowMs();
  // A negative wait counts as 0, and timers shorten it: maxWaitMs 100 with a timer due in 30 ms
  // waits 30, and an overdue timer makes it 0.
  int timeout = std::max(0, maxWaitMs);
  for (auto& t : timers) timeout = std::min<int>(timeout, t.due > now ? static_cast<int>(t.due - now) : 0);
  int called = 0;
  std::vector<pollfd> p;
  for (auto& f : fds) p.push_back({f.fd, POLLIN, 0});
  // The copy keeps each polled entry's handler and serial matched to p by index, even if a
  // callback changes fds.
  const auto polled = fds;
  // poll is skipped when there is nothing to watch and no wait; with no descriptors and a wait,
  // poll just sleeps.
  if ((!p.empty() || timeout > 0) && ::poll(p.data(), p.size(), timeout) > 0)
    for (size_t i = 0; i < p.size(); ++i)
      if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) && holdsRegistration(fds, polled[i].serial)) {
        IEventHandler* h = polled[i].handler;
        // The extra reference keeps the handler alive if its callback unregisters it.
        h->addRef();
        h->onFDIsSet(polled[i].fd);
        h->release();
        ++called;
      }
  fireDueTimers();
  return called;
}

void RunLoop::fireDueTimers() {
  const uint64_t now = nowMs();
  // Copies are used because a callback may add or remove timers, which would invalidate iteration
  // over timers.
  std::vector<Timer> due;
  for (auto& t : timers)
    if (t.due <= now) {
      due.push_back(t);
      // The next due time counts from now, so a late timer fires once, not once per missed
      // interval: with interval 50, due at 100 and run at 120, it is next due at 170.
      t.due = now + t.interval;
    }
  for (auto& t : due)
    if (holdsRegistration(timers, t.serial)) {
      t.handler->addRef();
      t.handler->onTimer();
      t.handler->release();
    }
}

void RunLoop::clear() {
  // Taken out first: a handler's release may call back into the loop.
  const auto oldFds = std::move(fds);
  const auto oldTimers = std::move(timers);
  // Moved-from vectors are valid but unspecified, so they are cleared before the releases can call
  // back in.
  fds.clear();
  timers.clear();
  for (auto& f : oldFds) f.handler->release();
  for (auto& t : oldTimers) t.handler->release();
}

std::vector<IEventHandler*> RunLoop::eventHandlers() const { return handlersOf(fds); }

std::vector<ITimerHandler*> RunLoop::timerHandlers() const { return handlersOf(timers); }

tresult PLUGIN_API RunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
  // Each handler gets one registration; a second one, even with another descriptor, is refused.
  if (!handler || fd < 0 || holds(fds, handler)) return kInvalidArgument;
  handler->addRef();
  fds.push_back({handler, fd, ++lastSerial});
  return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(IEventHandler* handler) { return removeFrom(fds, handler); }

tresult PLUGIN_API RunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
  if (!handler || holds(timers, handler)) return kInvalidArgument;
  handler->addRef();
  // A zero interval becomes 1 ms, so each firing moves the due time forward.
  const uint64_t interval = std::max<uint64_t>(milliseconds, 1);
  timers.push_back({handler, interval, nowMs() + interval, ++lastSerial});
  return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(ITimerHandler* handler) { return removeFrom(timers, handler); }

tresult PLUGIN_API RunLoop::queryInterface(const TUID iid, void** obj) {
  if (FUnknownPrivate::iidEqual(iid, IRunLoop::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    *obj = static_cast<IRunLoop*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace Linux
}  // namespace Steinberg
