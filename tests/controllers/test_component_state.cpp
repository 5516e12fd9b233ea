// Every plug-in's controller given its processor's state (setComponentState), against the
// processor given the same bytes (setState):
// - A state cut short (by 1 byte, 4 bytes, half) or holding a value no parameter can take
//   (NaN, a value outside 0..1 where a parameter goes) leaves the controller showing what
//   the processor holds afterwards: the values the processor kept (those it read before the
//   failure, where it keeps them). The drum sampler leaves its kit as it was, and so do its
//   values shown. When the controller applied nothing, the host hears nothing: no edit, no
//   restart.
// - A whole state is shown as the controller's own setParamNormalized leaves each value
//   when called in the stream's order.
// - Once the controller applied any value of a state (even one equal to the value held),
//   it asks the host once to read its values again (restartComponent with
//   kParamValuesChanged, nothing else); initialize and a state that applies nothing ask
//   nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ui/controller.h"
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
#include "tests/support/host_doubles.h"
#include "tests/support/table_rows.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

struct Plugin {
  const char* name;
  FUnknown* (*createProcessor)(void*);
  FUnknown* (*createController)(void*);
  std::vector<qx::StateField> fields;  // the processor's state stream up to its extras
  // The processor leaves what it plays as it was when it refuses a state, although the
  // values its getState writes may have taken what it read before the failure (the drum
  // sampler): the controller shows what it plays.
  bool keepsAllOnRefusal;
};

template <class Processor, class Controller, class Desc>
Plugin effect(const char* name) {
  const auto fields = qx::state_fields<Processor, Desc>();
  return {name, Processor::createInstance, Controller::createInstance, {fields.begin(), fields.end()}, false};
}

Plugin drums() {
  using namespace Steinberg::Vst::QXDrums;
  std::vector<qx::StateField> fields;
  for (int32 tag = kParamSet; tag <= kParamSpare; ++tag) fields.push_back({qx::StateField::kFloat, tag});
  return {"QXDrums", PlugProcessor::createInstance, PlugController::createInstance, fields, true};
}

const Plugin kPlugins[] = {
    effect<QXAmp::PlugProcessor, QXAmp::PlugController, QXAmp::Desc>("QXAmp"),
    effect<QXBass::PlugProcessor, QXBass::PlugController, QXBass::Desc>("QXBass"),
    effect<QXClip::PlugProcessor, QXClip::PlugController, QXClip::Desc>("QXClip"),
    effect<QXCompress::PlugProcessor, QXCompress::PlugController, QXCompress::Desc>("QXCompress"),
    effect<QXDelay::PlugProcessor, QXDelay::PlugController, QXDelay::Desc>("QXDelay"),
    drums(),
    effect<QXExiter::PlugProcessor, QXExiter::PlugController, QXExiter::Desc>("QXExiter"),
    effect<QX4BandClip::PlugProcessor, QX4BandClip::PlugController, QX4BandClip::Desc>("QX4BandClip"),
    effect<QXLimit::PlugProcessor, QXLimit::PlugController, QXLimit::Desc>("QXLimit"),
    effect<QXReverb::PlugProcessor, QXReverb::PlugController, QXReverb::Desc>("QXReverb"),
    effect<QXSaturate::PlugProcessor, QXSaturate::PlugController, QXSaturate::Desc>("QXSaturate"),
};

template <class Interface>
Interface* made_as(FUnknown* made) {
  EXPECT_NE(made, nullptr);
  Interface* object = nullptr;
  EXPECT_EQ(made->queryInterface(Interface::iid, reinterpret_cast<void**>(&object)), kResultOk);
  made->release();
  return object;
}

std::vector<char> state_of(IComponent* processor) {
  MemoryStream s;
  EXPECT_EQ(processor->getState(&s), kResultOk);
  return qx::test::bytesOf(s);
}

tresult give_processor(IComponent* processor, std::vector<char> bytes) {
  qx::test::ByteStream s(bytes);
  return processor->setState(&s);
}

tresult give_controller(IEditController* controller, std::vector<char> bytes) {
  qx::test::ByteStream s(bytes);
  return controller->setComponentState(&s);
}

// Every value the controller shows, by parameter.
std::map<ParamID, ParamValue> shown(IEditController* controller) {
  std::map<ParamID, ParamValue> values;
  for (int32 i = 0; i < controller->getParameterCount(); ++i) {
    ParameterInfo info{};
    EXPECT_EQ(controller->getParameterInfo(i, info), kResultOk);
    values[info.id] = controller->getParamNormalized(info.id);
  }
  return values;
}

std::string differences(const std::map<ParamID, ParamValue>& got, const std::map<ParamID, ParamValue>& want) {
  std::ostringstream text;
  for (const auto& [id, v] : want) {
    const auto it = got.find(id);
    if (it == got.end())
      text << " " << id << ": none instead of " << v << ";";
    else if (std::memcmp(&it->second, &v, sizeof v) != 0)
      text << " " << id << ": " << it->second << " instead of " << v << ";";
  }
  return text.str();
}

