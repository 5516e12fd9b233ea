// What the five level-display plug-ins (QXCompress, QXLimit, QXSaturate, QXClip and
// QX4BandClip) have in common, as one table with a row per plug-in: the parameter table in
// registration order, the texts and their read-back, the state taken whole or not at all,
// nothing allocated while processing, the same audio whatever the host's block split,
// "Process Data" reaching the editor's level view on the view's timer, the feed dropping
// its slots when no editor is open, a screenshot of the editor fed by audio, and the level
// view's creator, timer and drawing. What only one plug-in does is tested in its own
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/display/level.h"
#include "framework/display/level_view.h"
#include "framework/display/peak_trace.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/clipper/clipper_controller.h"
#include "plugins/clipper/clipper_processor.h"
#include "plugins/compressor/compressor_controller.h"
#include "plugins/compressor/compressor_processor.h"
#include "plugins/compressor/qxpushon_button.h"
#include "plugins/fourband/fourband_controller.h"
#include "plugins/fourband/fourband_processor.h"
#include "plugins/limiter/limiter_controller.h"
#include "plugins/limiter/limiter_processor.h"
#include "plugins/saturator/saturator_controller.h"
#include "plugins/saturator/saturator_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/host_doubles.h"
#include "tests/support/level_editor.h"
#include "tests/support/parameters.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"
#include "tests/support/table_rows.h"
#include "tests/support/view_canvas.h"
#include "tests/support/view_creators.h"
#include "tests/support/wide_block.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace {

using namespace qx::test;
using VSTGUI::CRect;

// ---- a level plug-in, whatever its types ----------------------------------------------

enum class Trace { Input, Output, Gain };

// A processor and controller pair of one of the plug-ins, as the tests drive it.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual IComponent* component() = 0;
  virtual IAudioProcessor* processor() = 0;
  virtual IEditController* controller() = 0;
  virtual void activate(double rate = 44100.0, int32 maxBlock = 4096) = 0;
  // Set up and switched on in the arrangement the processor has.
  virtual void start(double rate, int32 maxBlock) = 0;
  virtual void set(ParamID id, ParamValue v) = 0;
  virtual void run(const std::vector<float>& left, const std::vector<float>& right) = 0;
  virtual const std::vector<float>& out(int channel) const = 0;
  virtual double output(ParamID id) = 0;
  // Every output value of the last block to the controller, as a host passes them.
  virtual void returnOutputs() = 0;
  virtual bool isBypassed() const = 0;
  virtual double value(std::size_t slot) const = 0;
  virtual long allocationsWhileProcessing(ParamID id) = 0;
  virtual std::vector<char> processorState() = 0;
  // The engine record's traces as the last block left them (Gain: null without one).
  virtual const PeakTrace* trace(Trace which) const = 0;
  virtual qx::TraceFeed& feed() = 0;
  virtual bool editorOpen() = 0;
  // The open editor's level view (null when none is open).
  virtual qx::LevelView* editorView() = 0;
};

template <class Processor, class Controller>
class PluginOf final : public Plugin {
 public:
  explicit PluginOf(Peer peer) : p(peer) {}
  IComponent* component() override { return p.processor; }
  IAudioProcessor* processor() override { return p.processor; }
  IEditController* controller() override { return p.controller; }
  void activate(double rate, int32 maxBlock) override { p.activate(rate, maxBlock); }
  void start(double rate, int32 maxBlock) override { p.start(rate, maxBlock); }
  void set(ParamID id, ParamValue v) override { p.set(id, v); }
  void run(const std::vector<float>& left, const std::vector<float>& right) override { p.run(left, right); }
  const std::vector<float>& out(int channel) const override { return p.out[channel]; }
  double output(ParamID id) override { return p.output(id); }
  void returnOutputs() override {
    for (int32 i = 0; i < p.outParams.getParameterCount(); ++i) {
      auto* q = static_cast<qx::testhost::ParamValueQueue*>(p.outParams.getParameterData(i));
      if (!q->points().empty()) p.controller->setParamNormalized(q->getParameterId(), q->points().back().value);
    }
  }
  bool isBypassed() const override { return p.processor->isBypassed(); }
  double value(std::size_t slot) const override { return p.processor->value(slot); }
  long allocationsWhileProcessing(ParamID id) override { return p.allocationsWhileProcessing(id); }
  std::vector<char> processorState() override { return p.processorState(); }
  const PeakTrace* trace(Trace which) const override {
    const auto& e = p.processor->engineRecord();
    if (which == Trace::Input) return &e.inTrace;
    if (which == Trace::Output) return &e.outTrace;
    if constexpr (requires { e.gainTrace; }) return &e.gainTrace;
    return nullptr;
  }
  qx::TraceFeed& feed() override { return p.controller->traceFeed(); }
  bool editorOpen() override { return p.controller->getEditor() != nullptr; }
  qx::LevelView* editorView() override {
    auto* editor = p.controller->getEditor();
    return editor != nullptr ? editor->diagramView() : nullptr;
  }

 private:
  PluginPair<Processor, Controller> p;
};

// What the table knows of a plug-in's types: its pair, its level view and the creators of
// its editor's views.
class Kind {
 public:
  virtual ~Kind() = default;
  virtual std::unique_ptr<Plugin> make(Peer peer = Peer::Controller) const = 0;
  virtual std::unique_ptr<Creators> creators() const = 0;
  // The level view's creator, on its own (registered while it lives).
  virtual std::unique_ptr<VSTGUI::ViewCreatorAdapter> viewCreator() const = 0;
  // A level view where the editor places it, not in any editor.
  virtual qx::LevelView* makeView(const CRect& at) const = 0;
  virtual void setDisplay(qx::LevelView& view, float v) const = 0;
  // The view's columns of a trace (null for a trace it does not show).
  virtual const qx::LevelView::Columns* columns(const qx::LevelView& view, Trace which) const = 0;
  // The last input level pushed into the view (NaN for a view that does not keep it).
  virtual float newestInput(const qx::LevelView& view) const = 0;
};

