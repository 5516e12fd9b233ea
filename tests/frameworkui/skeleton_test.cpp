// The controller and editor skeletons with a fixture plug-in: editor creation and
// lifetime, terminate, state reading, display-tag pointers, and the buttons inside a
// real editor driven offscreen with synthetic mouse and keys, as a host would see them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/controller.h"
#include "framework/ui/editor.h"
#include "framework/ui/qxbuttons.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/host_doubles.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

QX_REGISTER_BUTTON_VIEW_CREATORS()

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using qx::test::cat;
using qx::test::effect_state;
using qx::test::le32;
using qx::test::leFloat;
using qx::test::stream_with;

constexpr int32 kMeterIn = 401, kMeterOut = 402, kFileName = 301;

class FixtureController;

class FixtureEditor : public qx::DisplayEditor {
 public:
  FixtureEditor(EditController* controller, VSTGUI::UTF8StringPtr templateName, VSTGUI::UTF8StringPtr xmlFile)
      : DisplayEditor(controller, templateName, xmlFile, {kMeterIn, kMeterOut, kFileName}) {}
  FixtureController* controller = nullptr;
  std::vector<int32> addedTags;
  // What the display pointers were when each view left (checked after close).
  std::vector<bool> pointerAtRemoval;

  void onViewRemoved(VSTGUI::CFrame* frame, VSTGUI::CView* view) override {
    DisplayEditor::onViewRemoved(frame, view);
    if (view == seenMeterIn) pointerAtRemoval.push_back(displayView(kMeterIn) != nullptr);
  }
  VSTGUI::CView* seenMeterIn = nullptr;

 protected:
  void displayViewAdded(int32 tag, VSTGUI::CControl* control) override {
    addedTags.push_back(tag);
    if (tag == kMeterIn) seenMeterIn = control;
    if (tag == kFileName)
      if (auto* label = dynamic_cast<VSTGUI::CTextLabel*>(control)) label->setText("room.wav");
  }
};

class FixtureController : public qx::ControllerSkeleton<FixtureEditor> {
 public:
  std::vector<std::pair<ParamID, ParamValue>> setCalls;
  bool recordSets = false;

  tresult PLUGIN_API initialize(FUnknown* context) override {
    return initializeWith(context, [this] {
      qx::add_bypass_parameter(parameters);
      qx::add_continuous_parameter(parameters, STR16("Gain"), 101, 0.5, STR16(""));
      qx::add_continuous_parameter(parameters, STR16("Mid Low Freq"), 107, 0.5, STR16(""));
      qx::add_continuous_parameter(parameters, STR16("Profile 1"), 112, 0.0, STR16(""));
      qx::add_continuous_parameter(parameters, STR16("Profile 2"), 113, 0.0, STR16(""));
      qx::add_switch_parameter(parameters, STR16("Phase"), 118);
    });
  }

  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue value, String128 text) override {
    static const qx::TagText texts[] = {{101, qx::format_percent}, {107, qx::format_hz}};
    return paramStringWith(texts, std::size(texts), tag, value, text);
  }

  void showFileName(const char* name) { showDisplayText(kFileName, name); }

  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override {
    if (recordSets) setCalls.emplace_back(tag, value);
    if (tag == static_cast<ParamID>(kMeterIn) || tag == static_cast<ParamID>(kMeterOut))
      return showDisplayValue(tag, value);
    // A radio rule like the amp's: lighting Profile 2 keeps it at 0.8.
    if (tag == 113 && value > 0.5) return EditControllerEx1::setParamNormalized(tag, 0.8);
    return EditControllerEx1::setParamNormalized(tag, value);
  }

  tresult PLUGIN_API setComponentState(IBStream* state) override {
    static const qx::StateField fields[] = {{qx::StateField::kFlag, 100},
                                            {qx::StateField::kFloat, 101},
                                            {qx::StateField::kFloat, qx::kNoParameter},
                                            {qx::StateField::kFloat, 112},
                                            {qx::StateField::kFloat, kMeterIn}};
    return readComponentState(state, fields, std::size(fields), qx::StateForm::FieldByField);
  }

 protected:
  void editorCreated(FixtureEditor* created) override { created->controller = this; }
};

