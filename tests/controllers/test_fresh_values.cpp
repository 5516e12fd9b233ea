// A freshly created controller, before any state: every plug-in's shows the values its
// processor starts with, as a host that never restores a project sees and sends them back.
// - Every parameter reads what a second controller reads after setComponentState of a
//   fresh processor's state (as float32, the state's precision), with the same text, and,
//   where the processor holds the parameter, exactly the processor's own double unless the
//   controller's rules make another value of it (a lit radio button).
// - Taking these values tells the host nothing: no edit, no restart, no message.
// - A host that sends every value a fresh controller shows to a fresh processor in its
//   first block leaves the output bit for bit as it is without them (the ten effects).
// The declared defaults (ParameterInfo) are held by each plug-in's own parameter table tests.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "plugins/amp/amp_controller.h"
#include "plugins/amp/amp_processor.h"
#include "plugins/bass/bass_controller.h"
#include "plugins/bass/bass_processor.h"
#include "plugins/clipper/clipper_controller.h"
#include "plugins/clipper/clipper_processor.h"
#include "plugins/compressor/compressor_controller.h"
#include "plugins/compressor/compressor_processor.h"
#include "plugins/delay/delay_controller.h"
#include "plugins/delay/delay_processor.h"
#include "plugins/drums/drum_controller.h"
#include "plugins/drums/drum_processor.h"
#include "plugins/exciter/exciter_controller.h"
#include "plugins/exciter/exciter_processor.h"
#include "plugins/fourband/fourband_controller.h"
#include "plugins/fourband/fourband_processor.h"
#include "plugins/limiter/limiter_controller.h"
#include "plugins/limiter/limiter_processor.h"
#include "plugins/reverb/reverb_controller.h"
#include "plugins/reverb/reverb_processor.h"
#include "plugins/saturator/saturator_controller.h"
#include "plugins/saturator/saturator_processor.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tests/support/connection_peer.h"
#include "tests/support/host_doubles.h"
#include "tests/support/parameters.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"
#include "tests/support/table_rows.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// What a fresh processor holds: its state stream, and its own value of each parameter it
// holds (bypass and switches as 0 or 1).
struct ProcessorStart {
  std::vector<char> state;
  std::map<ParamID, double> values;
};

template <class Processor, class Controller>
ProcessorStart effect_start(const std::vector<ParamID>& ids) {
  qx::test::PluginPair<Processor, Controller> fresh(qx::test::kUnconnected);
  Processor* p = fresh.processor;
  ProcessorStart start;
  start.state = fresh.processorState();
  for (ParamID id : ids) {
    if (id == qx::kBypassId) start.values[id] = p->isBypassed() ? 1.0 : 0.0;
    for (std::size_t i = 0; i < Processor::kSwitchIds.size(); ++i)
      if (Processor::kSwitchIds[i] == id) start.values[id] = p->isSwitchOn(i) ? 1.0 : 0.0;
    if (const int slot = Processor::slotOf(id); slot >= 0) start.values[id] = p->value(static_cast<std::size_t>(slot));
  }
  return start;
}

ProcessorStart drum_start(const std::vector<ParamID>& ids) {
  using namespace Steinberg::Vst::QXDrums;
  qx::test::PluginPair<PlugProcessor, PlugController> fresh(qx::test::kUnconnected);
  ProcessorStart start;
  start.state = fresh.processorState();
  for (ParamID id : ids)
    if (id >= static_cast<ParamID>(kParamSet) && id <= static_cast<ParamID>(kParamHiHat))
      start.values[id] = fresh.processor->param(static_cast<int32>(id) - kParamSet);
  return start;
}

// The same signal as the processor renders it with and without the values a fresh
// controller shows sent in the first block (every parameter a host may set).
template <class Processor, class Controller>
void expect_shown_values_change_nothing() {
  qx::test::PluginPair<Processor, Controller> quiet, sent;
  quiet.activate(44100.0, 512);
  sent.activate(44100.0, 512);
  int32 changes = 0;
  for (int32 i = 0; i < sent.controller->getParameterCount(); ++i) {
    ParameterInfo info{};
    ASSERT_EQ(sent.controller->getParameterInfo(i, info), kResultOk);
    if (info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsProgramChange)) continue;
    sent.set(info.id, sent.controller->getParamNormalized(info.id));
    ++changes;
  }
  ASSERT_GT(changes, 0);
  // A mix on the left, noise on the right; long enough for the longest delay to sound.
  const std::vector<float> left = qx::test::mix(32768, 44100.0), right = qx::test::noise(32768, 29u, 0.3f);
  for (std::size_t start = 0; start < left.size(); start += 512) {
    const std::vector<float> l(left.begin() + static_cast<long>(start), left.begin() + static_cast<long>(start + 512));
    const std::vector<float> r(right.begin() + static_cast<long>(start),
                               right.begin() + static_cast<long>(start + 512));
    quiet.run(l, r);
    sent.run(l, r);
    ASSERT_TRUE(qx::test::same_samples(quiet.out[0], sent.out[0]) && qx::test::same_samples(quiet.out[1], sent.out[1]))
        << "the block at frame " << start << " differs";
  }
}

struct Plugin {
  const char* name;
  FUnknown* (*createController)(void*);
  ProcessorStart (*start)(const std::vector<ParamID>&);
  void (*renderWithShownValues)();  // effects only
};

template <class Processor, class Controller>
constexpr Plugin effect(const char* name) {
  return {name, Controller::createInstance, effect_start<Processor, Controller>,
          expect_shown_values_change_nothing<Processor, Controller>};
}

