// QXDrums as hosts see it: the program list and pitch names through the test host's
// loader, the editor rendered offscreen (with the velocity meter route and the switches
// following the controller), and MIDI notes through the VST2 entry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst2/aeffect.h"
#include "plugins/drums/drum_controller.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "tests/support/parameters.h"
#include "tests/support/view_canvas.h"
#include "tools/testhost/module.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Build-supplied bundle root. The editor's resource folder and the VST2 shared object under
// Contents/x86_64-linux are both derived from it.
const std::string kBundle = QX_DRUMS_BUNDLE;

using qx::test::pixels_of;
using qx::test::utf8;

// Loads the bundle through the test host's module loader, as a host would, and asks the instance's
// controller for IUnitInfo. Each query below pins one answer of that interface, including answers
// for indices that do not exist.
TEST(DrumBundle, ProgramListAndPitchNamesAsTheTestHostReadsThem) {
  std::string err;
  auto module = qx::testhost::Module::load(kBundle, err);
  ASSERT_TRUE(module) << err;
  const qx::testhost::ClassRecord* cls = nullptr;
  // The loop keeps overwriting cls, so when several classes are audio modules the last one wins.
  // If none is found, cls stays null and the next assertion stops the test.
  for (auto& c : module->classes())
    if (c.isAudioModule()) cls = &c;
  ASSERT_NE(cls, nullptr);
  auto inst = qx::testhost::Instance::create(*module, *cls, err);
  ASSERT_TRUE(inst) << err;
  // FUnknownPtr queries the controller for IUnitInfo and stays null when the interface is missing,
  // which the assertion turns into a failure.
  FUnknownPtr<IUnitInfo> units(inst->controller());
  ASSERT_TRUE(units);

  // A single root unit: id 0, no parent, tied to program list 0, which is also the only list.
  ASSERT_EQ(units->getUnitCount(), 1);
  UnitInfo unit{};
  ASSERT_EQ(units->getUnitInfo(0, unit), kResultTrue);
  EXPECT_EQ(unit.id, 0);
  EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
  EXPECT_EQ(unit.programListId, 0);
  EXPECT_EQ(utf8(unit.name), "Root");

  ASSERT_EQ(units->getProgramListCount(), 1);
  ProgramListInfo list{};
  ASSERT_EQ(units->getProgramListInfo(0, list), kResultTrue);
  EXPECT_EQ(list.id, 0);
  // Only program index 0 exists, so asking for index 1 a few lines down must fail rather than
  // return a name.
  EXPECT_EQ(list.programCount, 1);
  EXPECT_EQ(utf8(list.name), "ProgramList");
  String128 name{};
  ASSERT_EQ(units->getProgramName(0, 0, name), kResultTrue);
  EXPECT_EQ(utf8(name), "Init 1");
  EXPECT_EQ(units->getProgramName(0, 1, name), kResultFalse);
  EXPECT_EQ(units->hasProgramPitchNames(0, 0), kResultTrue);

  struct Pitch {
    int16 pitch;
    const char* name;
  };
  // Three known pitches are checked by name. 38 is the note the VST2 test at the end plays as the
  // snare.
  for (const Pitch p : {Pitch{38, "Snare"}, Pitch{42, "Closed Hi-Hat"}, Pitch{45, "Low Tom"}}) {
    String128 n{};
    ASSERT_EQ(units->getProgramPitchName(0, 0, p.pitch, n), kResultTrue) << p.pitch;
    EXPECT_EQ(utf8(n), p.name);
  }
  int named = 0;
  // Scans every MIDI note from 0 to 127 and counts the named ones, so a name added for any other
  // pitch breaks the count.
  for (int16 pitch = 0; pitch < 128; ++pitch) {
    String128 n{};
    if (units->getProgramPitchName(0, 0, pitch, n) == kResultTrue) ++named;
  }
  EXPECT_EQ(named, 3) << "pitch 40 and every other note have no name";
  String128 n{};
  // List id 1 does not exist, so the pitch query must refuse it even for a named pitch.
  EXPECT_EQ(units->getProgramPitchName(1, 0, 38, n), kResultFalse);

  // Starts at -7 so the check after the input-bus query proves the call wrote 0 instead of leaving
  // the value alone. Output bus 3 has no unit.
  UnitID id = -7;
  EXPECT_EQ(units->getUnitByBus(kAudio, kOutput, 3, 0, id), kResultFalse);
  EXPECT_EQ(units->getUnitByBus(kAudio, kInput, 0, 0, id), kResultOk);
  EXPECT_EQ(id, 0);
}

// ---- Editor ------------------------------------------------------------------------------

