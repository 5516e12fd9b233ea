// The host's run loop that the VST2 wrapper serves to the editor it shows and that the test
// host runs for the editors it opens: what it holds while a handler is registered, which
// descriptor and timer handlers a round calls when others unregister them from inside it,
// and that a handler that lets itself go lives until its call returns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/runloop.h"

namespace {

using namespace Steinberg;
using Steinberg::Linux::FileDescriptor;
using Steinberg::Linux::IEventHandler;
using Steinberg::Linux::ITimerHandler;
using Steinberg::Linux::RunLoop;

// A handler made on the heap with one reference, its maker's; it goes with its last one.
// Every call is noted in a shared log by name, then runs the action it is pointed to, which
// lives outside it: after the action the call touches nothing of the handler, so that one
// let go too early shows in the action as gone, not as a crash.
template <typename Interface>
class Handler : public Interface {
 public:
  Handler(std::string name, std::vector<std::string>& log, bool* gone = nullptr)
      : name(std::move(name)), log(log), gone(gone) {}
  const std::function<void()>* action = nullptr;
  uint32 refs = 1;

  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs; }
  uint32 PLUGIN_API release() override {
    const uint32 r = --refs;
    if (r == 0) delete this;
    return r;
  }

 protected:
  virtual ~Handler() {
    if (gone) *gone = true;
  }
  void called() {
    log.push_back(name);
    if (action) (*action)();
  }

 private:
  std::string name;
  std::vector<std::string>& log;
  bool* gone;
};

class Timer : public Handler<ITimerHandler> {
 public:
  using Handler::Handler;
  void PLUGIN_API onTimer() override { called(); }
};

class Reader : public Handler<IEventHandler> {
 public:
  using Handler::Handler;
  void PLUGIN_API onFDIsSet(FileDescriptor fd) override {
    lastFd = fd;
    called();
  }
  FileDescriptor lastFd = -1;
};

// A pipe whose reading end becomes readable when a byte is written.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  int readEnd() const { return fds[0]; }
  void fill() { EXPECT_EQ(write(fds[1], "x", 1), 1); }
};

// Every timer registered so far is due once this has passed (intervals of 1 ms).
void letTimersBecomeDue() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

TEST(RunLoop, HoldsWhatIsRegisteredAndRefusesWhatCannotBe) {
  std::vector<std::string> log;
  auto* t = new Timer("t", log);
  auto* r = new Reader("r", log);
  {
    RunLoop loop;
    EXPECT_EQ(loop.registerTimer(t, 10), kResultOk);
    EXPECT_EQ(t->refs, 2u);
    EXPECT_EQ(loop.registerTimer(t, 10), kInvalidArgument) << "a timer registered twice";
    EXPECT_EQ(loop.registerTimer(nullptr, 10), kInvalidArgument);
    EXPECT_EQ(t->refs, 2u);
    EXPECT_EQ(loop.unregisterTimer(t), kResultOk);
    EXPECT_EQ(t->refs, 1u);
    EXPECT_EQ(loop.unregisterTimer(t), kInvalidArgument) << "a timer no longer registered";

    Pipe p;
    EXPECT_EQ(loop.registerEventHandler(r, -1), kInvalidArgument);
    EXPECT_EQ(loop.registerEventHandler(nullptr, p.readEnd()), kInvalidArgument);
    EXPECT_EQ(loop.registerEventHandler(r, p.readEnd()), kResultOk);
    EXPECT_EQ(loop.registerEventHandler(r, p.readEnd()), kInvalidArgument) << "a handler registered twice";
    EXPECT_EQ(r->refs, 2u);
    EXPECT_EQ(loop.eventHandlers(), std::vector<IEventHandler*>{r});
    EXPECT_EQ(loop.unregisterEventHandler(r), kResultOk);
    EXPECT_EQ(loop.unregisterEventHandler(r), kInvalidArgument);
    EXPECT_EQ(r->refs, 1u);

    // What an editor leaves registered goes with the loop.
    EXPECT_EQ(loop.registerTimer(t, 10), kResultOk);
    EXPECT_EQ(loop.registerEventHandler(r, p.readEnd()), kResultOk);
    EXPECT_EQ(loop.timerHandlers(), std::vector<ITimerHandler*>{t});
  }
  EXPECT_EQ(t->refs, 1u);
  EXPECT_EQ(r->refs, 1u);
  EXPECT_TRUE(log.empty());
  t->release();
  r->release();
}