template <class Processor, class Controller, class View, class ViewCreator, class... OtherCreators>
class KindOf final : public Kind {
 public:
  std::unique_ptr<Plugin> make(Peer peer) const override {
    return std::make_unique<PluginOf<Processor, Controller>>(peer);
  }
  std::unique_ptr<Creators> creators() const override {
    return std::make_unique<CreatorsOf<ViewCreator, OtherCreators...>>();
  }
  std::unique_ptr<VSTGUI::ViewCreatorAdapter> viewCreator() const override {
    struct Registered : ViewCreator {
      ~Registered() { VSTGUI::UIViewFactory::unregisterViewCreator(*this); }
    };
    return std::make_unique<Registered>();
  }
  qx::LevelView* makeView(const CRect& at) const override { return new View(at, nullptr, 300, nullptr); }
  void setDisplay(qx::LevelView& view, float v) const override { static_cast<View&>(view).setDisplay(v); }
  const qx::LevelView::Columns* columns(const qx::LevelView& view, Trace which) const override {
    const View& v = static_cast<const View&>(view);
    if (which == Trace::Input) return &v.inputColumns();
    if (which == Trace::Output) return &v.outputColumns();
    if constexpr (requires { v.gainColumns(); }) return &v.gainColumns();
    return nullptr;
  }
  float newestInput(const qx::LevelView& view) const override {
    const View& v = static_cast<const View&>(view);
    if constexpr (requires { v.getNewestInput(); }) return v.getNewestInput();
    return std::nanf("");
  }
};

namespace compress = Steinberg::Vst::QXCompress;
namespace limit = Steinberg::Vst::QXLimit;
namespace saturate = Steinberg::Vst::QXSaturate;
namespace clip = Steinberg::Vst::QXClip;
namespace fourband = Steinberg::Vst::QX4BandClip;

const KindOf<compress::PlugProcessor, compress::PlugController, DiagramCompressView, DiagramCompressViewCreator,
             qx::QXPushButtonViewCreator, qx::QXSelectButtonViewCreator, QXPushOnButtonViewCreator>
    kCompressor;
const KindOf<limit::PlugProcessor, limit::PlugController, DiagramLimitView, DiagramLimitViewCreator,
             qx::QXPushButtonViewCreator, qx::QXSelectButtonViewCreator>
    kLimiter;
const KindOf<saturate::PlugProcessor, saturate::PlugController, DiagramSaturationView, DiagramSaturationViewCreator,
             qx::QXPushButtonViewCreator, qx::QXSelectButtonViewCreator>
    kSaturator;
const KindOf<clip::PlugProcessor, clip::PlugController, DiagramClipView, DiagramClipViewCreator,
             qx::QXPushButtonViewCreator, qx::QXSelectButtonViewCreator>
    kClipper;
const KindOf<fourband::PlugProcessor, fourband::PlugController, DiagramFourBandView, DiagramFourBandViewCreator,
             qx::QXPushButtonViewCreator, qx::QXSelectButtonViewCreator>
    kFourBand;

// ---- an open editor -----------------------------------------------------------------------

struct Row;

// The plug-in's editor open offscreen on the bundle's resources, and its level view.
struct Editor {
  std::unique_ptr<Creators> creators;
  IPlugView* view = nullptr;
  std::unique_ptr<VSTGUI::OffscreenEditor> off;
  qx::LevelView* diagram = nullptr;

  Editor(const Row& row, Plugin& p);
  ~Editor() {
    close();
    VSTGUI::setResourceFolder("");
  }
  // Open offscreen, with its level view.
  bool open() const { return off != nullptr && off->isOpen() && diagram != nullptr; }
  void close() {
    off.reset();
    if (view != nullptr) view->release();
    view = nullptr;
    diagram = nullptr;
  }
  // Renders and, when the environment names a file, keeps the picture.
  void renderAndKeep(const char* variable) {
    off->render();
    if (const char* path = std::getenv(variable); path != nullptr && *path) {
      EXPECT_TRUE(off->savePNG(path));
    }
  }
  // Pixels of the last render inside `area` with this colour (0xAARRGGBB).
  int pixels(const CRect& area, Steinberg::uint32 colour) const {
    int n = 0;
    for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
      for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x) n += off->pixel(x, y) == colour;
    return n;
  }
};

// ---- the table ------------------------------------------------------------------------------

// Parameter changes of one setting.
using Settings = std::vector<std::pair<ParamID, double>>;

struct Row {
  const char* name;
  const Kind* kind;
  const char* resources;  // the bundle's resource folder: the UI description and its art

  // Controller: the parameter table and texts.
  std::vector<ParamRow> parameters;
  std::vector<TextCase> texts;

  // State: the stored values' ids in the state's order, the processor's initial values, a
  // whole stream's values and the values of cut streams.
  std::vector<ParamID> stateIds;
  std::vector<double> initial;
  std::vector<float> whole, cut;

  // Processing: a parameter to change in every block, and the settings, rate and
  // largest block of the split test.
  ParamID changing;
  std::vector<Settings> splitSettings;
  double splitRate;
  int32 splitMaxBlock;

  // Display: the view's column of a trace value, the scroll counter after four slots, the
  // slot column 98 shows then (-1: none yet), and whether the input trace holds the
  // input as it came.
  std::int32_t (*column)(float);
  std::int32_t scrollCounterAfterFourSlots;
  int slotInColumn98;
  bool inputTraceIsTheInput;

  // The view: its creator's names, where the editor places it, what fills it before a
  // display value that is no mode, and those values.
  const char* viewName;
  const char* viewDisplayName;
  CRect viewRect;
  void (*fillView)(qx::LevelView&);
  std::vector<float> displaysThatDrawNothing;

  // The screenshot: blocks of audio with the editor open, and what the picture shows.
  void (*feedScreenshot)(Plugin&, Editor&);
  void (*checkScreenshot)(Plugin&, Editor&);
  // The curve display's screenshot (null: the plug-in has none).
  void (*feedCurve)(Plugin&, Editor&);
};