// Minimal FUnknown objects for the host side.
template <class Interface>
struct HostObject : Interface {
  std::atomic<uint32> refs{1};
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid)) {
      this->addRef();
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs; }
  uint32 PLUGIN_API release() override { return --refs; }  // lives on the test's stack
};

struct HostContext : HostObject<FUnknown> {};

class Skeleton : public ::testing::Test {
 protected:
  void SetUp() override {
    VSTGUI::setResourceFolder(QX_FIXTURE_DIR);
    controller = new FixtureController;
    ASSERT_EQ(controller->initialize(&context), kResultOk);
    controller->setComponentHandler(&handler);
  }
  void TearDown() override {
    controller->terminate();
    controller->release();
    VSTGUI::setResourceFolder("");
  }
  std::string text(ParamID tag, ParamValue v) {
    String128 t{};
    if (controller->getParamStringByValue(tag, v, t) != kResultOk) return "<fail>";
    std::string s;
    for (int i = 0; i < 128 && t[i]; ++i) s += static_cast<char>(t[i]);
    return s;
  }
  HostContext context;
  qx::test::RecordingHandler handler;
  FixtureController* controller = nullptr;
};

TEST_F(Skeleton, CreateViewOnlyForTheNameEditor) {
  for (const char* name : {"Editor", "editor2", "", "edito"}) EXPECT_EQ(controller->createView(name), nullptr) << name;
  EXPECT_EQ(controller->createView(nullptr), nullptr);
  EXPECT_EQ(controller->getEditor(), nullptr);

  IPlugView* first = controller->createView("editor");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(controller->getEditor(), first);
  EXPECT_EQ(controller->getEditor()->controller, controller);
  IPlugView* second = controller->createView("editor");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(controller->getEditor(), second);

  second->release();  // destruction tells the controller, which keeps the other one
  EXPECT_EQ(controller->getEditor(), first);
  first->release();
  EXPECT_EQ(controller->getEditor(), nullptr);
}

TEST_F(Skeleton, TerminateKeepsParametersAndClearsTheEditor) {
  const int32 count = controller->getParameterCount();
  EXPECT_EQ(count, 6);
  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(controller->terminate(), kResultOk);
  EXPECT_EQ(controller->getEditor(), nullptr);
  EXPECT_EQ(controller->getParameterCount(), count);
  EXPECT_EQ(text(101, 0.5), "50%");
  EXPECT_EQ(text(107, 0.5), "600 Hz");
  EXPECT_EQ(text(100, 1.0), "On");  // the SDK's own text of an on/off parameter
  // The component handler stays: edits still reach the host.
  EXPECT_EQ(controller->beginEdit(101), kResultOk);
  EXPECT_EQ(handler.calls().back(), "begin 101");
  view->release();
}

TEST_F(Skeleton, SecondInitializeKeepsTheParameterList) {
  const int32 count = controller->getParameterCount();
  EXPECT_EQ(controller->initialize(&context), kResultOk);
  EXPECT_EQ(controller->getParameterCount(), count);
}