const Plugin kPlugins[] = {
    effect<QXAmp::PlugProcessor, QXAmp::PlugController>("QXAmp"),
    effect<QXBass::PlugProcessor, QXBass::PlugController>("QXBass"),
    effect<QXClip::PlugProcessor, QXClip::PlugController>("QXClip"),
    effect<QXCompress::PlugProcessor, QXCompress::PlugController>("QXCompress"),
    effect<QXDelay::PlugProcessor, QXDelay::PlugController>("QXDelay"),
    {"QXDrums", QXDrums::PlugController::createInstance, drum_start, nullptr},
    effect<QXExiter::PlugProcessor, QXExiter::PlugController>("QXExiter"),
    effect<QX4BandClip::PlugProcessor, QX4BandClip::PlugController>("QX4BandClip"),
    effect<QXLimit::PlugProcessor, QXLimit::PlugController>("QXLimit"),
    effect<QXReverb::PlugProcessor, QXReverb::PlugController>("QXReverb"),
    effect<QXSaturate::PlugProcessor, QXSaturate::PlugController>("QXSaturate"),
};

std::vector<const Plugin*> effects() {
  std::vector<const Plugin*> rows;
  for (const Plugin* p : qx::test::row_pointers(kPlugins))
    if (p->renderWithShownValues != nullptr) rows.push_back(p);
  return rows;
}

// A controller as the factory makes it, initialised; handler and peer (when given) are set
// before initialize, so that anything said while it takes its values would reach them.
IEditController* make_controller(const Plugin& plugin, HostApplication& host,
                                 qx::test::RecordingHandler* handler = nullptr,
                                 qx::test::ConnectionPeer* peer = nullptr) {
  FUnknown* made = plugin.createController(nullptr);
  EXPECT_NE(made, nullptr);
  IEditController* controller = nullptr;
  EXPECT_EQ(made->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)), kResultOk);
  made->release();
  if (handler != nullptr) {
    EXPECT_EQ(controller->setComponentHandler(handler), kResultOk);
  }
  if (peer != nullptr) {
    FUnknownPtr<IConnectionPoint> point(controller);
    EXPECT_TRUE(point);
    if (point) {
      EXPECT_EQ(point->connect(peer), kResultOk);
    }
  }
  EXPECT_EQ(controller->initialize(&host), kResultOk);
  return controller;
}

void drop(IEditController* controller, qx::test::ConnectionPeer* peer = nullptr) {
  if (peer != nullptr)
    if (FUnknownPtr<IConnectionPoint> point(controller); point) point->disconnect(peer);
  controller->setComponentHandler(nullptr);
  controller->terminate();
  controller->release();
}

std::vector<ParamID> ids_of(IEditController* c) {
  std::vector<ParamID> ids;
  for (int32 i = 0; i < c->getParameterCount(); ++i) {
    ParameterInfo info{};
    EXPECT_EQ(c->getParameterInfo(i, info), kResultOk);
    ids.push_back(info.id);
  }
  return ids;
}

class FreshController : public ::testing::TestWithParam<const Plugin*> {
 protected:
  HostApplication host;
};

TEST_P(FreshController, ShowsWhatTheProcessorStartsWith) {
  IEditController* fresh = make_controller(*GetParam(), host);
  const std::vector<ParamID> ids = ids_of(fresh);
  const ProcessorStart start = GetParam()->start(ids);
  IEditController* restored = make_controller(*GetParam(), host);
  std::vector<char> bytes = start.state;
  qx::test::ByteStream stream(bytes);
  ASSERT_EQ(restored->setComponentState(&stream), kResultOk);

  for (ParamID id : ids) {
    const double shown = fresh->getParamNormalized(id);
    const double afterState = restored->getParamNormalized(id);
    EXPECT_EQ(static_cast<float>(shown), static_cast<float>(afterState))
        << id << ": " << shown << " fresh, " << afterState << " after the fresh processor's state";
    EXPECT_EQ(qx::test::text_of(fresh, id, shown), qx::test::text_of(restored, id, afterState)) << id;
    const auto held = start.values.find(id);
    if (held != start.values.end() && static_cast<float>(held->second) == static_cast<float>(afterState))
      EXPECT_EQ(shown, held->second) << id << ": the processor holds " << held->second;
    else
      EXPECT_EQ(shown, afterState) << id << ": the value the controller's rules give";
  }
  drop(restored);
  drop(fresh);
}

TEST_P(FreshController, TellsTheHostNothing) {
  qx::test::RecordingHandler handler;
  qx::test::ConnectionPeer peer;
  IEditController* fresh = make_controller(*GetParam(), host, &handler, &peer);
  handler.controller = fresh;
  EXPECT_TRUE(handler.edits.empty()) << ::testing::PrintToString(handler.calls());
  EXPECT_EQ(handler.restarts.load(), 0);
  EXPECT_EQ(peer.delivered, 0) << ::testing::PrintToString(peer.ids());
  drop(fresh, &peer);
}

INSTANTIATE_TEST_SUITE_P(Each, FreshController, ::testing::ValuesIn(qx::test::row_pointers(kPlugins)),
                         qx::test::RowName());

class FreshEffect : public ::testing::TestWithParam<const Plugin*> {};

TEST_P(FreshEffect, ShownValuesSentBackChangeNothingItPlays) { GetParam()->renderWithShownValues(); }

INSTANTIATE_TEST_SUITE_P(Each, FreshEffect, ::testing::ValuesIn(effects()), qx::test::RowName());

}  // namespace