Editor::Editor(const Row& row, Plugin& p) : creators(row.kind->creators()) {
  VSTGUI::setResourceFolder(row.resources);
  view = p.controller()->createView("editor");
  if (view == nullptr) return;
  off = std::make_unique<VSTGUI::OffscreenEditor>(view);
  diagram = p.editorView();
}

// ---- what fills a view and what the screenshots feed and show ----------------------------

// A full view of levels: every column of every trace.
void push_levels(qx::LevelView& v) {
  v.setScrollDivisor(0);
  for (int k = 0; k < 2 * qx::LevelView::kColumns; ++k) {
    v.pushInputLevel(0.75f);
    v.pushOutputLevel(0.5f);
    v.pushGainLevel(0.75f);
  }
}
void push_levels_and_band_level(qx::LevelView& v) {
  push_levels(v);
  static_cast<DiagramFourBandView&>(v).setBandLevel(1, 1.0f);
}

// The controller follows the processor's state, as a host makes it.
void state_to_controller(Plugin& p) {
  MemoryStream state;
  ASSERT_EQ(p.component()->getState(&state), kResultOk);
  state.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(p.controller()->setComponentState(&state), kResultOk);
}

// Blocks of 441 frames of noise under `envelope(b)` from a generator seeded 7, the given
// meters handed to the controller after each, the views' timer every fifth block.
template <class Envelope>
void feed_noise_bursts(Plugin& p, Editor& e, int blocks, Envelope envelope, std::initializer_list<ParamID> meters) {
  Lcg rng{7u};
  const int block = 441;
  for (int b = 0; b < blocks; ++b) {
    const float level = envelope(b);
    std::vector<float> l(block), r(block);
    for (int i = 0; i < block; ++i) {
      l[i] = level * rng.uniform(-1.0f, 1.0f);
      r[i] = level * rng.uniform(-1.0f, 1.0f);
    }
    p.run(l, r);
    for (ParamID meter : meters) p.controller()->setParamNormalized(meter, p.output(meter));
    if (b % 5 == 4) e.off->advanceTime(50);
  }
  e.off->advanceTime(50);
}

// Bursts of noise with a slow swell: the output bars follow it and the gain line dips.
void feed_compressor(Plugin& p, Editor& e) {
  p.activate();
  p.set(101, 0.6);
  p.set(103, 0.5);
  p.run(std::vector<float>(64, 0.0f), std::vector<float>(64, 0.0f));
  state_to_controller(p);
  feed_noise_bursts(
      p, e, 160,
      [](int b) { return 0.05f + 0.6f * std::pow(std::sin(b * 0.06f), 2.0f) * ((b / 20) % 2 ? 1.0f : 0.35f); },
      {304, 305, 306});
}

// Loud audio: the output bars sit at the ceiling and the gain line dips.
void feed_limiter(Plugin& p, Editor& e) {
  p.activate();
  p.set(102, 0.5);
  p.set(105, 0.2);
  p.run(std::vector<float>(64, 0.0f), std::vector<float>(64, 0.0f));
  state_to_controller(p);
  feed_noise_bursts(
      p, e, 160, [](int b) { return 0.1f + 0.5f * std::pow(std::sin(b * 0.06f), 2.0f) * ((b / 20) % 2 ? 1.0f : 0.4f); },
      {306});
}

// Output bars and the gain line are on the screen.
void check_bars_and_gain_line(Plugin&, Editor& e) {
  const TracePixels shown = trace_pixels(*e.off);
  EXPECT_GT(shown.bars, 500);
  EXPECT_GT(shown.gain, 30);
}

void feed_saturator(Plugin& p, Editor& e) {
  p.activate();
  p.set(101, 0.6);
  p.run(std::vector<float>(64, 0.0f), std::vector<float>(64, 0.0f));
  for (int b = 0; b < 140; ++b) {
    const float envelope = 0.05f + 0.9f * std::pow(std::sin(b * 0.05f), 2.0f);
    p.run(noise(441, 100u + b, envelope), noise(441, 900u + b, envelope));
    if (b % 5 == 4) e.off->advanceTime(50);
  }
  e.off->advanceTime(50);
}

void check_saturator(Plugin&, Editor& e) {
  EXPECT_GT(e.pixels(kLevelViewRect, 0xFF4696DCu), 500);  // output bars
}

// Unity gain, ceiling 0.36: the input bars stand above the clipped output.
void feed_clipper(Plugin& p, Editor& e) {
  p.activate();
  p.set(101, 0.334);
  p.set(102, 0.2);
  p.run(std::vector<float>(64, 0.0f), std::vector<float>(64, 0.0f));
  text_of(p.controller(), 102, 0.2);
  for (int b = 0; b < 120; ++b) {
    const float envelope = 0.05f + 0.8f * std::pow(std::sin(b * 0.06f), 2.0f);
    p.run(noise(441, 100u + b, envelope), noise(441, 900u + b, envelope));
    if (b % 3 == 2) e.off->advanceTime(50);
  }
  e.off->advanceTime(50);
}

void check_clipper(Plugin&, Editor& e) {
  EXPECT_GT(e.pixels(kLevelViewRect, 0xFF8C1E82u), 200);  // input bars
  EXPECT_GT(e.pixels(kLevelViewRect, 0xFF3C8CE6u), 500);  // output bars
}

// A mix with learning on, the output values returned to the controller as a host does:
// the band meters and their marks at the learned limits.
void feed_fourband(Plugin& p, Editor& e) {
  p.activate();
  state_to_controller(p);
  for (ParamID id : {400u, 401u}) {  // Display and Learn
    p.controller()->setParamNormalized(id, 1.0);
    p.set(id, 1.0);
  }
  std::vector<float> mix(441);
  Lcg rng{5u};
  for (int b = 0; b < 100; ++b) {
    for (int i = 0; i < 441; ++i) {
      const double t = (441.0 * b + i) / 44100.0;
      const double n = rng.uniform();
      mix[i] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 80.0 * t) + 0.25 * std::sin(2.0 * M_PI * 330.0 * t) +
                                  0.05 * n * (1.0 + std::sin(2.0 * M_PI * 2.0 * t)));
    }
    p.run(mix, mix);
    p.returnOutputs();
    if (b % 5 == 4) e.off->advanceTime(50);
  }
  e.off->advanceTime(100);
}