TEST_F(Skeleton, RegistrationConventions) {
  struct Case {
    ParamID id;
    int32 steps;
    ParamValue def;
    int32 flags;
    const char16_t* title;
    const char16_t* shortTitle;
  } cases[] = {
      {100, 1, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, u"Bypass", u""},
      {101, 0, 0.5, ParameterInfo::kCanAutomate, u"Gain", u"Gain"},
      {118, 1, 0.0, ParameterInfo::kCanAutomate, u"Phase", u""},
  };
  for (const auto& c : cases) {
    Parameter* p = controller->getParameterObject(c.id);
    ASSERT_NE(p, nullptr) << c.id;
    const ParameterInfo& i = p->getInfo();
    EXPECT_EQ(i.stepCount, c.steps) << c.id;
    EXPECT_EQ(i.defaultNormalizedValue, c.def) << c.id;
    EXPECT_EQ(i.flags, c.flags) << c.id;
    EXPECT_EQ(i.unitId, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(i.title)), c.title);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(i.shortTitle)), c.shortTitle);
    EXPECT_EQ(i.units[0], 0);
  }
  EXPECT_EQ(controller->getParameterObject(100)->getInfo().flags, 65537);
}

TEST_F(Skeleton, GetParamValueByStringIsTheSdks) {
  for (ParamID tag : {100u, 101u, 112u, 118u, 999u}) {
    ParamValue mine = -1, sdk = -1;
    TChar input[] = {'0', '.', '2', '5', 0};
    const tresult a = controller->getParamValueByString(tag, input, mine);
    const tresult b = controller->EditControllerEx1::getParamValueByString(tag, input, sdk);
    EXPECT_EQ(a, b) << tag;
    EXPECT_EQ(mine, sdk) << tag;
  }
}

// Value texts read back: the leading number of "scale x + offset", held within 0..1.
TEST(ReadLinearText, LeadingNumberHeldWithinTheRange) {
  struct Case {
    std::u16string text;
    double scale, offset;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {u"275 ms", 450, 50, true, 0.5},   {u"  40%", 100, 0, true, 0.4},  {u"-3 dB", 18, -6, true, 1.0 / 6.0},
      {u"9000 ms", 450, 50, true, 1.0},  {u"10 ms", 450, 50, true, 0.0}, {u"ms", 450, 50, false, -1.0},
      {u"", 100, 0, false, -1.0},        {u"nan", 100, 0, false, -1.0},  {u"1e999", 100, 0, false, -1.0},
      {u"50\u00b5s", 100, 0, true, 0.5}, {u"5", 0, 0, false, -1.0},
  };
  for (const Case& c : cases) {
    ParamValue v = -1.0;
    EXPECT_EQ(qx::read_linear_text(reinterpret_cast<const TChar*>(c.text.c_str()), c.scale, c.offset, v), c.ok);
    EXPECT_NEAR(v, c.value, 1e-12);
  }
  ParamValue v = -1.0;
  EXPECT_FALSE(qx::read_linear_text(nullptr, 1, 0, v));
}

TEST_F(Skeleton, ComponentStateGoesThroughTheControllersOwnSetter) {
  // Bypass non-zero, Gain, a slot without a parameter, Profile 1, and a meter tag (which
  // goes to the view route, with no editor open).
  const auto state = stream_with(effect_state(7, {0.25f, 0.9f, 0.8f, 0.75f}));
  controller->recordSets = true;
  EXPECT_EQ(controller->setComponentState(state), kResultOk);
  const std::vector<std::pair<ParamID, ParamValue>> expected = {
      {100, 1.0}, {101, 0.25}, {112, static_cast<double>(0.8f)}, {kMeterIn, 0.75}};
  EXPECT_EQ(controller->setCalls, expected);
  EXPECT_EQ(controller->getParamNormalized(100), 1.0);
  EXPECT_EQ(controller->getParamNormalized(101), 0.25);
  EXPECT_EQ(controller->getParamNormalized(112), static_cast<double>(0.8f));
}

TEST_F(Skeleton, ComponentStateStopsAtTheFirstFailedRead) {
  std::vector<char> bytes = cat({le32(0), leFloat(0.125f), le32(0x1234)});
  bytes.resize(10);  // cut in the middle of the third field
  controller->recordSets = true;
  EXPECT_EQ(controller->setComponentState(stream_with(bytes)), kResultFalse);
  const std::vector<std::pair<ParamID, ParamValue>> expected = {{100, 0.0}, {101, 0.125}};
  EXPECT_EQ(controller->setCalls, expected);
  EXPECT_EQ(controller->getParamNormalized(101), 0.125);

  controller->setCalls.clear();
  EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
  EXPECT_TRUE(controller->setCalls.empty());

  EXPECT_EQ(controller->setComponentState(stream_with({})), kResultFalse);
  EXPECT_TRUE(controller->setCalls.empty());
}

