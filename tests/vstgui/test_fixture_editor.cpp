// The fixture editor, built from its description as a host would get it, rendered offscreen
// and driven with synthetic input; edits seen by a recording component handler.
#include <memory>
#include <thread>

#include "fixture.h"

namespace qx::test {
namespace {

using VSTGUI::OffscreenEditor;

template <class T>
T* findControl(VSTGUI::CFrame* frame, int tag) {
  T* found = nullptr;
  frame->forEachView([&](VSTGUI::CView* v) {
    if (auto* t = dynamic_cast<T*>(v); t && !found && t->getTag() == tag) found = t;
  });
  return found;
}

class RecordingEditor : public VSTGUI::VST3Editor {
 public:
  using VST3Editor::VST3Editor;
  int added{0};
  int removed{0};
  VSTGUI::CControl* meter{nullptr};
  void onViewAdded(VSTGUI::CFrame* f, VSTGUI::CView* v) override {
    ++added;
    if (auto* c = dynamic_cast<VSTGUI::CControl*>(v); c && c->getTag() == kMeterTag) meter = c;
    VST3Editor::onViewAdded(f, v);
  }
  void onViewRemoved(VSTGUI::CFrame* f, VSTGUI::CView* v) override {
    ++removed;
    if (v == meter) meter = nullptr;
    VST3Editor::onViewRemoved(f, v);
  }
  // Swallows every message, as some plug-in editors do: nothing may depend on the base's.
  VSTGUI::CMessageResult notify(VSTGUI::CBaseObject*, VSTGUI::IdStringPtr) override { return VSTGUI::kMessageNotified; }
};

class FixtureEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = makeFixtureFolder();
    VSTGUI::setResourceFolder(folder);
    controller = new FixtureController();
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    handler.controller = controller;
    controller->setComponentHandler(&handler);
  }
  void TearDown() override {
    ed.reset();
    if (view) view->release();
    controller->setComponentHandler(nullptr);
    controller->terminate();
    controller->release();
    VSTGUI::setResourceFolder("");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void open(IPlugView* v = nullptr) {
    view = v ? v : controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ed = std::make_unique<OffscreenEditor>(view);
    ASSERT_TRUE(ed->isOpen());
    ed->render();
  }
  VSTGUI::VST3Editor* editor() const { return dynamic_cast<VSTGUI::VST3Editor*>(view); }
  VSTGUI::CFrame* frame() const { return editor()->getFrame(); }

  std::string folder;
  FixtureController* controller{nullptr};
  RecordingHandler handler;
  IPlugView* view{nullptr};
  std::unique_ptr<OffscreenEditor> ed;
};

TEST_F(FixtureEditor, RendersEveryStockClassWhereTheLayoutPutsIt) {
  open();
  EXPECT_EQ(ed->width(), 240);
  EXPECT_EQ(ed->height(), 160);
  EXPECT_PIXEL(*ed, 2, 2, kBack);
  EXPECT_PIXEL(*ed, 239, 159, kBack);
  // Knob at 0.5 of 5 frames: frame 2; its corners and nothing outside.
  EXPECT_PIXEL(*ed, 10, 10, knobColour(2));
  EXPECT_PIXEL(*ed, 29, 29, knobColour(2));
  EXPECT_PIXEL(*ed, 30, 30, kBack);
  EXPECT_PIXEL(*ed, 9, 9, kBack);
  EXPECT_PIXEL(*ed, 55, 15, vswitchColour(0));
  EXPECT_PIXEL(*ed, 69, 39, vswitchColour(0));
  EXPECT_PIXEL(*ed, 85, 12, hswitchColour(0));
  EXPECT_PIXEL(*ed, 125, 12, onOffColour(0));
  EXPECT_PIXEL(*ed, 135, 17, onOffColour(0));
  EXPECT_PIXEL(*ed, 135, 18, kBack);
  // Nested container with a colour and no bitmap; the meter inside at its own origin.
  EXPECT_PIXEL(*ed, 150, 100, (RGB{255, 0, 255}));
  EXPECT_PIXEL(*ed, 209, 139, (RGB{255, 0, 255}));
  EXPECT_PIXEL(*ed, 155, 105, movieColour(0));
  EXPECT_PIXEL(*ed, 164, 114, movieColour(0));
  EXPECT_PIXEL(*ed, 165, 115, (RGB{255, 0, 255}));
  // The switch with an undeclared bitmap and tag draws nothing; the plain view neither.
  EXPECT_PIXEL(*ed, 105, 65, kBack);
  EXPECT_PIXEL(*ed, 205, 15, kBack);

  // Value label text in paramcolor inside the label, the kept text in the other.
  auto hasTextPixel = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const auto px = ed->pixel(x, y);
        if (((px >> 16) & 0xFF) < 120 && (px & 0xFF) > 200 && ((px >> 8) & 0xFF) > 120) return true;
      }
    return false;
  };
  EXPECT_TRUE(hasTextPixel(10, 34, 70, 48));
  EXPECT_TRUE(hasTextPixel(10, 60, 90, 74));
  EXPECT_FALSE(hasTextPixel(10, 80, 90, 100));

  EXPECT_TRUE(ed->savePNG(std::string(QX_TEST_OUTPUT_DIR) + "/fixture_editor.png"));
}