struct Editor : ::testing::Test {
  // Reference-counted controller. TearDown calls terminate() on it, and the IPtr releases it when
  // the fixture is destroyed.
  IPtr<QXDrums::PlugController> controller;
  // Raw view pointer held by the fixture. A test that takes the view over sets this to null so
  // TearDown does not release it a second time.
  IPlugView* view = nullptr;

  void SetUp() override {
    // Points VSTGUI at the bundle's resources before any view is created. TearDown clears the
    // folder again so later tests do not inherit it.
    VSTGUI::setResourceFolder(kBundle + "/Contents/Resources");
    // createInstance returns an FUnknown, which is cast first to IEditController and then down to
    // the concrete controller. owned() adopts the returned reference without adding one.
    controller = owned(static_cast<QXDrums::PlugController*>(
        static_cast<IEditController*>(QXDrums::PlugController::createInstance(nullptr))));
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
  }
  // Releases the view before terminating the controller that created it.
  void TearDown() override {
    if (view) view->release();
    controller->terminate();
    VSTGUI::setResourceFolder("");
  }
  // Returns null when the view is not the extended editor class; the first test asserts this
  // before using it.
  QXDrums::VST3EditorEx* editor() const { return dynamic_cast<QXDrums::VST3EditorEx*>(view); }
};

// The reported size must match both before and after the view is opened. The inner block's end
// closes the editor, so the checks after it see the closed state.
TEST_F(Editor, OpensAtTheBackgroundSizeWithItsSwitchesAndMeter) {
  ViewRect r{};
  ASSERT_EQ(view->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 473);
  EXPECT_EQ(r.getHeight(), 241);
  {
    // Opens the view offscreen for the length of this block; pixels_of reads from its rendered
    // image.
    VSTGUI::OffscreenEditor ed(view);
    ASSERT_TRUE(ed.isOpen());
    EXPECT_EQ(ed.width(), 473);
    EXPECT_EQ(ed.height(), 241);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->controller, controller.get());
    ASSERT_NE(editor()->meterView(), nullptr);
    EXPECT_EQ(editor()->spareView(), nullptr);

    // Rock (the kit row), and one name further down each group's menu.
    controller->setParamNormalized(101, 0.25);
    // Two regions are captured here: the kit row with parameter 101 at 0.25, and the kick menu
    // before 102 is touched. Each is compared again after its own parameter moves.
    const auto kitRock = pixels_of(ed, 20, 25, 430, 17);
    const auto kickFirst = pixels_of(ed, 20, 60, 60, 136);
    controller->setParamNormalized(101, 0.5);
    controller->setParamNormalized(102, 0.25);
    EXPECT_NE(pixels_of(ed, 20, 25, 430, 17), kitRock) << "the kit row follows the controller";
    EXPECT_NE(pixels_of(ed, 20, 60, 60, 136), kickFirst) << "the kick menu follows the controller";

    // The velocity meter: the processor's 201 reaches the view.
    controller->setParamNormalized(201, 0.0);
    // The meter's region at value 0. It must look different once 201 reaches 1.0.
    const auto low = pixels_of(ed, 289, 60, 4, 25);
    EXPECT_EQ(controller->setParamNormalized(201, 1.0), kResultOk);
    // The value 1.0 must arrive in the meter view unchanged.
    EXPECT_FLOAT_EQ(editor()->meterView()->getValue(), 1.f);
    EXPECT_NE(pixels_of(ed, 289, 60, 4, 25), low);

    // A picture to look at: kit Brush, a few choices away from the first, a loud note.
    controller->setParamNormalized(101, 0.5);
    // 101 is at 0.5, the Brush kit per the note above. 103 and 106 move two more group menus, and
    // 201 at 0.8 lights the meter for the saved picture.
    controller->setParamNormalized(103, 1.0);
    controller->setParamNormalized(106, 0.4);
    controller->setParamNormalized(201, 0.8);
    // Renders before saving so the PNG shows the values just set. The file path comes from the
    // build.
    ed.render();
    EXPECT_TRUE(ed.savePNG(QX_DRUMS_SCREENSHOT));
  }
  // Closed: the meter view is gone and later values are dropped.
  EXPECT_EQ(editor()->meterView(), nullptr);
  // Once the editor is closed, the call still succeeds but the value reads back as 0.0.
  EXPECT_EQ(controller->setParamNormalized(201, 0.5), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(201), 0.0) << "the meter keeps no value";
}