TEST_F(Skeleton, ComponentStateRefusesValuesNoParameterCanHold) {
  // A damaged project: the stream reads, but a value is not a normalised value.
  struct Case {
    float gain, spare;
    std::size_t applied;  // fields applied before the refusal
  };
  const Case cases[] = {
      {std::nanf(""), 0.5f, 1}, {1.5f, 0.5f, 1}, {-0.25f, 0.5f, 1}, {0.5f, std::numeric_limits<float>::infinity(), 2},
      {0.5f, 7.0f, 5},  // a slot without a parameter only has to be finite
  };
  for (const Case& c : cases) {
    const auto state = stream_with(effect_state(1, {c.gain, c.spare, 0.5f, 0.5f}));
    controller->setCalls.clear();
    controller->recordSets = true;
    const tresult expected = c.applied == 5 ? kResultOk : kResultFalse;
    EXPECT_EQ(controller->setComponentState(state), expected) << c.gain << " " << c.spare;
    const std::size_t calls = c.applied == 5 ? 4 : c.applied;  // the spare slot sets nothing
    EXPECT_EQ(controller->setCalls.size(), calls) << c.gain << " " << c.spare;
    EXPECT_TRUE(std::isfinite(controller->getParamNormalized(101)));
  }
}

TEST_F(Skeleton, ParameterLookupsOutOfRangeAreRefusedNotThrown) {
  ParameterInfo info{};
  const int32 count = controller->getParameterCount();
  EXPECT_EQ(controller->getParameterInfo(count, info), kInvalidArgument);
  EXPECT_EQ(controller->getParameterInfo(-1, info), kInvalidArgument);
  EXPECT_EQ(controller->getParameterInfo(0, info), kResultOk);
  UnitInfo unit{};
  EXPECT_EQ(controller->getUnitInfo(controller->getUnitCount(), unit), kInvalidArgument);
}

TEST_F(Skeleton, ParamStringConvertsThroughThirtyTwoBytes) {
  EXPECT_EQ(text(101, 0.5), "50%");
  EXPECT_EQ(text(101, 1e300), "999999999%");
  EXPECT_EQ(text(101, -1e300), "-999999999%");
  EXPECT_EQ(text(107, std::nan("")), "200 Hz");
}

// Tags without a value text of their own get the SDK's text, made of the value held
// within 0..1 (NaN as 0): the SDK prints a value such as 1e300 past the host's 128 units.
TEST_F(Skeleton, SdkTextsAreOfTheValueHeldWithinTheRange) {
  using L = std::numeric_limits<double>;
  struct Case {
    ParamID tag;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {112, 1e300, "1.0000"},
      {112, -1e300, "0.0000"},
      {112, 2.0, "1.0000"},
      {112, -1.0, "0.0000"},
      {112, L::max(), "1.0000"},
      {112, L::lowest(), "0.0000"},
      {112, L::infinity(), "1.0000"},
      {112, -L::infinity(), "0.0000"},
      {112, L::quiet_NaN(), "0.0000"},
      {112, L::denorm_min(), "0.0000"},
      {112, -L::denorm_min(), "0.0000"},
      {112, 1.0 + L::epsilon(), "1.0000"},
      {100, 2.0, "On"},
      {100, L::quiet_NaN(), "Off"},
      {118, -1e300, "Off"},
      {118, L::infinity(), "On"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.tag, c.value), c.text) << c.tag << " " << c.value;
  // Every value within 0..1 keeps the SDK's own text.
  for (ParamID tag : {100u, 112u, 118u})
    for (int k = 0; k <= 64; ++k) {
      String128 sdk{};
      ASSERT_EQ(controller->EditControllerEx1::getParamStringByValue(tag, k / 64.0, sdk), kResultOk);
      EXPECT_EQ(text(tag, k / 64.0), std::string(sdk, sdk + std::char_traits<char16_t>::length(sdk)))
          << tag << " " << k;
    }
  String128 none{};
  EXPECT_EQ(controller->getParamStringByValue(999, 1e300, none), kResultFalse);  // no such parameter
  EXPECT_EQ(controller->getParamStringByValue(112, 0.5, nullptr), kInvalidArgument);
}