TEST_F(FixtureEditor, SizeComesFromTheTemplateBeforeOpening) {
  view = controller->createView(ViewType::kEditor);
  ViewRect r;
  ASSERT_EQ(view->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 240);
  EXPECT_EQ(r.getHeight(), 160);
  // Two createView calls give two editors.
  IPlugView* second = controller->createView(ViewType::kEditor);
  EXPECT_NE(second, view);
  second->release();
  EXPECT_EQ(controller->createView("other"), nullptr);
}

TEST_F(FixtureEditor, KnobDragReportsBeginPerformEndWithTheHeldValue) {
  open();
  ed->drag(20, 20, 20, -20, 4);  // 40 px up: +0.2
  ASSERT_GE(handler.edits.size(), 3u);
  EXPECT_EQ(handler.edits.front().kind, 'b');
  EXPECT_EQ(handler.edits.back().kind, 'e');
  for (auto& e : handler.edits) {
    EXPECT_EQ(e.id, kGain);
    if (e.kind == 'p') {
      EXPECT_EQ(e.value, e.held);
    }
  }
  EXPECT_NEAR(controller->getParamNormalized(kGain), 0.7, 1e-6);
  ed->render();
  EXPECT_PIXEL(*ed, 15, 15, knobColour(3));  // round(0.7 * 4) = 3
  auto* label = findControl<VSTGUI::CTextLabel>(frame(), kGain);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getText().getString(), "G 0.70");
}

TEST_F(FixtureEditor, WheelAndKeysStepTheKnobAsOneEdit) {
  open();
  EXPECT_TRUE(ed->wheel(20, 20, 1.f));
  EXPECT_EQ(handler.kinds(), "bpe");
  EXPECT_NEAR(controller->getParamNormalized(kGain), 0.6, 1e-6);
  handler.edits.clear();
  // A click gives the knob the focus; arrow keys step it, Return is not its key.
  ed->mouseDown(20, 20);
  ed->mouseUp(20, 20);
  handler.edits.clear();
  EXPECT_EQ(ed->keyDown(VSTGUI::VKEY_DOWN), 1);
  EXPECT_EQ(handler.kinds(), "bpe");
  EXPECT_NEAR(controller->getParamNormalized(kGain), 0.5, 1e-6);
  EXPECT_EQ(ed->keyDown(VSTGUI::VKEY_RETURN), -1);
}