void check_fourband(Plugin& p, Editor& e) {
  const auto& view = static_cast<const DiagramFourBandView&>(*e.diagram);
  for (int b = 1; b <= 4; ++b) {
    const float limit = static_cast<float>(0.8 * p.controller()->getParamNormalized(102 + b - 1) + 0.2);
    EXPECT_EQ(view.getBandLimit(b), limit) << b;
    EXPECT_EQ(view.getBandLevel(b), static_cast<float>(p.output(302 + b - 1))) << b;
    // The mark: red (through the diagram's faint overlay) across the band's range.
    const int y = 16 + 98 - DiagramFourBandView::barHeight(limit);
    const int x = static_cast<int>(view.meterLeft(b)) + 5;
    const Steinberg::uint32 px = e.off->pixel(x, y);
    EXPECT_GT((px >> 16) & 255, 150u) << b;
    EXPECT_LT((px >> 8) & 255, 90u) << b;
    // Meter lines up to the band's level: every other row from the bottom.
    // (the row at 114 lies on the view's edge, the one at 112 under the overlay's frame)
    const Steinberg::uint32 bottom = e.off->pixel(x, 110);
    EXPECT_GT(bottom & 255, 200u) << b;
  }
}

// The curve display with the level of the last slots lit: Display from the parameter, the
// curve from the texts asked for.
void feed_saturator_curve(Plugin& p, Editor& e) {
  p.activate();
  p.controller()->setParamNormalized(400, 1.0);
  text_of(p.controller(), 102, 0.3);
  p.run(noise(1000, 5u, 0.45f), noise(1000, 6u, 0.45f));
  e.off->advanceTime(50);
}

void feed_clipper_curve(Plugin& p, Editor& e) {
  p.activate();
  p.controller()->setParamNormalized(400, 1.0);
  text_of(p.controller(), 102, 0.5);
  text_of(p.controller(), 103, 0.6);
  p.run(noise(1000, 5u, 0.45f), noise(1000, 6u, 0.45f));
  e.off->advanceTime(50);
}

std::int32_t compressor_column(float v) { return qx::LevelView::column(gain_to_norm(v, 0, -18)); }
std::int32_t fourband_column(float v) { return DiagramFourBandView::barHeight(std::min(v, 1.0f)); }

constexpr int32 kAutomate = ParameterInfo::kCanAutomate;
constexpr int32 kBypassFlags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;

