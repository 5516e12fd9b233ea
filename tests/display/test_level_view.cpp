// The level view base, the level display's editor and controller shape, with a view of
// their own: the timer takes the feed before it applies the redraw rule, the click
// cycles, scroll counting and row helpers; the editor hands the controller's feed to the
// view at the level tag and takes it back when the view goes; the controller's notify
// and its route to the open editor's view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/display/level_editor.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"
#include "vstgui/uidescription/iviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using VSTGUI::CRect;

// Records what reaches it; scrolls by counting input pushes.
class TestLevelView : public qx::LevelView {
 public:
  TestLevelView(const CRect& size, std::int32_t divisor, ClickCycle cycle = kClickCycle1240)
      : LevelView(size, nullptr, -1, nullptr, divisor, cycle) {}
  void pushInputLevel(float v) override {
    pushes.push_back("in " + std::to_string(v));
    if (countScroll()) ++scrolls;
    markDirty();
  }
  void pushOutputLevel(float v) override {
    pushes.push_back("out " + std::to_string(v));
    markDirty();
  }
  void pushGainLevel(float v) override { pushes.push_back("gain " + std::to_string(v)); }
  void draw(VSTGUI::CDrawContext* context) override {
    drawBackgroundBitmap(context);
    CView::setDirty(false);
  }
  void touch() { markDirty(); }
  std::vector<std::string> pushes;
  int scrolls = 0;
};

class TestLevelViewCreator : public VSTGUI::ViewCreatorAdapter {
 public:
  TestLevelViewCreator() { VSTGUI::UIViewFactory::registerViewCreator(*this); }
  VSTGUI::IdStringPtr getViewName() const override { return "TestLevelView"; }
  VSTGUI::IdStringPtr getBaseViewName() const override { return "CControl"; }
  VSTGUI::CView* create(const VSTGUI::UIAttributes&, const VSTGUI::IUIDescription*) const override {
    return new TestLevelView(CRect(0, 0, 0, 0), 4);
  }
};
const TestLevelViewCreator creator;

struct LooseView {
  TestLevelView* view;
  explicit LooseView(std::int32_t divisor = 4, qx::LevelView::ClickCycle cycle = qx::LevelView::kClickCycle1240)
      : view(new TestLevelView(CRect(18, 18, 117, 117), divisor, cycle)) {}
  ~LooseView() { view->forget(); }
};

void put(qx::TraceFeed& feed, std::initializer_list<qx::TraceSlotValues> slots) {
  qx::TraceFeed::Writer writer(feed);
  for (const auto& s : slots) writer.put(s);
}

TEST(LevelView, TimerTakesTheFeedThenAppliesTheRedrawRule) {
  qx::TraceFeed feed;  // outlives the view, as the controller's outlives its editors
  LooseView v;
  ASSERT_NE(v.view->getTimer(), nullptr);
  EXPECT_TRUE(v.view->getTimer()->isRunning());
  EXPECT_EQ(v.view->getTimer()->getFireTime(), 50u);
  v.view->setFeed(&feed);
  EXPECT_TRUE(feed.isOpen());
  put(feed, {{{0.25f, 0.5f, 1.0f}}, {{0.125f, 0.0f, 0.75f}}});
  v.view->setDirty(false);
  // Nothing before the timer's 50 ms.
  VSTGUI::advanceTimers(49);
  EXPECT_TRUE(v.view->pushes.empty());
  // The tick pushes the slots in order, and the pushes' dirty flag makes the same tick
  // ask for the redraw.
  VSTGUI::advanceTimers(1);
  EXPECT_EQ(v.view->pushes, (std::vector<std::string>{"in 0.250000", "out 0.500000", "gain 1.000000", "in 0.125000",
                                                      "out 0.000000", "gain 0.750000"}));
  EXPECT_TRUE(v.view->isDirty());
  EXPECT_EQ(v.view->isDataDirty(), 0);
  // A tick with nothing new asks for nothing.
  v.view->setDirty(false);
  EXPECT_EQ(v.view->notify(nullptr, VSTGUI::CVSTGUITimer::kMsgTimer), VSTGUI::kMessageNotified);
  EXPECT_FALSE(v.view->isDirty());
  v.view->touch();
  EXPECT_EQ(v.view->notify(nullptr, VSTGUI::CVSTGUITimer::kMsgTimer), VSTGUI::kMessageNotified);
  EXPECT_TRUE(v.view->isDirty());
  // Other messages are not the view's: no feed taken, no redraw.
  v.view->setDirty(false);
  v.view->pushes.clear();
  put(feed, {{{1, 1, 1}}});
  EXPECT_EQ(v.view->notify(nullptr, "something else"), VSTGUI::kMessageUnknown);
  EXPECT_TRUE(v.view->pushes.empty());
  EXPECT_FALSE(v.view->isDirty());
  EXPECT_EQ(v.view->newCopy(), nullptr);
}