TEST_F(FixtureEditor, HostKeysAndWheelReachTheEditorThroughItsPlugView) {
  open();
  EXPECT_EQ(view->onKeyDown(0, VSTGUI::VKEY_UP, 0), kResultFalse);  // no focus yet
  ed->mouseDown(125, 12);                                           // the on/off button takes the focus
  EXPECT_EQ(controller->getParamNormalized(kBypass), 1.0);
  handler.edits.clear();
  EXPECT_EQ(view->onKeyDown(0, VSTGUI::VKEY_RETURN, 1 /* shift */), kResultFalse);
  EXPECT_EQ(view->onKeyDown(0, VSTGUI::VKEY_RETURN, 0), kResultTrue);
  EXPECT_EQ(controller->getParamNormalized(kBypass), 0.0);
  EXPECT_EQ(handler.kinds(), "bpe");
  // The host's wheel has no position: it goes where the mouse was last.
  ed->mouseMoved(20, 20);
  handler.edits.clear();
  EXPECT_EQ(view->onWheel(-1.f), kResultTrue);
  EXPECT_NEAR(controller->getParamNormalized(kGain), 0.4, 1e-6);
  EXPECT_EQ(handler.kinds(), "bpe");
}

TEST_F(FixtureEditor, RightClickIsNotHandledAndStartsNoEdit) {
  open();
  EXPECT_EQ(ed->mouseDown(20, 20, OffscreenEditor::kRight), VSTGUI::kMouseEventNotHandled);
  ed->mouseUp(20, 20, OffscreenEditor::kRight);
  EXPECT_TRUE(handler.edits.empty());
}

TEST_F(FixtureEditor, PressInsideReleaseOutsideStillEndsTheEdit) {
  open();
  EXPECT_EQ(ed->mouseDown(20, 20), VSTGUI::kMouseEventHandled);
  ed->mouseMoved(200, 150);
  ed->mouseUp(230, 150);
  ASSERT_FALSE(handler.edits.empty());
  EXPECT_EQ(handler.edits.front().kind, 'b');
  EXPECT_EQ(handler.edits.back().kind, 'e');
}

TEST_F(FixtureEditor, EscapeOrClosingDuringADragCancelsAndEndsTheEdit) {
  open();
  ed->mouseDown(20, 20);
  ed->mouseMoved(20, 0);  // +0.1
  EXPECT_NEAR(controller->getParamNormalized(kGain), 0.6, 1e-6);
  EXPECT_EQ(ed->keyDown(VSTGUI::VKEY_ESCAPE), 1);
  EXPECT_NEAR(controller->getParamNormalized(kGain), 0.5, 1e-6);  // back where it began
  EXPECT_EQ(handler.edits.back().kind, 'e');
  ed->mouseUp(20, 0);  // nothing left to end
  EXPECT_EQ(handler.kinds(), "bppe");
  handler.edits.clear();
  ed->mouseDown(20, 20);
  ed->mouseMoved(20, 10);
  ed.reset();  // the editor closes mid-drag
  EXPECT_EQ(handler.kinds(), "bppe");
}

TEST_F(FixtureEditor, SwitchesSelectTheZoneUnderTheMouse) {
  open();
  ed->mouseDown(55, 35);  // bottom third of the vertical switch
  ed->mouseUp(55, 35);
  EXPECT_EQ(handler.kinds(), "bpe");
  EXPECT_EQ(controller->getParamNormalized(kMode), 1.0);
  ed->render();
  EXPECT_PIXEL(*ed, 55, 15, vswitchColour(2));
  handler.edits.clear();
  // Drag up into the middle third.
  ed->drag(55, 35, 55, 25, 2);
  EXPECT_EQ(controller->getParamNormalized(kMode), 0.5);
  ed->render();
  EXPECT_PIXEL(*ed, 55, 15, vswitchColour(1));
}

TEST_F(FixtureEditor, PerformEditCarriesTheValueTheControllerHolds) {
  open();
  ed->mouseDown(105, 12);  // right third of the horizontal switch asks for 1.0
  ed->mouseUp(105, 12);
  ASSERT_EQ(handler.kinds(), "bpe");
  EXPECT_EQ(handler.edits[1].value, 0.5);  // the controller keeps 0.5
  ed->render();
  EXPECT_PIXEL(*ed, 85, 12, hswitchColour(1));  // and the switch follows it
}