const Row kCompressorRow = {
    .name = "QXCompress",
    .kind = &kCompressor,
    .resources = QX_COMPRESSOR_RESOURCES,
    .parameters =
        {
            {100, "Bypass", "", "", 1, 0, kBypassFlags},
            {101, "Gain", "Gain", "dB", 0, 0.5, kAutomate},
            {102, "Limit", "Limit", "dB", 0, 0.5, kAutomate},
            {103, "Ratio", "Ratio", "%", 0, 0.5, kAutomate},
            {104, "Attack", "Attack", "%", 0, 0.5, kAutomate},
            {105, "Decay", "Decay", "%", 0, 0.5, kAutomate},
            {106, "Knee", "", "", 1, 0, kAutomate},
            {107, "Rms", "", "", 1, 0, kAutomate},
            {108, "Peek", "", "", 1, 0, kAutomate},
            {400, "Display", "", "", 1, 0, kAutomate},
        },
    .texts =
        {
            {101, 0.5, "3.0 dB"},
            {101, 0.0, "-6.0 dB"},
            {102, 0.75, "-6.0 dB"},
            {102, 0.0, "-24.0 dB"},
            {103, 0.175, "3:1"},
            {103, 1.0, "10:1"},
            {104, 0.5, "28 ms"},
            {104, 1.0, "55 ms"},
            {105, 0.705, "200 ms"},
            {105, 0.0, "10 ms"},
            {400, 0.5, "Waveform"},
            {400, 1.0, "Curve"},
        },
    .stateIds = {101, 102, 103, 104, 105, 106, 107, 108, 400},
    .initial = {0.335f, 0.75f, 0.175f, 0.35f, 0.705f, 0.0f, 0.0f, 1.0f, 0.0f},
    .whole = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f},
    .cut = {0.125f, 0.625f, 0.5f, 0.875f, 0.375f, 1.0f, 1.0f, 0.0f},
    .changing = 104,
    .splitSettings = {{{101, 0.7}, {103, 0.8}}, {{107, 1.0}, {106, 1.0}, {104, 0.0}}},
    .splitRate = 44100.0,
    .splitMaxBlock = 8192,
    .column = compressor_column,
    .scrollCounterAfterFourSlots = 4,
    .slotInColumn98 = -1,
    .inputTraceIsTheInput = true,
    .viewName = "DiagramCompressView",
    .viewDisplayName = "Diagram Compress View",
    .viewRect = CRect(18, 18, 117, 117),
    .fillView = push_levels,
    .displaysThatDrawNothing = {0.5f},
    .feedScreenshot = feed_compressor,
    .checkScreenshot = check_bars_and_gain_line,
    .feedCurve = nullptr,
};
const Row kLimiterRow = {
    .name = "QXLimit",
    .kind = &kLimiter,
    .resources = QX_LIMITER_RESOURCES,
    .parameters =
        {
            {100, "Bypass", "", "", 1, 0, kBypassFlags},
            {101, "Gain", "Gain", "dB", 0, 0.2, kAutomate},
            {102, "Limit", "Limit", "dB", 0, 0.9, kAutomate},
            {104, "Lookahead", "Lookahead", "ms", 0, 0.2, kAutomate},
            {105, "Release", "Release", "ms", 0, 0.6, kAutomate},
        },
    .texts =
        {
            {101, 0.2, "-2.4 dB"},
            {101, 1.0, "12.0 dB"},
            {102, 0.9, "-0.9 dB"},
            {102, 0.0, "-9.0 dB"},
            {102, 1.0, "0.0 dB"},
            {104, 0.2, "12 ms"},
            {104, 1.0, "55 ms"},
            {105, 0.6, "180 ms"},
            {105, 1.0, "300 ms"},
            {105, 0.0, "1 ms"},
            {105, 0.335, "101 ms"},
            // Values no host should send still give short texts.
            {102, 1e30, "0.0 dB", false},
            {105, std::nan(""), "1 ms", false},
        },
    .stateIds = {101, 102, 104, 105},
    .initial = {0.665f, 0.995f, 0.355f, 0.335f},
    .whole = {0.25f, 0.25f, 0.25f, 0.25f},
    .cut = {0.125f, 0.625f, 0.875f},
    .changing = 105,
    .splitSettings = {{{105, 0.02}}},
    .splitRate = 48000.0,
    .splitMaxBlock = 8192,
    .column = qx::LevelView::column,
    .scrollCounterAfterFourSlots = 4,
    .slotInColumn98 = -1,
    .inputTraceIsTheInput = true,
    .viewName = "DiagramLimitView",
    .viewDisplayName = "Diagram Limit View",
    .viewRect = CRect(18, 18, 117, 117),
    .fillView = push_levels,
    .displaysThatDrawNothing = {1.0f},
    .feedScreenshot = feed_limiter,
    .checkScreenshot = check_bars_and_gain_line,
    .feedCurve = nullptr,
};
const Row kSaturatorRow = {
    .name = "QXSaturate",
    .kind = &kSaturator,
    .resources = QX_SATURATOR_RESOURCES,
    .parameters =
        {
            {100, "Bypass", "", "", 1, 0, kBypassFlags},
            {101, "Gain", "Gain", "dB", 0, 0.5, kAutomate},
            {102, "Limit", "Limit", "dB", 0, 0.5, kAutomate},
            {103, "Out", "Out", "%", 0, 0.5, kAutomate},
            {201, "Mode", "", "", 1, 0, kAutomate},
            {400, "Display", "", "", 1, 0, kAutomate},
        },
    .texts =
        {
            {101, 0.0, "-12.0 dB"},
            {101, 0.5, "6.0 dB"},
            {101, 1.0, "24.0 dB"},
            {101, 0.332, "-0.0 dB", false},  // reads back as 0.0 dB
            {102, 0.0, "20%"},
            {102, 0.5, "60%"},
            {102, 1.0, "100%"},
            {103, 0.5, "0.0 dB"},
            {103, 0.0, "-12.0 dB"},
            {103, 1.0, "12.0 dB"},
            {400, 0.5, "Waveform"},
            {400, 1.0, "Curve"},
            // Values no host should send.
            {102, 1e30, "1000000019%", false},
            {101, 1e30, "1000000000.0 dB", false},
        },
    .stateIds = {101, 102, 103, 201, 400},
    .initial = {0.332, 0.5, 0.5, 0.0, 0.0},
    .whole = {0.25f, 0.75f, 0.125f, 1.0f, 1.0f},
    .cut = {0.5f, 0.5f, 0.5f, 0.0f},
    .changing = 201,
    .splitSettings = {{{101, 0.7}, {201, 0.0}}, {{101, 0.7}, {201, 1.0}}},
    .splitRate = 48000.0,
    .splitMaxBlock = 512,
    .column = DiagramSaturationView::halfHeight,
    .scrollCounterAfterFourSlots = 4,
    .slotInColumn98 = -1,
    .inputTraceIsTheInput = true,
    .viewName = "DiagramSaturationView",
    .viewDisplayName = "Diagram Saturation View",
    .viewRect = kLevelViewRect,
    .fillView = push_levels,
    .displaysThatDrawNothing = {0.5f},
    .feedScreenshot = feed_saturator,
    .checkScreenshot = check_saturator,
    .feedCurve = feed_saturator_curve,
};
const Row kClipperRow = {
    .name = "QXClip",
    .kind = &kClipper,
    .resources = QX_CLIPPER_RESOURCES,
    .parameters =
        {
            {100, "Bypass", "", "", 1, 0, kBypassFlags},
            {101, "Gain", "Gain", "dB", 0, 0.5, kAutomate},
            {102, "Limit", "Limit", "dB", 0, 0.5, kAutomate},
            {103, "Soft", "Soft", "%", 0, 0.5, kAutomate},
            {400, "Display", "", "", 1, 0, kAutomate},
        },
    .texts =
        {
            {101, 1.0, "24.0 dB"},
            {101, 0.0, "-12.0 dB"},
            {102, 0.0, "20%"},
            {102, 0.5, "60%"},
            {102, 1.0, "100%"},
            {103, 0.0, "0%"},
            {103, 1.0, "100%"},
            {103, 0.5, "50%"},
            {400, 1.0, "Curve"},
            {400, 0.0, "Waveform"},
            {400, 0.5, "Waveform"},
            // Display names the mode the processor keeps: 0.7 is stored (and reloaded) as 0.
            {400, 0.7, "Waveform", false},
            {400, 0.999, "Waveform", false},
            {101, 0.334, "0.0 dB", false},
            {102, 0.755, "80%", false},
            // Values no host should send.
            {103, 1e30, "999999999%", false},
            {102, -1e30, "-999999979%", false},
        },
    .stateIds = {101, 102, 103, 400},
    .initial = {0.334, 0.755, 0.5, 0.0},
    .whole = {0.25f, 0.75f, 0.125f, 1.0f},
    .cut = {0.5f, 0.5f, 0.5f},
    .changing = 103,
    .splitSettings = {{{101, 0.8}, {103, 0.3}}},
    .splitRate = 96000.0,
    .splitMaxBlock = 1024,
    .column = DiagramClipView::barHeight,
    .scrollCounterAfterFourSlots = 1,
    .slotInColumn98 = 1,
    .inputTraceIsTheInput = true,
    .viewName = "DiagramClipView",
    .viewDisplayName = "Diagram Clip View",
    .viewRect = kLevelViewRect,
    .fillView = push_levels,
    .displaysThatDrawNothing = {0.5f},
    .feedScreenshot = feed_clipper,
    .checkScreenshot = check_clipper,
    .feedCurve = feed_clipper_curve,
};
const Row kFourBandRow = {
    .name = "QX4BandClip",
    .kind = &kFourBand,
    .resources = QX_FOURBAND_RESOURCES,
    .parameters =
        {
            {100, "Bypass", "", "", 1, 0, kBypassFlags},
            {401, "Learn", "", "", 1, 0, kAutomate},
            {101, "Gain", "Gain", "dB", 0, 0.5, kAutomate},
            {102, "Low", "Limit", "dB", 0, 0.5, kAutomate},
            {103, "Mid Low", "Mid Low", "dB", 0, 0.5, kAutomate},
            {104, "Mid Hi", "Mid Hi", "dB", 0, 0.5, kAutomate},
            {105, "Hight", "Hight", "dB", 0, 0.5, kAutomate},
            {106, "Soft", "Soft", "%", 0, 0.5, kAutomate},
            {200, "Band", "Band", "%", 0, 0, kAutomate},
            {400, "Display", "", "", 1, 0, kAutomate},
        },
    .texts =
        {
            {101, 0.0, "-12.0 dB"},
            {101, 1.0, "24.0 dB"},
            {101, 0.5, "6.0 dB"},
            {101, 0.3333333, "-0.0 dB", false},
            {102, 0.0, "20%"},
            {103, 1.0, "100%"},
            {104, 0.755, "80%"},
            {105, 0.5, "60%"},
            {106, 0.5, "50%"},
            {400, 1.0, "Curve"},
            {400, 0.5, "Waveform"},
        },
    .stateIds = {101, 102, 103, 104, 105, 106, 200, 400},
    .initial = {0.3333333, 0.755, 0.755, 0.755, 0.755, 0.5, 0.0, 0.0},
    .whole = {0.5f, 0.1f, 0.2f, 0.3f, 0.4f, 0.25f, 0.75f, 1.0f},
    .cut = {0.1f, 0.2f, 0.3f, 0.4f, 0.625f, 0.875f, 0.25f},
    .changing = 200,
    .splitSettings = {{{101, 0.5}, {106, 0.3}}, {{200, 0.5}, {101, 0.7}}},
    .splitRate = 44100.0,
    .splitMaxBlock = 512,
    .column = fourband_column,
    .scrollCounterAfterFourSlots = 1,
    .slotInColumn98 = 1,
    .inputTraceIsTheInput = false,
    .viewName = "DiagramClipView",
    .viewDisplayName = "Diagram Clip View",
    .viewRect = CRect(15, 15, 114, 114),
    .fillView = push_levels_and_band_level,
    .displaysThatDrawNothing = {0.5f},
    .feedScreenshot = feed_fourband,
    .checkScreenshot = check_fourband,
    .feedCurve = nullptr,
};

