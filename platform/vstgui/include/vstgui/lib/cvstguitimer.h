// Timers. A timer notifies its target with kMsgTimer on the UI thread every fire time.
// Where the ticks come from is pluggable: tests advance a virtual clock (advanceTimers), and the
// window system installs its own source through setTimerSource.
#pragma once

#include <functional>

#include "vstgui/lib/vstguibase.h"

namespace VSTGUI {

class CVSTGUITimer;

// Drives running timers. timerStarted/timerStopped arrive on the UI thread; the source calls
// CVSTGUITimer::fire on the UI thread whenever a timer's period has passed.
class ITimerSource {
 public:
  virtual ~ITimerSource() noexcept = default;
  virtual void timerStarted(CVSTGUITimer* timer) = 0;
  virtual void timerStopped(CVSTGUITimer* timer) = 0;
};

class CVSTGUITimer : public CBaseObject {
 public:
  using CallbackFunc = std::function<void(CVSTGUITimer*)>;

  CVSTGUITimer(CBaseObject* timerObject, uint32 fireTime = 100, bool doStart = false);
  CVSTGUITimer(const CallbackFunc& callback, uint32 fireTime = 100, bool doStart = true);
  ~CVSTGUITimer() noexcept override;

  virtual bool start();
  virtual bool stop();
  bool isRunning() const { return running; }
  virtual bool setFireTime(uint32 newFireTime);
  uint32 getFireTime() const { return fireTime; }

  // Delivers one tick: notify(this, kMsgTimer) to the target, or the callback.
  void fire();

  // The message a timer sends; compare the pointer.
  static IdStringPtr kMsgTimer;

 private:
  CBaseObject* timerObject{nullptr};
  CallbackFunc callback;
  uint32 fireTime;
  bool running{false};
};

// Installs the module's timer source (null: the built-in virtual clock). Running timers move over.
void setTimerSource(ITimerSource* source);
ITimerSource* getTimerSource();
// Advances the built-in virtual clock by `ms` and fires every timer that falls due, in time order.
// Has no effect while another source is installed.
void advanceTimers(uint32 ms);

}  // namespace VSTGUI