TEST(LevelView, AViewThatGoesClosesItsFeed) {
  qx::TraceFeed feed;
  {
    LooseView v;
    v.view->setFeed(&feed);
    EXPECT_TRUE(feed.isReader(v.view));
  }
  EXPECT_FALSE(feed.isOpen());
  put(feed, {{{1, 1, 1}}});
  EXPECT_EQ(feed.waiting(), 0u);
}

TEST(LevelView, ClicksCycleTheScrollDivisor) {
  struct Case {
    const char* what;
    qx::LevelView::ClickCycle cycle;
    std::int32_t initial;
    std::vector<std::int32_t> divisors;
  };
  const Case cases[] = {
      {"1, 2, 4, 0", qx::LevelView::kClickCycle1240, 4, {1, 2, 4, 0, 1, 2}},
      {"1, 2, 0", qx::LevelView::kClickCycle120, 4, {1, 2, 0, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    LooseView v(c.initial, c.cycle);
    EXPECT_EQ(v.view->getScrollDivisor(), c.initial);
    std::vector<std::int32_t> got;
    VSTGUI::CPoint where(30, 40);
    for (std::size_t k = 0; k < c.divisors.size(); ++k) {
      EXPECT_EQ(v.view->onMouseDown(where, VSTGUI::CButtonState(k % 2 ? VSTGUI::kRButton : VSTGUI::kLButton)),
                VSTGUI::kMouseEventHandled);
      EXPECT_EQ(v.view->onMouseUp(where, VSTGUI::CButtonState(VSTGUI::kLButton)), VSTGUI::kMouseEventHandled);
      EXPECT_EQ(v.view->getClickMode(), v.view->getScrollDivisor());
      got.push_back(v.view->getScrollDivisor());
    }
    EXPECT_EQ(got, c.divisors) << c.what;
  }
}

// The view scrolls on the push that makes the counter exceed the divisor: every
// (divisor + 1)th push.
TEST(LevelView, ScrollCountingFollowsTheDivisor) {
  for (std::int32_t divisor : {0, 1, 2, 4}) {
    LooseView v(divisor);
    for (int k = 1; k <= 12; ++k) {
      v.view->pushInputLevel(0.5f);
      EXPECT_EQ(v.view->scrolls, k / (divisor + 1)) << divisor << " push " << k;
    }
  }
}

TEST(LevelView, RowsColumnsAndTruncation) {
  using qx::LevelView;
  struct Row {
    float v;
    std::int32_t row;
  };
  for (const Row& r : {Row{1.0f, 0}, Row{0.0f, 98}, Row{0.5f, 49}, Row{1.2f, -19}, Row{-0.5f, 147},
                       Row{std::nanf(""), 98}, Row{1e30f, 98 - 1000000}, Row{-1e30f, 98 + 1000000}})
    EXPECT_EQ(LevelView::column(r.v), r.row) << r.v;
  EXPECT_EQ(LevelView::truncated(-2.7), -2);
  EXPECT_EQ(LevelView::truncated(2.7), 2);
  EXPECT_EQ(LevelView::truncated(INFINITY), 1000000);
  LevelView::Columns c{};
  for (int i = 0; i < LevelView::kColumns; ++i) c[i] = i;
  LevelView::shiftColumns(c);
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[97], 98);
  EXPECT_EQ(c[98], 99);
  EXPECT_EQ(c[99], 99);
}

// ---- editor and controller ------------------------------------------------------------

constexpr qx::TraceLayout kTestTraces{2108, 44, 1076, -1};  // the saturator's row

// The level view and a meter.
using TestEditor = qx::DiagramEditor<TestLevelView, 304>;

class TestController : public qx::LevelDisplayController<TestEditor, kTestTraces> {
 public:
  int viewsVisited() {
    int n = 0;
    forEachLevelView<TestLevelView>([&](TestLevelView&) { ++n; });
    return n;
  }
};

// A "Process Data" message whose record holds `slots` finished slots of input i/8 and
// output i/16.
IMessage* process_data(std::int32_t slots) {
  std::vector<unsigned char> record(kTestTraces.recordSize, 0);
  for (std::int32_t i = 0; i < slots; ++i) {
    const float in = static_cast<float>(i) / 8.0f, out = static_cast<float>(i) / 16.0f;
    std::memcpy(record.data() + kTestTraces.inTrace + 4 * i, &in, 4);
    std::memcpy(record.data() + kTestTraces.outTrace + 4 * i, &out, 4);
  }
  std::memcpy(record.data() + kTestTraces.inTrace + 1024, &slots, 4);
  qx::CoreMessage* m = qx::CoreMessage::create(kTestTraces.recordSize);
  m->setMessageID("Process Data");
  m->setBinary("Core", record.data(), kTestTraces.recordSize);
  return m;
}

class LevelEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    VSTGUI::setResourceFolder(QX_DISPLAY_FIXTURE_DIR);
    controller = new TestController;
    ASSERT_EQ(controller->initialize(&host), kResultOk);
  }
  void TearDown() override {
    controller->terminate();
    controller->release();
    VSTGUI::setResourceFolder("");
  }
  HostApplication host;
  TestController* controller = nullptr;
};