// What the SDK reads from a text is a normalised value held within 0..1; a number that is
// not finite reads as none; the plain/normalised conversions answer within 0..1 too.
TEST_F(Skeleton, SdkReadsAndConversionsAnswerValuesWithinTheRange) {
  struct Case {
    std::u16string text;
    tresult result;
    double value;  // 0.5: untouched
  };
  const Case cases[] = {
      {u"0.25", kResultOk, 0.25},   {u"2", kResultOk, 1.0},      {u"-1", kResultOk, 0.0},
      {u"1e300", kResultOk, 1.0},   {u"-1e300", kResultOk, 0.0}, {u"1e-320", kResultOk, 1e-320},
      {u"nan", kResultFalse, 0.5},  {u"inf", kResultFalse, 0.5}, {u"-inf", kResultFalse, 0.5},
      {u"Gain", kResultFalse, 0.5},
  };
  for (const Case& c : cases) {
    std::u16string text = c.text;
    ParamValue value = 0.5;
    EXPECT_EQ(controller->getParamValueByString(112, text.data(), value), c.result);
    EXPECT_EQ(value, c.value);
  }
  ParamValue value = 0.5;
  EXPECT_EQ(controller->getParamValueByString(112, nullptr, value), kInvalidArgument);
  EXPECT_EQ(value, 0.5);

  using L = std::numeric_limits<double>;
  const double plain[][2] = {{0.25, 0.25},          {2.0, 1.0},           {-1.0, 0.0},          {1e300, 1.0},
                             {L::quiet_NaN(), 0.0}, {L::infinity(), 1.0}, {-L::infinity(), 0.0}};
  for (const auto& [in, out] : plain) {
    EXPECT_EQ(controller->normalizedParamToPlain(112, in), out) << in;
    EXPECT_EQ(controller->plainParamToNormalized(112, in), out) << in;
  }
}

// ---- The editor opened offscreen ---------------------------------------------------------