// The table: a row per plug-in.
const Row* const kRows[] = {&kCompressorRow, &kLimiterRow, &kSaturatorRow, &kClipperRow, &kFourBandRow};

// ---- the tests ------------------------------------------------------------------------------

class LevelPlugins : public ::testing::TestWithParam<const Row*> {
 protected:
  const Row& row() const { return *GetParam(); }
};

// Rows print as their plug-in's name (in test listings too).
void PrintTo(const Row* row, std::ostream* os) { *os << row->name; }

std::vector<const Row*> all_rows() { return {std::begin(kRows), std::end(kRows)}; }

std::vector<const Row*> rows_with_a_curve_display() {
  std::vector<const Row*> rows;
  for (const Row* r : kRows)
    if (r->feedCurve != nullptr) rows.push_back(r);
  return rows;
}

// ---- controller

TEST_P(LevelPlugins, ParametersInTableOrder) {
  const auto p = row().kind->make();
  expect_parameters(*p->controller(), row().parameters);
}

// Every text a value shows reads back to a value within 0..1 that shows it again; texts of
// values no host should send stay short and are numbers.
TEST_P(LevelPlugins, TextsAndTheirReadBack) {
  const auto p = row().kind->make();
  expect_texts(p->controller(), row().texts);
  for (const ParamRow& r : row().parameters) {
    if (r.stepCount != 0) continue;
    for (double v : {1e300, -1e300, 1e30, -1e30, std::nan("")}) {
      const std::string t = text_of(p->controller(), r.id, v);
      EXPECT_LT(t.size(), 20u) << r.id << " " << v << " " << t;
      EXPECT_EQ(t.find("inf"), std::string::npos) << r.id << " " << v << " " << t;
      EXPECT_EQ(t.find("nan"), std::string::npos) << r.id << " " << v << " " << t;
    }
  }
}

// ---- state