TEST(RunLoop, AnswersAsARunLoop) {
  RunLoop loop;
  void* obj = nullptr;
  EXPECT_EQ(loop.queryInterface(Linux::IRunLoop::iid, &obj), kResultOk);
  EXPECT_EQ(obj, static_cast<Linux::IRunLoop*>(&loop));
  EXPECT_EQ(loop.queryInterface(IPlugFrame::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST(RunLoop, CallsTheHandlersOfReadableDescriptorsOnly) {
  std::vector<std::string> log;
  Pipe a, b;
  auto* ra = new Reader("a", log);
  auto* rb = new Reader("b", log);
  RunLoop loop;
  loop.registerEventHandler(ra, a.readEnd());
  loop.registerEventHandler(rb, b.readEnd());
  EXPECT_EQ(loop.run(0), 0);
  EXPECT_TRUE(log.empty());
  b.fill();
  EXPECT_EQ(loop.run(0), 1);
  EXPECT_EQ(log, std::vector<std::string>{"b"});
  EXPECT_EQ(rb->lastFd, b.readEnd());
  // Not read: still readable in the next round, and waiting is not needed for it.
  a.fill();
  EXPECT_EQ(loop.run(10000), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "b"}));
  loop.unregisterEventHandler(ra);
  loop.unregisterEventHandler(rb);
  ra->release();
  rb->release();
}

// Two due timers, or two handlers of readable descriptors, in one round, the first doing
// something through the loop to the second or to itself; the log holds the calls of the round.
struct RoundCase {
  const char* what;
  bool timers;  // else descriptor handlers
  enum Act { UnregisterSecond, UnregisterAndRegisterSecondAgain, UnregisterItself, RegisterThird } act;
  std::vector<std::string> calls;
};

void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.what; }

class RunLoopRound : public ::testing::TestWithParam<RoundCase> {};

// The three handlers of one case, all timers or all descriptor handlers.
struct Three {
  Three(const RoundCase& c, RunLoop& loop, std::vector<std::string>& log, bool* firstGone) : c(c), loop(loop) {
    const char* names[3] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
      bool* gone = i == 0 ? firstGone : nullptr;
      if (c.timers)
        timers[i] = new Timer(names[i], log, gone);
      else
        readers[i] = new Reader(names[i], log, gone);
    }
  }
  tresult reg(int i) {
    return c.timers ? loop.registerTimer(timers[i], 1) : loop.registerEventHandler(readers[i], pipes[i].readEnd());
  }
  tresult unreg(int i) { return c.timers ? loop.unregisterTimer(timers[i]) : loop.unregisterEventHandler(readers[i]); }
  uint32 refs(int i) const { return c.timers ? timers[i]->refs : readers[i]->refs; }
  void setAction(const std::function<void()>* a) { (c.timers ? timers[0]->action : readers[0]->action) = a; }
  void release(int i) { c.timers ? timers[i]->release() : readers[i]->release(); }
  void round() {
    for (auto& p : pipes) p.fill();
    letTimersBecomeDue();
    loop.run(0);
  }

  const RoundCase& c;
  RunLoop& loop;
  Timer* timers[3] = {};
  Reader* readers[3] = {};
  Pipe pipes[3];
};