TEST_F(Skeleton, DisplayPointersLiveWithTheirViews) {
  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  FixtureEditor* editor = controller->getEditor();
  EXPECT_EQ(editor->displayView(kMeterIn), nullptr);
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    EXPECT_EQ(screen.width(), 409);
    EXPECT_EQ(screen.height(), 368);
    ASSERT_NE(editor->displayView(kMeterIn), nullptr);
    EXPECT_NE(dynamic_cast<VSTGUI::CMovieBitmap*>(editor->displayView(kMeterIn)), nullptr);
    ASSERT_NE(editor->displayView(kFileName), nullptr);
    EXPECT_EQ(editor->displayView(kMeterOut), nullptr);  // no view in the description
    EXPECT_EQ(editor->displayView(101), nullptr);        // not a display tag
    EXPECT_EQ(editor->addedTags, (std::vector<int32>{kFileName, kMeterIn}));
    // The plug-in's hook filled the label; the binding leaves a non-parameter label alone.
    auto* label = dynamic_cast<VSTGUI::CTextLabel*>(editor->displayView(kFileName));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(label->getText()), "room.wav");

    // Texts reach a label with a display tag through the controller.
    controller->showFileName("cab.aif");
    EXPECT_EQ(std::string(label->getText()), "cab.aif");

    // Meter values reach the view through the controller.
    EXPECT_EQ(controller->setParamNormalized(kMeterIn, 1.0), kResultOk);
    EXPECT_EQ(editor->displayView(kMeterIn)->getValue(), 1.0f);
    EXPECT_EQ(controller->setParamNormalized(kMeterOut, 1.0), kResultOk);  // no view: dropped
  }
  // Closed: cleared while the views left, before the editor is gone.
  EXPECT_EQ(editor->pointerAtRemoval, std::vector<bool>{false});
  EXPECT_EQ(editor->displayView(kMeterIn), nullptr);
  EXPECT_EQ(editor->displayView(kFileName), nullptr);
  EXPECT_EQ(controller->setParamNormalized(kMeterIn, 0.5), kResultOk);

  // Re-opening builds new views and sets the pointers again.
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    EXPECT_NE(editor->displayView(kMeterIn), nullptr);
    EXPECT_NE(editor->displayView(kFileName), nullptr);
  }
  view->release();
  EXPECT_EQ(controller->getEditor(), nullptr);
  // A meter value or a label text arriving afterwards finds no editor.
  EXPECT_EQ(controller->setParamNormalized(kMeterIn, 0.5), kResultOk);
  controller->showFileName("late.wav");
}

// A host may open a second editor of the same instance. Each one gets the controller's
// meter values and texts while it is open; closing either one first leaves the other
// fully served.
TEST_F(Skeleton, TwoEditorsEachServedUntilTheyClose) {
  for (int closedFirst : {0, 1}) {
    IPlugView* views[2] = {controller->createView("editor"), controller->createView("editor")};
    ASSERT_NE(views[0], nullptr);
    ASSERT_NE(views[1], nullptr);
    auto editorOf = [](IPlugView* v) { return dynamic_cast<FixtureEditor*>(v); };
    std::unique_ptr<VSTGUI::OffscreenEditor> screens[2];
    for (int i = 0; i < 2; ++i) {
      screens[i] = std::make_unique<VSTGUI::OffscreenEditor>(views[i]);
      ASSERT_TRUE(screens[i]->isOpen());
      EXPECT_EQ(editorOf(views[i])->controller, controller);
    }
    auto meter = [&](int i) { return editorOf(views[i])->displayView(kMeterIn); };
    auto label = [&](int i) { return dynamic_cast<VSTGUI::CTextLabel*>(editorOf(views[i])->displayView(kFileName)); };
    controller->setParamNormalized(kMeterIn, 1.0);
    controller->showFileName("both.wav");
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(meter(i)->getValue(), 1.0f) << i;
      EXPECT_EQ(std::string(label(i)->getText()), "both.wav") << i;
    }

    screens[closedFirst].reset();
    views[closedFirst]->release();
    const int open = 1 - closedFirst;
    EXPECT_EQ(controller->getEditor(), editorOf(views[open])) << closedFirst;
    controller->setParamNormalized(kMeterIn, 0.0);
    controller->showFileName("left.wav");
    EXPECT_EQ(meter(open)->getValue(), 0.0f) << "closed first: " << closedFirst;
    EXPECT_EQ(std::string(label(open)->getText()), "left.wav") << "closed first: " << closedFirst;

    screens[open].reset();
    views[open]->release();
    EXPECT_EQ(controller->getEditor(), nullptr);
    EXPECT_EQ(controller->setParamNormalized(kMeterIn, 0.5), kResultOk);
  }
}

TEST_F(Skeleton, ReleasingAnOpenEditorClearsItsPointers) {
  IPlugView* view = controller->createView("editor");
  IQXOffscreenView* off = nullptr;
  ASSERT_EQ(view->queryInterface(IQXOffscreenView::iid, reinterpret_cast<void**>(&off)), kResultOk);
  ASSERT_EQ(off->openOffscreen(), kResultOk);
  off->release();
  EXPECT_NE(controller->getEditor()->displayView(kMeterIn), nullptr);
  view->release();  // never closed by a host
  EXPECT_EQ(controller->getEditor(), nullptr);
}