// A stream with the bypass word and every value is taken whole and written back byte for
// byte; any shorter stream changes nothing in the processor, nor in the controller, which
// answers kResultFalse.
TEST_P(LevelPlugins, StateIsAllOrNothing) {
  const Row& r = row();
  const std::size_t n = r.stateIds.size();
  ASSERT_EQ(r.initial.size(), n);
  ASSERT_EQ(r.whole.size(), n);
  ASSERT_EQ(r.cut.size(), n - 1);

  // Every cut of a fresh plug-in's stream, down to nothing: the bypass word alone, part of
  // it, no byte at all.
  for (std::size_t length = 0; length + 1 < 4 * (n + 1); ++length) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    const auto p = r.kind->make();
    const std::vector<char> fresh = p->processorState();
    std::vector<char> bytes = effect_state(1, r.cut);
    bytes.resize(length, 0);
    ByteStream cut(bytes);
    EXPECT_EQ(p->component()->setState(&cut), kResultFalse);
    EXPECT_FALSE(p->isBypassed());
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(p->value(i), r.initial[i]) << r.stateIds[i];
    EXPECT_EQ(p->processorState(), fresh);
    // The controller, as the processor: every value as it was.
    std::vector<double> before;
    for (ParamID id : r.stateIds) before.push_back(p->controller()->getParamNormalized(id));
    const double bypassBefore = p->controller()->getParamNormalized(100);
    ByteStream again(bytes);
    EXPECT_EQ(p->controller()->setComponentState(&again), kResultFalse);
    EXPECT_EQ(p->controller()->getParamNormalized(100), bypassBefore);
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_EQ(p->controller()->getParamNormalized(r.stateIds[i]), before[i]) << r.stateIds[i];
  }

  // A whole stream, then a cut one that would change every value it holds.
  const auto p = r.kind->make();
  MemoryStream* whole = stream_of(1, r.whole);
  EXPECT_EQ(p->component()->setState(whole), kResultOk);
  whole->release();
  EXPECT_TRUE(p->isBypassed());
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(p->value(i), static_cast<double>(r.whole[i])) << r.stateIds[i];
  const std::vector<char> written = p->processorState();
  EXPECT_EQ(written, effect_state(1, r.whole));
  MemoryStream* cut = stream_of(0, r.cut);
  EXPECT_EQ(p->component()->setState(cut), kResultFalse);
  cut->release();
  EXPECT_TRUE(p->isBypassed());
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(p->value(i), static_cast<double>(r.whole[i])) << r.stateIds[i];
  EXPECT_EQ(p->processorState(), written);
  // The controller reads the processor's own stream whole.
  MemoryStream* own = stream_of(1, r.whole);
  EXPECT_EQ(p->controller()->setComponentState(own), kResultOk);
  own->release();
  EXPECT_EQ(p->controller()->getParamNormalized(100), 1.0);
  for (std::size_t i = 0; i < n; ++i)
    EXPECT_EQ(p->controller()->getParamNormalized(r.stateIds[i]), static_cast<double>(r.whole[i])) << r.stateIds[i];

  EXPECT_EQ(p->component()->setState(nullptr), kResultFalse);
  EXPECT_EQ(p->controller()->setComponentState(nullptr), kResultFalse);
}

// ---- processing

TEST_P(LevelPlugins, NothingAllocatedWhileProcessing) {
  const auto p = row().kind->make();
  p->activate();
  EXPECT_EQ(p->allocationsWhileProcessing(row().changing), 0);
}

// 5.1 passes the bus rule, but the engines process one or two channels: all six carry
// their input, processing or bypassed.
TEST_P(LevelPlugins, SurroundChannelsCarryTheirInput) {
  const auto p = row().kind->make();
  SpeakerArrangement arr = SpeakerArr::k51;
  ASSERT_EQ(p->processor()->setBusArrangements(&arr, 1, &arr, 1), kResultOk);
  p->start(44100.0, 4096);
  for (bool bypassed : {false, true}) {
    qx::test::WideBlock b(6, 6, 1024);
    ASSERT_EQ(b.run(p->processor(), bypassed), kResultOk);
    for (std::size_t c = 0; c < 6; ++c) EXPECT_TRUE(b.carriesInput(c)) << c << (bypassed ? " bypassed" : "");
  }
}

// Blocks of 1, 64 and 997 frames and blocks longer than announced give the same audio as
// one block of the whole stream.
TEST_P(LevelPlugins, BlockSplitsGiveTheSameAudio) {
  const int n = 12000;
  const std::vector<float> left = noise(n, 31u, 1.2f), right = noise(n, 32u, 0.6f);
  for (const Settings& settings : row().splitSettings) {
    std::vector<float> reference[2];
    for (int block : {n, 1, 64, 997}) {
      const auto p = row().kind->make(kMessagesToLog);
      p->activate(row().splitRate, row().splitMaxBlock);
      for (const auto& [id, v] : settings) p->set(id, v);
      std::vector<float> out[2];
      for (int start = 0; start < n; start += block) {
        const int length = std::min(block, n - start);
        p->run(std::vector<float>(left.begin() + start, left.begin() + start + length),
               std::vector<float>(right.begin() + start, right.begin() + start + length));
        for (int c = 0; c < 2; ++c) out[c].insert(out[c].end(), p->out(c).begin(), p->out(c).end());
      }
      for (int c = 0; c < 2; ++c) {
        if (reference[c].empty())
          reference[c] = out[c];
        else
          EXPECT_TRUE(same_samples(out[c], reference[c])) << "blocks of " << block << ", channel " << c << ", "
                                                          << settings.front().first << "=" << settings.front().second;
      }
    }
  }
}

// ---- display