TEST_P(RunLoopRound, CallsOnlyWhatIsStillRegisteredFromBefore) {
  const RoundCase& c = GetParam();
  std::vector<std::string> log;
  bool firstGone = false;
  RunLoop loop;
  Three h(c, loop, log, &firstGone);
  const std::function<void()> act = [&] {
    switch (c.act) {
      case RoundCase::UnregisterSecond:
        EXPECT_EQ(h.unreg(1), kResultOk);
        break;
      case RoundCase::UnregisterAndRegisterSecondAgain:
        EXPECT_EQ(h.unreg(1), kResultOk);
        EXPECT_EQ(h.reg(1), kResultOk);
        break;
      case RoundCase::UnregisterItself:
        EXPECT_EQ(h.unreg(0), kResultOk);
        EXPECT_FALSE(firstGone) << c.what << ": held while its call runs";
        break;
      case RoundCase::RegisterThird:
        EXPECT_EQ(h.reg(2), kResultOk);
        break;
    }
  };
  h.setAction(&act);
  ASSERT_EQ(h.reg(0), kResultOk);
  ASSERT_EQ(h.reg(1), kResultOk);
  h.release(0);  // the loop's reference is the only one left to the first handler
  h.round();
  EXPECT_EQ(log, c.calls) << c.what;
  if (c.act == RoundCase::UnregisterItself) {
    EXPECT_TRUE(firstGone) << c.what << ": let go once its call returned";
  } else {
    ASSERT_FALSE(firstGone) << c.what;
    EXPECT_EQ(h.refs(0), 1u) << c.what << ": the loop holds it no more than while it is registered";
  }
  loop.clear();
  h.release(1);
  h.release(2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunLoopRound,
    ::testing::Values(
        RoundCase{"a timer unregisters a later due one", true, RoundCase::UnregisterSecond, {"first"}},
        RoundCase{
            "a descriptor handler unregisters a later readable one", false, RoundCase::UnregisterSecond, {"first"}},
        RoundCase{"a timer unregisters a later due one and registers it again",
                  true,
                  RoundCase::UnregisterAndRegisterSecondAgain,
                  {"first"}},
        RoundCase{"a descriptor handler unregisters a later readable one and registers it again",
                  false,
                  RoundCase::UnregisterAndRegisterSecondAgain,
                  {"first"}},
        RoundCase{"a timer unregisters itself", true, RoundCase::UnregisterItself, {"first", "second"}},
        RoundCase{"a descriptor handler unregisters itself", false, RoundCase::UnregisterItself, {"first", "second"}},
        RoundCase{"a timer registers another", true, RoundCase::RegisterThird, {"first", "second"}},
        RoundCase{"a descriptor handler registers another", false, RoundCase::RegisterThird, {"first", "second"}}));

TEST(RunLoop, FiresDueTimersInTheOrderOfRegistrationAndAgainAfterTheirInterval) {
  std::vector<std::string> log;
  RunLoop loop;
  auto* slow = new Timer("slow", log);
  auto* a = new Timer("a", log);
  auto* b = new Timer("b", log);
  loop.registerTimer(slow, 60000);
  loop.registerTimer(a, 1);
  loop.registerTimer(b, 1);
  letTimersBecomeDue();
  loop.fireDueTimers();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  // run waits for the next timer to be due (however long it takes) and fires it.
  while (log.size() < 4) loop.run(60000);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a", "b"}));
  for (auto* t : {slow, a, b}) {
    loop.unregisterTimer(t);
    t->release();
  }
}

TEST(RunLoop, ADescriptorHandlerCalledBeforeTheTimersOfItsRound) {
  std::vector<std::string> log;
  Pipe p;
  RunLoop loop;
  auto* t = new Timer("timer", log);
  auto* r = new Reader("reader", log);
  loop.registerTimer(t, 1);
  loop.registerEventHandler(r, p.readEnd());
  p.fill();
  letTimersBecomeDue();
  EXPECT_EQ(loop.run(0), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"reader", "timer"}));
  loop.clear();
  t->release();
  r->release();
}

}  // namespace