// Reads one pixel of a PNG as straight 0xAARRGGBB.
uint32 png_pixel(const std::string& path, int x, int y) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  uint32 result = 0;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint32 p = *reinterpret_cast<const uint32*>(data + y * stride + x * 4);
    const uint32 a = p >> 24;
    auto un = [a](uint32 c) { return a ? (c * 255 + a / 2) / a : 0; };
    result = (a << 24) | (un((p >> 16) & 255) << 16) | (un((p >> 8) & 255) << 8) | un(p & 255);
  }
  cairo_surface_destroy(s);
  return result;
}

bool close_colour(uint32 a, uint32 b, int tolerance = 3) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = (a >> shift) & 255, cb = (b >> shift) & 255;
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

// Colour the fixture shows at (x, y) of a button: the strip's pixel of frame `frame`
// (frames `h` high) at the same place within the view, over an opaque background where
// the strip is opaque.
uint32 strip_pixel(const char* file, int viewX, int viewY, int h, int frame, int x, int y) {
  return png_pixel(std::string(QX_FIXTURE_DIR) + "/" + file, x - viewX, frame * h + (y - viewY));
}

TEST_F(Skeleton, PushButtonInTheEditor) {
  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    // Phase button: 27 x 11 at (238, 334); its text sits in the middle, the rim at the edge.
    const int px = 238 + 13, py = 334 + 5;
    const int rx = 238 + 1, ry = 334 + 5;  // on the rim, where frames differ most
    screen.render();
    EXPECT_TRUE(close_colour(screen.pixel(rx, ry), strip_pixel("bt_phase.png", 238, 334, 11, 0, rx, ry)));

    // Press: the pressed frame, begin edit only.
    screen.mouseDown(px, py);
    screen.render();
    EXPECT_TRUE(close_colour(screen.pixel(rx, ry), strip_pixel("bt_phase.png", 238, 334, 11, 1, rx, ry)));
    EXPECT_EQ(handler.calls(), std::vector<std::string>{"begin 118"});
    // Release inside: toggles to 1, reported with the value the controller holds.
    screen.mouseUp(px, py);
    screen.render();
    EXPECT_TRUE(close_colour(screen.pixel(rx, ry), strip_pixel("bt_phase.png", 238, 334, 11, 2, rx, ry)));
    EXPECT_EQ(handler.calls(), (std::vector<std::string>{"begin 118", "perform 118 1.000", "end 118"}));
    EXPECT_EQ(controller->getParamNormalized(118), 1.0);

    // Press inside, release outside: no toggle, the edit still ends; the pressed frame goes.
    handler.clear();
    screen.mouseDown(px, py);
    screen.render();
    EXPECT_TRUE(close_colour(screen.pixel(rx, ry), strip_pixel("bt_phase.png", 238, 334, 11, 3, rx, ry)));
    screen.mouseMoved(300, 300);
    screen.mouseUp(300, 300);
    screen.render();
    EXPECT_EQ(handler.calls(), (std::vector<std::string>{"begin 118", "end 118"}));
    EXPECT_EQ(controller->getParamNormalized(118), 1.0);
    EXPECT_TRUE(close_colour(screen.pixel(rx, ry), strip_pixel("bt_phase.png", 238, 334, 11, 2, rx, ry)));

    // Right click: not handled, no edit.
    handler.clear();
    screen.mouseDown(px, py, VSTGUI::OffscreenEditor::kRight);
    screen.mouseUp(px, py, VSTGUI::OffscreenEditor::kRight);
    EXPECT_TRUE(handler.edits.empty());

    // The host changes the parameter: the button follows.
    controller->setParamNormalized(118, 0.0);
    screen.render();
    EXPECT_TRUE(close_colour(screen.pixel(rx, ry), strip_pixel("bt_phase.png", 238, 334, 11, 0, rx, ry)));
  }
  view->release();
}