TEST_F(FixtureEditor, OnOffButtonTogglesBetweenItsFrames) {
  open();
  ed->mouseDown(125, 12);
  ed->mouseUp(125, 12);
  EXPECT_EQ(handler.kinds(), "bpe");
  EXPECT_EQ(controller->getParamNormalized(kBypass), 1.0);
  ed->render();
  EXPECT_PIXEL(*ed, 125, 12, onOffColour(1));
}

TEST_F(FixtureEditor, ControlsAndLabelsFollowParameterChangesInTheController) {
  open();
  const int before = controller->textRequests;
  // A host change, a change straight on the parameter (as a state load does) and an output change.
  controller->setParamNormalized(kGain, 0.25);
  controller->getParameterObject(kBypass)->setNormalized(1.0);
  controller->setParamNormalized(kMode, 0.5);
  EXPECT_GT(controller->textRequests, before);
  ed->render(false);  // only the dirty areas
  EXPECT_PIXEL(*ed, 15, 15, knobColour(1));
  EXPECT_PIXEL(*ed, 125, 12, onOffColour(1));
  EXPECT_PIXEL(*ed, 55, 15, vswitchColour(1));
  EXPECT_EQ(findControl<VSTGUI::CTextLabel>(frame(), kGain)->getText().getString(), "G 0.25");
  EXPECT_TRUE(handler.edits.empty());  // following is not editing
}

TEST_F(FixtureEditor, ChangesFromAnotherThreadWaitForTheEditorsThread) {
  open();
  auto* knob = findControl<VSTGUI::CAnimKnob>(frame(), kGain);
  std::thread other([this] { controller->setParamNormalized(kGain, 0.25); });
  other.join();
  EXPECT_EQ(knob->getValue(), 0.5f);  // not touched from the other thread
  ed->render(false);                  // the next idle applies it
  EXPECT_EQ(knob->getValue(), 0.25f);
  EXPECT_PIXEL(*ed, 15, 15, knobColour(1));
  EXPECT_EQ(findControl<VSTGUI::CTextLabel>(frame(), kGain)->getText().getString(), "G 0.25");
}

TEST_F(FixtureEditor, LabelTextsAreRequestedOnOpenOnlyForParameters) {
  open();
  EXPECT_NE(std::find(controller->textRequestIds.begin(), controller->textRequestIds.end(), kGain),
            controller->textRequestIds.end());
  for (auto id : controller->textRequestIds) EXPECT_EQ(id, kGain);
  auto* label = findControl<VSTGUI::CTextLabel>(frame(), kGain);
  EXPECT_EQ(label->getText().getString(), "G 0.50");
  auto* kept = findControl<VSTGUI::CTextLabel>(frame(), kTimeTag);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->getText().getString(), "keep");
  kept->setText("1.5 s");
  controller->setParamNormalized(kGain, 0.9);
  controller->setParamNormalized(kMode, 1.0);
  EXPECT_EQ(kept->getText().getString(), "1.5 s");
}

TEST_F(FixtureEditor, AControlThatChangesItsTagFollowsTheNewParameter) {
  open();
  auto* knob = findControl<VSTGUI::CAnimKnob>(frame(), kGain);
  ASSERT_NE(knob, nullptr);
  knob->setTag(kMode);
  EXPECT_EQ(knob->getValue(), 0.f);  // the mode parameter's value
  controller->setParamNormalized(kGain, 1.0);
  EXPECT_EQ(knob->getValue(), 0.f);
  controller->setParamNormalized(kMode, 0.5);
  EXPECT_EQ(knob->getValue(), 0.5f);
}

TEST_F(FixtureEditor, ValuesChangedWhileClosedShowWhenOpened) {
  controller->setParamNormalized(kGain, 1.0);
  open();
  EXPECT_PIXEL(*ed, 15, 15, knobColour(4));
  EXPECT_EQ(findControl<VSTGUI::CTextLabel>(frame(), kGain)->getText().getString(), "G 1.00");
}