// A processor and a controller of one plug-in as a host holds them (unconnected: what the
// controller shows comes from the states alone), the controller's handler set before its
// initialize, so that anything said while it starts would reach it.
struct Pair {
  HostApplication host;
  qx::test::RecordingHandler handler;
  IComponent* processor = nullptr;
  IEditController* controller = nullptr;

  explicit Pair(const Plugin& plugin) {
    processor = made_as<IComponent>(plugin.createProcessor(nullptr));
    controller = made_as<IEditController>(plugin.createController(nullptr));
    EXPECT_EQ(processor->initialize(&host), kResultOk);
    EXPECT_EQ(controller->setComponentHandler(&handler), kResultOk);
    EXPECT_EQ(controller->initialize(&host), kResultOk);
  }
  ~Pair() {
    controller->setComponentHandler(nullptr);
    controller->terminate();
    processor->terminate();
    controller->release();
    processor->release();
  }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
  // The handler forgets what it was told.
  void quiet() {
    handler.clear();
    handler.restarts = 0;
    handler.flags = 0;
  }
};

// The byte offset of field `index` (each field is four bytes).
std::size_t offset_of(std::size_t index) { return 4 * index; }

// A fresh processor's state with every field rewritten: switches all `flag`, each value of
// a parameter `low` + a spread of 0.35 (so that two states made with lows 0.45 apart
// differ in every field), the values no parameter carries and the extras as they were.
std::vector<char> state_with(const Plugin& plugin, const std::vector<char>& fresh, int32 flag, float low) {
  std::vector<char> bytes = fresh;
  for (std::size_t i = 0; i < plugin.fields.size(); ++i) {
    const qx::StateField& field = plugin.fields[i];
    std::vector<char> word;
    if (field.kind == qx::StateField::kFlag)
      word = qx::test::le32(static_cast<uint32>(flag));
    else if (field.tag != qx::kNoParameter)
      word = qx::test::leFloat(low + 0.35f * static_cast<float>(std::fmod(0.618 * static_cast<double>(i), 1.0)));
    else
      continue;
    std::memcpy(bytes.data() + offset_of(i), word.data(), 4);
  }
  return bytes;
}

// The fields that carry a parameter's value (floats).
std::vector<std::size_t> value_fields(const Plugin& plugin) {
  std::vector<std::size_t> fields;
  for (std::size_t i = 0; i < plugin.fields.size(); ++i)
    if (plugin.fields[i].kind == qx::StateField::kFloat && plugin.fields[i].tag != qx::kNoParameter)
      fields.push_back(i);
  return fields;
}

struct Damage {
  const char* what;
  std::vector<char> (*apply)(const Plugin&, std::vector<char>);
};

std::vector<char> with_value(const Plugin& plugin, std::vector<char> bytes, std::size_t field, float value) {
  EXPECT_LT(field, plugin.fields.size());
  const std::vector<char> word = qx::test::leFloat(value);
  std::memcpy(bytes.data() + offset_of(field), word.data(), 4);
  return bytes;
}

std::vector<char> cut_to(std::vector<char> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

const Damage kDamages[] = {
    {"cut by 1 byte", [](const Plugin&, std::vector<char> b) { return cut_to(b, b.size() - 1); }},
    {"cut by 4 bytes", [](const Plugin&, std::vector<char> b) { return cut_to(b, b.size() - 4); }},
    {"cut by half", [](const Plugin&, std::vector<char> b) { return cut_to(b, b.size() / 2); }},
    {"NaN as the last value",
     [](const Plugin& p, std::vector<char> b) {
       return with_value(p, b, value_fields(p).back(), std::numeric_limits<float>::quiet_NaN());
     }},
    {"1.5 as a middle value",
     [](const Plugin& p, std::vector<char> b) {
       const std::vector<std::size_t> fields = value_fields(p);
       return with_value(p, b, fields[fields.size() / 2], 1.5f);
     }},
    {"-0.25 as the first value",
     [](const Plugin& p, std::vector<char> b) { return with_value(p, b, value_fields(p).front(), -0.25f); }},
};

// The values of the first `count` fields of `bytes` set through the controller's own
// setParamNormalized in the stream's order, as a controller that takes a state field by
// field sets them.
void set_by_hand(const Plugin& plugin, IEditController* controller, const std::vector<char>& bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const qx::StateField& field = plugin.fields[i];
    if (field.tag == qx::kNoParameter) continue;
    uint32 word = 0;
    std::memcpy(&word, bytes.data() + offset_of(i), 4);
    float f = 0.0f;
    std::memcpy(&f, &word, 4);
    const ParamValue value = field.kind == qx::StateField::kFlag ? (word != 0 ? 1.0 : 0.0) : static_cast<double>(f);
    controller->setParamNormalized(static_cast<ParamID>(field.tag), value);
  }
}