TEST_F(LevelEditor, TheLevelViewHasTheFeedWhileItExists) {
  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  TestEditor* editor = controller->getEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->getTraceFeed(), &controller->traceFeed());
  EXPECT_EQ(editor->levelView(), nullptr);
  EXPECT_FALSE(controller->traceFeed().isOpen());
  auto off = std::make_unique<VSTGUI::OffscreenEditor>(view);
  ASSERT_TRUE(off->isOpen());
  auto* level = editor->levelViewAs<TestLevelView>();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(editor->diagramView(), level);
  EXPECT_EQ(level->getViewSize(), CRect(18, 18, 117, 117));
  EXPECT_EQ(level->getFeed(), &controller->traceFeed());
  EXPECT_TRUE(controller->traceFeed().isReader(level));
  EXPECT_NE(dynamic_cast<VSTGUI::CTextLabel*>(editor->displayView(304)), nullptr);
  EXPECT_EQ(editor->displayTagCount(), 2u);
  EXPECT_EQ(controller->viewsVisited(), 1);

  // "Process Data" goes through the feed and reaches the view on its timer.
  IMessage* m = process_data(3);
  EXPECT_EQ(controller->notify(m), kResultOk);
  EXPECT_TRUE(level->pushes.empty());
  off->advanceTime(50);
  EXPECT_EQ(level->pushes,
            (std::vector<std::string>{"in 0.000000", "out 0.000000", "gain 0.000000", "in 0.125000", "out 0.062500",
                                      "gain 0.000000", "in 0.250000", "out 0.125000", "gain 0.000000"}));

  // Closing takes the feed back before the editor is gone; later slots are dropped.
  off.reset();
  EXPECT_FALSE(controller->traceFeed().isOpen());
  EXPECT_EQ(editor->levelView(), nullptr);
  EXPECT_EQ(editor->diagramView(), nullptr);
  EXPECT_EQ(controller->viewsVisited(), 0);
  view->release();
  EXPECT_EQ(controller->getEditor(), nullptr);
  EXPECT_EQ(controller->notify(m), kResultOk);
  EXPECT_EQ(controller->traceFeed().waiting(), 0u);
  m->release();
}

// Two editors of one instance: each level view has the feed until its editor closes, and
// the controller reaches both; closing either one first leaves the other fully served.
TEST_F(LevelEditor, TwoEditorsEachTakeTheFeedUntilTheyClose) {
  for (int closedFirst : {0, 1}) {
    IPlugView* views[2] = {controller->createView("editor"), controller->createView("editor")};
    std::unique_ptr<VSTGUI::OffscreenEditor> screens[2];
    TestLevelView* level[2] = {};
    for (int i = 0; i < 2; ++i) {
      ASSERT_NE(views[i], nullptr);
      screens[i] = std::make_unique<VSTGUI::OffscreenEditor>(views[i]);
      ASSERT_TRUE(screens[i]->isOpen());
      level[i] = dynamic_cast<TestEditor*>(views[i])->levelViewAs<TestLevelView>();
      ASSERT_NE(level[i], nullptr);
      EXPECT_TRUE(controller->traceFeed().isReader(level[i]));
    }
    EXPECT_EQ(controller->viewsVisited(), 2);
    IMessage* m = process_data(2);
    EXPECT_EQ(controller->notify(m), kResultOk);
    screens[0]->advanceTime(50);  // one clock: both views' timers tick
    for (int i = 0; i < 2; ++i) EXPECT_EQ(level[i]->pushes.size(), 6u) << i;

    screens[closedFirst].reset();
    views[closedFirst]->release();
    const int open = 1 - closedFirst;
    EXPECT_TRUE(controller->traceFeed().isOpen());
    EXPECT_TRUE(controller->traceFeed().isReader(level[open]));
    EXPECT_EQ(controller->viewsVisited(), 1);
    level[open]->pushes.clear();
    EXPECT_EQ(controller->notify(m), kResultOk);
    screens[open]->advanceTime(50);
    EXPECT_EQ(level[open]->pushes.size(), 6u) << "closed first: " << closedFirst;

    screens[open].reset();
    views[open]->release();
    EXPECT_FALSE(controller->traceFeed().isOpen());
    EXPECT_EQ(controller->viewsVisited(), 0);
    m->release();
  }
}

TEST_F(LevelEditor, NotifyAnswersTheChannelsMessagesAndPassesOthersOn) {
  EXPECT_EQ(controller->notify(nullptr), kResultFalse);
  qx::CoreMessage* m = qx::CoreMessage::create(16);
  m->setMessageID("setActive");
  m->setFloat("State", 1.0);
  EXPECT_EQ(controller->notify(m), kResultOk);
  // "Process Data" without an editor is accepted and dropped.
  m->setMessageID("Process Data");
  EXPECT_EQ(controller->notify(m), kResultOk);
  // Another id goes to the SDK, which knows none but text messages.
  m->setMessageID("Something");
  EXPECT_EQ(controller->notify(m), controller->EditControllerEx1::notify(m));
  m->release();
}

}  // namespace