// A second editor of the same instance: the velocity meter reaches both, and the one
// left open whichever closes first.
TEST_F(Editor, TwoEditorsEitherClosedFirstKeepTheMeterOfTheOther) {
  // Two rounds, each with fresh views: the first closes editor 0 first, the second closes editor 1
  // first.
  for (int closedFirst : {0, 1}) {
    // The fixture's view becomes editor 0. view is set to null so only this loop releases it.
    IPlugView* views[2] = {view, controller->createView(ViewType::kEditor)};
    view = nullptr;
    std::unique_ptr<VSTGUI::OffscreenEditor> screens[2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_NE(views[i], nullptr);
      screens[i] = std::make_unique<VSTGUI::OffscreenEditor>(views[i]);
      ASSERT_TRUE(screens[i]->isOpen());
    }
    // Looks up an editor's meter at call time, so it is only called for an editor that is still
    // open.
    auto meter = [&](int i) { return dynamic_cast<QXDrums::VST3EditorEx*>(views[i])->meterView(); };
    controller->setParamNormalized(201, 1.0);
    for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(meter(i)->getValue(), 1.f) << i;
    // Closes the offscreen editor before releasing its view. This is the same order as the first
    // test: its block ends, then TearDown runs.
    screens[closedFirst].reset();
    views[closedFirst]->release();
    const int open = 1 - closedFirst;
    controller->setParamNormalized(201, 0.25);
    EXPECT_FLOAT_EQ(meter(open)->getValue(), 0.25f) << "closed first: " << closedFirst;
    screens[open].reset();
    views[open]->release();
    // Without this line, the next round would start with a null views[0] and fail its assertion,
    // and TearDown would have no view.
    view = controller->createView(ViewType::kEditor);  // for the next round and TearDown
  }
}

// Any message name, even a null one, is reported as notified.
TEST_F(Editor, AnswersEveryMessageItself) {
  EXPECT_EQ(editor()->notify(nullptr, "anything"), VSTGUI::kMessageNotified);
  EXPECT_EQ(editor()->notify(nullptr, nullptr), VSTGUI::kMessageNotified);
}

// ---- VST2 ----------------------------------------------------------------------------------

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  // Answers only the version query, with 2400; every other host opcode gets 0.
  return opcode == audioMasterVersion ? 2400 : 0;
}

// Loads the shared object directly with dlopen, bypassing the test host, and drives it through the
// AEffect dispatcher as a VST2 host would.
TEST(DrumVst2, MidiNotesReachTheEngine) {
  const std::string so = kBundle + "/Contents/x86_64-linux/QXDrums.so";
  // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here. RTLD_LOCAL keeps
  // the plugin's symbols out of the global namespace.
  void* lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto main = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(lib, "VSTPluginMain"));
  ASSERT_NE(main, nullptr);
  AEffect* e = main(hostCallback);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->flags & effFlagsIsSynth, 0);
  EXPECT_EQ(e->numInputs, 0);
  // Sixteen outputs make eight stereo buses: Main on channels 0 and 1, then two channels per
  // group. So Kick is on 2 and 3, and Snare on 4 and 5.
  ASSERT_EQ(e->numOutputs, 16);
  // Open, sample rate, block size, then mainsChanged 1 to switch processing on. Process calls come
  // only after this sequence.
  e->dispatcher(e, effOpen, 0, 0, nullptr, 0.f);
  e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.f);
  e->dispatcher(e, effSetBlockSize, 0, 256, nullptr, 0.f);
  e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.f);

  std::vector<std::vector<float>> out(16, std::vector<float>(256, 0.f));
  std::vector<float*> outs;
  for (auto& c : out) outs.push_back(c.data());
  // Each call sends one note-on at velocity 127 and renders one 256-frame block into the same
  // buffers, so peak() always describes the latest block.
  auto play = [&](int pitch) {
    VstMidiEvent midi{};
    midi.type = kVstMidiType;
    midi.byteSize = sizeof(VstMidiEvent);
    // 0x90 is a note-on on MIDI channel 1.
    midi.midiData[0] = static_cast<char>(0x90);
    midi.midiData[1] = static_cast<char>(pitch);
    midi.midiData[2] = 127;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&midi);
    e->dispatcher(e, effProcessEvents, 0, 0, &events, 0.f);
    e->processReplacing(e, nullptr, outs.data(), 256);
  };
  // Largest absolute sample of one channel in the last rendered block.
  auto peak = [&](int channel) {
    float p = 0;
    for (float x : out[static_cast<size_t>(channel)]) p = std::fmax(p, std::fabs(x));
    return p;
  };
  play(38);  // snare: Main and the Snare bus
  EXPECT_GT(peak(0), 0.f);
  EXPECT_GT(peak(4), 0.f);
  EXPECT_EQ(peak(2), 0.f);
  // In this second block the snare still rings on channel 4 while the kick appears on channel 2.
  play(36);  // kick joins on its own bus
  EXPECT_GT(peak(2), 0.f);
  EXPECT_GT(peak(4), 0.f);

  // Processing is switched off and the plugin closed before dlclose, so no plugin code runs after
  // the library is unloaded.
  e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.f);
  e->dispatcher(e, effClose, 0, 0, nullptr, 0.f);
  dlclose(lib);
}

}  // namespace