class ComponentState : public ::testing::TestWithParam<const Plugin*> {};

TEST_P(ComponentState, ADamagedStateIsShownAsTheProcessorKeepsIt) {
  const Plugin& plugin = *GetParam();
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    Pair pair(plugin);
    const std::vector<char> fresh = state_of(pair.processor);
    const std::vector<char> before = state_with(plugin, fresh, 1, 0.1f), next = state_with(plugin, fresh, 0, 0.55f);
    ASSERT_EQ(give_processor(pair.processor, before), kResultOk);
    ASSERT_EQ(give_controller(pair.controller, before), kResultOk);
    const std::vector<char> damaged = damage.apply(plugin, next);
    pair.quiet();

    const bool refused = give_processor(pair.processor, damaged) != kResultOk;
    give_controller(pair.controller, damaged);

    // The fields the processor kept of the damaged state: those before the first it holds
    // as the state before (every value field of one differs from the other's), none when
    // it plays the state before whatever its state says.
    const std::vector<char> kept = state_of(pair.processor);
    std::size_t taken = 0;
    if (!(refused && plugin.keepsAllOnRefusal))
      while (taken < plugin.fields.size() && offset_of(taken) + 4 <= kept.size() &&
             std::memcmp(kept.data() + offset_of(taken), next.data() + offset_of(taken), 4) == 0)
        ++taken;
    // Those fields' values set in the stream's order, after the state before.
    Pair reference(plugin);
    ASSERT_EQ(give_controller(reference.controller, before), kResultOk);
    set_by_hand(plugin, reference.controller, damaged, taken);
    const std::map<ParamID, ParamValue> after = shown(pair.controller), want = shown(reference.controller);
    EXPECT_TRUE(after == want) << taken << " fields kept; shows" << differences(after, want);

    if (taken == 0) {
      EXPECT_EQ(pair.handler.restarts.load(), 0);
      EXPECT_TRUE(pair.handler.edits.empty()) << ::testing::PrintToString(pair.handler.calls());
    } else {
      EXPECT_EQ(pair.handler.restarts.load(), 1) << taken << " fields kept";
      EXPECT_EQ(pair.handler.flags.load(), kParamValuesChanged);
    }
  }
}

TEST_P(ComponentState, AWholeStateIsShownAsItsValuesSetInTheStreamsOrder) {
  const Plugin& plugin = *GetParam();
  Pair pair(plugin), byHand(plugin);
  const std::vector<char> fresh = state_of(pair.processor);
  const std::vector<char> before = state_with(plugin, fresh, 1, 0.1f), next = state_with(plugin, fresh, 0, 0.55f);
  ASSERT_EQ(give_controller(pair.controller, before), kResultOk);
  ASSERT_EQ(give_controller(byHand.controller, before), kResultOk);
  ASSERT_TRUE(shown(pair.controller) == shown(byHand.controller));
  ASSERT_EQ(give_processor(pair.processor, next), kResultOk) << "the processor takes the state";
  ASSERT_EQ(give_controller(pair.controller, next), kResultOk);
  set_by_hand(plugin, byHand.controller, next, plugin.fields.size());
  const std::map<ParamID, ParamValue> after = shown(pair.controller), want = shown(byHand.controller);
  EXPECT_TRUE(after == want) << "shows" << differences(after, want);
}

TEST_P(ComponentState, AppliedValuesAskTheHostOnceToReadThemAgain) {
  const Plugin& plugin = *GetParam();
  Pair pair(plugin);
  EXPECT_EQ(pair.handler.restarts.load(), 0) << "initialize asks nothing";
  const std::vector<char> state = state_with(plugin, state_of(pair.processor), 1, 0.1f);
  struct Step {
    const char* what;
    std::vector<char> bytes;
    int restarts;  // in all, after the step
  };
  const Step steps[] = {
      {"a state", state, 1},
      {"the same state again: every value as held", state, 2},
      {"an empty stream", {}, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::size_t edits = pair.handler.edits.size();
    give_controller(pair.controller, step.bytes);
    EXPECT_EQ(pair.handler.restarts.load(), step.restarts);
    EXPECT_EQ(pair.handler.flags.load(), kParamValuesChanged) << "nothing but the values";
    if (step.bytes.empty()) {
      EXPECT_EQ(pair.handler.edits.size(), edits) << "nothing applied, nothing reported";
    }
  }
  EXPECT_EQ(pair.controller->setComponentState(nullptr), kResultFalse);
  EXPECT_EQ(pair.handler.restarts.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(Each, ComponentState, ::testing::ValuesIn(qx::test::row_pointers(kPlugins)),
                         qx::test::RowName());

}  // namespace