TEST_F(FixtureEditor, ObserversSeeEveryViewAddedAndRemovedBeforeTheEditorGoes) {
  auto* rec = new RecordingEditor(controller, "MyEditor", "plug.uidesc");
  open(rec);
  EXPECT_EQ(rec->added, 11);  // template, 8 views, the inner container and its meter
  ASSERT_NE(rec->meter, nullptr);
  // Plug-in code drives a meter: value above the range shows the last frame; only it repaints.
  rec->meter->setValue(1.7f);
  rec->meter->setDirty(true);
  double l, t, r, b;
  ASSERT_TRUE(ed->dirtyBounds(l, t, r, b));
  EXPECT_EQ(l, 155);
  EXPECT_EQ(t, 105);
  EXPECT_EQ(r, 165);
  EXPECT_EQ(b, 115);
  ed->render(false);
  EXPECT_PIXEL(*ed, 160, 110, movieColour(3));
  EXPECT_FALSE(ed->dirtyBounds(l, t, r, b));
  ed.reset();  // closes
  EXPECT_EQ(rec->removed, rec->added);
  EXPECT_EQ(rec->meter, nullptr);
  EXPECT_EQ(controller->destroyed, 0);
  view->release();
  view = nullptr;
  EXPECT_EQ(controller->destroyed, 1);
}

// Stands in for the window layer: counts repaint requests.
struct FakeWindow : VSTGUI::IPlatformFrame {
  static inline int made = 0;
  static inline int invalidations = 0;
  static inline void* parent = nullptr;
  void invalidate() override { ++invalidations; }
  static VSTGUI::IPlatformFrame* make(VSTGUI::CFrame*, void* p, IPlugFrame*) {
    ++made;
    parent = p;
    return new FakeWindow();
  }
};

TEST_F(FixtureEditor, HostsAttachThroughTheInstalledWindowLayer) {
  view = controller->createView(ViewType::kEditor);
  // Without a window layer no platform type is offered (the X11 layer installs itself).
  VSTGUI::setPlatformFrameFactory(nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultFalse);
  int parentWindow = 0;
  EXPECT_EQ(view->attached(&parentWindow, kPlatformTypeX11EmbedWindowID), kResultFalse);
  VSTGUI::setPlatformFrameFactory(&FakeWindow::make);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  ASSERT_EQ(view->attached(&parentWindow, kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(FakeWindow::made, 1);
  EXPECT_EQ(FakeWindow::parent, &parentWindow);
  ASSERT_NE(frame(), nullptr);
  EXPECT_EQ(FakeWindow::invalidations, 1);  // the first paint
  VSTGUI::COffscreenContext* ctx = VSTGUI::COffscreenContext::create(240, 160);
  frame()->paint(ctx);
  ctx->forget();
  EXPECT_FALSE(frame()->hasDirtyRegion());
  // A parameter change marks the knob dirty and asks the window for a repaint.
  const int before = FakeWindow::invalidations;
  controller->setParamNormalized(kGain, 0.9);
  EXPECT_GT(FakeWindow::invalidations, before);
  EXPECT_TRUE(frame()->hasDirtyRegion());
  EXPECT_EQ(view->removed(), kResultTrue);
  EXPECT_EQ(frame(), nullptr);
  VSTGUI::setPlatformFrameFactory(nullptr);
}

TEST_F(FixtureEditor, AnEditorWithoutItsDescriptionDoesNotOpen) {
  view = new VSTGUI::VST3Editor(controller, "MyEditor", "missing.uidesc");
  OffscreenEditor missing(view);
  EXPECT_FALSE(missing.isOpen());
  IPlugView* other = new VSTGUI::VST3Editor(controller, "NoTemplate", "plug.uidesc");
  {
    OffscreenEditor noTemplate(other);
    EXPECT_FALSE(noTemplate.isOpen());
  }
  other->release();
}

}  // namespace
}  // namespace qx::test