// "Process Data" from the processor reaches the view through the controller's feed, once
// the view's timer runs on the UI thread; a bypassed block shows no output (and no gain
// reduction).
TEST_P(LevelPlugins, ProcessDataReachesTheViewOnItsTimer) {
  const Row& r = row();
  const auto p = r.kind->make();
  Editor e(r, *p);
  ASSERT_TRUE(e.open());
  p->activate();
  const qx::LevelView::Columns openedIn = *r.kind->columns(*e.diagram, Trace::Input);
  std::vector<float> left(1000), right(1000, -0.05f);
  for (int i = 0; i < 1000; ++i) left[i] = 0.1f + 0.0005f * i;
  p->run(left, right);
  const PeakTrace& in = *p->trace(Trace::Input);
  const PeakTrace& out = *p->trace(Trace::Output);
  ASSERT_EQ(in.index, 4);
  if (r.inputTraceIsTheInput) {
    EXPECT_EQ(in.slot[3], 0.1f + 0.0005f * 879);
  }
  EXPECT_EQ(p->feed().waiting(), 4u);
  EXPECT_EQ(*r.kind->columns(*e.diagram, Trace::Input), openedIn);  // nothing before the timer
  e.off->advanceTime(50);
  EXPECT_EQ(p->feed().waiting(), 0u);
  EXPECT_EQ(e.diagram->getScrollCounter(), r.scrollCounterAfterFourSlots);
  const auto& inColumns = *r.kind->columns(*e.diagram, Trace::Input);
  const auto& outColumns = *r.kind->columns(*e.diagram, Trace::Output);
  EXPECT_EQ(inColumns[99], r.column(in.slot[3]));
  if (const float newest = r.kind->newestInput(*e.diagram); !std::isnan(newest)) {
    EXPECT_EQ(newest, in.slot[3]);
  }
  EXPECT_EQ(outColumns[99], r.column(out.slot[3]));
  if (r.slotInColumn98 >= 0) {
    EXPECT_EQ(inColumns[98], r.column(in.slot[r.slotInColumn98]));
  }
  const auto* gainColumns = r.kind->columns(*e.diagram, Trace::Gain);
  if (gainColumns != nullptr) {
    EXPECT_EQ((*gainColumns)[99], r.column(p->trace(Trace::Gain)->slot[3]));
    EXPECT_EQ((*gainColumns)[99], 0);  // no reduction yet: gain 1, top row
  }
  // A bypassed block: output slots 0 (bottom row), gain slots 1 (top row).
  p->set(100, 1.0);
  p->run(std::vector<float>(1000, 0.5f), std::vector<float>(1000, 0.5f));
  e.off->advanceTime(50);
  EXPECT_EQ(outColumns[99], r.column(0.0f));
  if (gainColumns != nullptr) {
    EXPECT_EQ((*gainColumns)[99], 0);
  }
}

// Without an editor the feed is closed: "Process Data" leaves nothing waiting.
TEST_P(LevelPlugins, ClosedEditorDropsTheSlots) {
  const auto p = row().kind->make();
  Editor e(row(), *p);
  ASSERT_TRUE(e.open());
  p->activate();
  EXPECT_TRUE(p->feed().isOpen());
  e.close();
  EXPECT_FALSE(p->editorOpen());
  EXPECT_FALSE(p->feed().isOpen());
  p->run(std::vector<float>(1000, 0.5f), std::vector<float>(1000, 0.5f));
  EXPECT_EQ(p->feed().waiting(), 0u);
}

// Audio through the processor while the editor is open; the picture is kept for a look
// (QX_SCREENSHOT names the file).
TEST_P(LevelPlugins, ScreenshotOfTheScrollingDisplay) {
  const auto p = row().kind->make();
  Editor e(row(), *p);
  ASSERT_TRUE(e.open());
  row().feedScreenshot(*p, e);
  e.renderAndKeep("QX_SCREENSHOT");
  row().checkScreenshot(*p, e);
}

// ---- the level view on its own

TEST_P(LevelPlugins, ViewCreatorAndTimer) {
  const auto creator = row().kind->viewCreator();
  EXPECT_STREQ(creator->getViewName(), row().viewName);
  EXPECT_STREQ(creator->getBaseViewName(), "CControl");
  EXPECT_STREQ(creator->getDisplayName(), row().viewDisplayName);
  VSTGUI::UIAttributes attributes;
  VSTGUI::CView* made = creator->create(attributes, nullptr);
  auto* view = dynamic_cast<qx::LevelView*>(made);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getViewSize(), CRect(0, 0, 0, 0));
  EXPECT_EQ(view->getTag(), -1);
  EXPECT_EQ(view->getListener(), nullptr);
  EXPECT_EQ(view->getDrawBackground(), nullptr);
  ASSERT_NE(view->getTimer(), nullptr);
  EXPECT_TRUE(view->getTimer()->isRunning());
  EXPECT_EQ(view->getTimer()->getFireTime(), 50u);
  EXPECT_EQ(view->notify(nullptr, VSTGUI::CVSTGUITimer::kMsgTimer), VSTGUI::kMessageNotified);
  EXPECT_EQ(view->isDataDirty(), 0);
  EXPECT_EQ(view->notify(nullptr, "something else"), VSTGUI::kMessageUnknown);
  EXPECT_EQ(view->newCopy(), nullptr);
  made->forget();
}

// A display value that is no mode of the view draws nothing over the bitmap, whatever
// the view holds; the scrolling display (0) draws what it holds.
TEST_P(LevelPlugins, OtherDisplayValuesDrawOnlyTheBitmap) {
  auto drawn = [&](float display) {
    qx::LevelView* view = row().kind->makeView(row().viewRect);
    row().fillView(*view);
    row().kind->setDisplay(*view, display);
    Canvas c;
    c.ctx->setClipRect(view->getViewSize());
    view->draw(c.ctx);
    view->forget();
    return c.drawn();
  };
  EXPECT_GT(drawn(0.0f), 1000);
  for (float display : row().displaysThatDrawNothing) EXPECT_EQ(drawn(display), 0) << display;
}

INSTANTIATE_TEST_SUITE_P(Each, LevelPlugins, ::testing::ValuesIn(all_rows()), qx::test::RowName());

// The curve display with the level of the last slots lit (QX_SCREENSHOT_CURVE names the
// file): the curve in red, the lit part in cyan.
class LevelCurves : public LevelPlugins {};

TEST_P(LevelCurves, ScreenshotOfTheCurve) {
  const auto p = row().kind->make();
  Editor e(row(), *p);
  ASSERT_TRUE(e.open());
  row().feedCurve(*p, e);
  e.renderAndKeep("QX_SCREENSHOT_CURVE");
  EXPECT_GT(e.pixels(row().viewRect, 0xFF32FAFFu), 20);  // lit
  EXPECT_GT(e.pixels(row().viewRect, 0xFFC83232u), 20);  // red
}

INSTANTIATE_TEST_SUITE_P(Each, LevelCurves, ::testing::ValuesIn(rows_with_a_curve_display()), qx::test::RowName());

}  // namespace