TEST_F(Skeleton, ReturnKeyTogglesTheFocusedButton) {
  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    const int px = 238 + 13, py = 334 + 5;
    // A click gives the button the key focus (its creator asks for it) and lights it.
    screen.mouseDown(px, py);
    screen.mouseUp(px, py);
    EXPECT_EQ(controller->getParamNormalized(118), 1.0);
    handler.clear();
    struct Case {
      Steinberg::int32 modifiers;
      Steinberg::int32 result;
      double after;
    } cases[] = {{VSTGUI::MODIFIER_SHIFT, -1, 1.0}, {VSTGUI::MODIFIER_CONTROL, -1, 1.0}, {0, 1, 0.0}, {0, 1, 1.0}};
    for (const auto& c : cases) {
      handler.clear();
      EXPECT_EQ(screen.keyDown(VSTGUI::VKEY_RETURN, c.modifiers), c.result) << c.modifiers;
      EXPECT_EQ(controller->getParamNormalized(118), c.after);
      if (c.result == 1) {
        char perform[32];
        std::snprintf(perform, sizeof perform, "perform 118 %.3f", c.after);
        EXPECT_EQ(handler.calls(), (std::vector<std::string>{"begin 118", perform, "end 118"}));
      } else {
        EXPECT_TRUE(handler.edits.empty());
      }
    }
  }
  view->release();
}

TEST_F(Skeleton, SelectButtonKeepsAPartialValueAndReportsIt) {
  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    // Profile 2 at (22, 289), 183 x 11. The controller's rule stores 0.8 when lit.
    const int px = 22 + 90, py = 289 + 5;
    const int lx = 22 + 7, ly = 289 + 5;  // the lamp
    screen.mouseDown(px, py);
    screen.mouseUp(px, py);
    EXPECT_EQ(handler.calls(), (std::vector<std::string>{"begin 113", "perform 113 0.800", "end 113"}));
    EXPECT_EQ(controller->getParamNormalized(113), 0.8);
    screen.render();
    EXPECT_TRUE(close_colour(screen.pixel(lx, ly), strip_pixel("menu_speaker_2.png", 22, 289, 11, 1, lx, ly)));

    // A second click leaves 0.8 and reports it again.
    handler.clear();
    screen.mouseDown(px, py);
    screen.mouseUp(px, py);
    EXPECT_EQ(handler.calls(), (std::vector<std::string>{"begin 113", "perform 113 0.800", "end 113"}));
    EXPECT_EQ(controller->getParamNormalized(113), 0.8);
    screen.render();
    EXPECT_TRUE(close_colour(screen.pixel(lx, ly), strip_pixel("menu_speaker_2.png", 22, 289, 11, 1, lx, ly)));

    // Profile 1 is off until clicked; it then holds exactly 1.
    handler.clear();
    screen.mouseDown(px, 274 + 5);
    screen.mouseUp(px, 274 + 5);
    EXPECT_EQ(handler.calls(), (std::vector<std::string>{"begin 112", "perform 112 1.000", "end 112"}));
  }
  view->release();
}

TEST_F(Skeleton, ValueLabelShowsTheControllersText) {
  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    controller->setParamNormalized(107, 1.0);
    screen.render();
    // Some paramcolor text inside the label's rectangle (136, 162, 60 x 14).
    int bright = 0;
    for (int y = 162; y < 176; ++y)
      for (int x = 136; x < 196; ++x) {
        const uint32 p = screen.pixel(x, y);
        if (((p >> 0) & 255) > 200 && ((p >> 8) & 255) > 140) ++bright;
      }
    EXPECT_GT(bright, 10);
    screen.savePNG(::testing::TempDir() + "qx_fixture_editor.png");
  }
  view->release();
}

}  // namespace
