// Presets restored value by value through the VST2 entry, as hosts that keep no chunk do:
// every value written with setParameter, then played. Where values move one another (a drum
// kit moves its groups, a profile button puts the others out, learning moves the limits),
// the effect must still end with every value the host wrote last, whatever the order of
// the writes, suspended or resumed.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/vst2/aeffect.h"

namespace {

using Main = AEffect* (*)(audioMasterCallback);

intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

Main entry(const char* so) {
  void* lib = dlopen(so, RTLD_NOW | RTLD_LOCAL);
  return lib ? reinterpret_cast<Main>(dlsym(lib, "VSTPluginMain")) : nullptr;
}

intptr_t call(AEffect* e, int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
  return e->dispatcher(e, op, index, value, ptr, 0.f);
}

constexpr int kFrames = 64;

// One effect as a host drives it: resumed at 48 kHz in blocks of 64, a quiet tone in.
class Effect {
 public:
  explicit Effect(Main main) : e(main ? main(host) : nullptr) {
    if (!e) return;
    call(e, effOpen);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.f);
    call(e, effSetBlockSize, 0, kFrames);
    call(e, effMainsChanged, 0, 1);
    in.assign(static_cast<size_t>(std::max(e->numInputs, 1)) * kFrames, 0.f);
    out.assign(static_cast<size_t>(e->numOutputs) * kFrames, 0.f);
    for (int32_t c = 0; c < e->numInputs; ++c) ins.push_back(in.data() + c * kFrames);
    for (int32_t c = 0; c < e->numOutputs; ++c) outs.push_back(out.data() + c * kFrames);
    ins.push_back(nullptr);
  }
  ~Effect() {
    if (e) call(e, effClose);
  }
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;
  explicit operator bool() const { return e != nullptr; }

  // Blocks of a tone that grows louder block by block (so that learning limits move).
  void play(int blocks = 1) {
    for (int b = 0; b < blocks; ++b, ++played)
      for (int32_t c = 0; c < e->numInputs; ++c)
        for (int i = 0; i < kFrames; ++i)
          ins[static_cast<size_t>(c)][i] = static_cast<float>(
              std::min(0.05 * (played % 16 + 1), 0.9) * std::sin(2 * M_PI * 440.0 * (played * kFrames + i) / 48000.0));
    e->processReplacing(e, ins.data(), outs.data(), kFrames);
  }
  // The host's UI thread between blocks: the values it set reach the controller.
  void idle() { call(e, effEditIdle); }
  void suspend() { call(e, effMainsChanged, 0, 0); }
  void resume() { call(e, effMainsChanged, 0, 1); }

  int32_t indexOf(const char* title) {
    for (int32_t i = 0; i < e->numParams; ++i) {
      VstParameterProperties props{};
      if (call(e, effGetParameterProperties, i, 0, &props) == 1 && std::strcmp(props.label, title) == 0) return i;
    }
    ADD_FAILURE() << "no parameter " << title;
    return 0;
  }
  std::vector<float> values() {
    std::vector<float> v;
    for (int32_t i = 0; i < e->numParams; ++i) v.push_back(e->getParameter(e, i));
    return v;
  }
  std::vector<uint8_t> chunk() {
    void* data = nullptr;
    const intptr_t size = call(e, effGetChunk, 0, 0, &data);
    return size > 0 && data ? std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size)
                            : std::vector<uint8_t>{};
  }
  void setChunk(std::vector<uint8_t> bytes) {
    call(e, effSetChunk, 0, static_cast<intptr_t>(bytes.size()), bytes.data());
  }

  AEffect* e;

 private:
  std::vector<float> in, out;
  std::vector<float*> ins, outs;
  long played = 0;
};

// A restore as hosts do it: every value in `order` (indices), either between two blocks of
// the resumed effect or while it is suspended; then played and shown, as a host goes on.
struct Restore {
  bool suspended;
  bool reversed;
  const char* name() const {
    return suspended ? (reversed ? "suspended, last first" : "suspended, first first")
                     : (reversed ? "resumed, last first" : "resumed, first first");
  }
};
constexpr Restore kRestores[] = {{false, false}, {false, true}, {true, false}, {true, true}};

void restore(Effect& x, const std::vector<float>& preset, const std::vector<int32_t>& order, const Restore& how) {
  if (how.suspended) x.suspend();
  for (size_t k = 0; k < order.size(); ++k) {
    const int32_t i = order[how.reversed ? order.size() - 1 - k : k];
    x.e->setParameter(x.e, i, preset[static_cast<size_t>(i)]);
  }
  if (how.suspended) x.resume();
  x.play();
  x.idle();
  x.play();
  x.idle();
}

// What differs from `want` at the indices `at`, as "name: got vs want" lines.
std::string differences(Effect& x, const std::vector<float>& want, const std::vector<int32_t>& at) {
  std::string d;
  const std::vector<float> got = x.values();
  for (int32_t i : at)
    if (got[static_cast<size_t>(i)] != want[static_cast<size_t>(i)]) {
      char line[160];
      VstParameterProperties props{};
      call(x.e, effGetParameterProperties, i, 0, &props);
      std::snprintf(line, sizeof line, "\n  %s: %.9g, written %.9g", props.label, got[static_cast<size_t>(i)],
                    want[static_cast<size_t>(i)]);
      d += line;
    }
  return d;
}

// ---- QXDrums: the kit (Set) and its six groups ----
std::vector<uint8_t> drumState(const std::vector<float>& v) {
  std::vector<uint8_t> bytes(8 * sizeof(float), 0);
  for (size_t i = 0; i < 7; ++i) std::memcpy(bytes.data() + i * sizeof(float), &v[i], sizeof(float));
  return bytes;
}

// The grid: every kit a, every other kit b, every group g whose choice differs between them.
// The effect plays kit a; the host restores a preset of kit b whose group g keeps a's choice
// (the value the host read before), writing the kit first or last, resumed or suspended.
TEST(RestoreByValues, DrumKitAndGroupsEndAsWritten) {
  Effect x(entry(QX_DRUMS_MODULE));
  ASSERT_TRUE(x);
  const int32_t set = x.indexOf("Set");
  const char* const groups[] = {"Base", "Snare", "Toms", "Crash", "Ride", "HiHat"};
  std::vector<int32_t> order{set}, index;  // kit first, then the groups
  for (const char* g : groups) order.push_back(x.indexOf(g));
  index = order;
  // Each kit's group values, as the effect reports them after a kit change.
  std::vector<std::vector<float>> kit(5);
  for (int k = 0; k < 5; ++k) {
    x.e->setParameter(x.e, set, static_cast<float>(k) * 0.25f);
    x.play();
    kit[static_cast<size_t>(k)] = x.values();
  }
  int cases = 0, lost = 0;
  std::string first;
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b)
      for (size_t g = 1; a != b && g < index.size(); ++g) {
        const size_t gi = static_cast<size_t>(index[g]);
        if (kit[static_cast<size_t>(a)][gi] == kit[static_cast<size_t>(b)][gi]) continue;
        std::vector<float> preset = kit[static_cast<size_t>(b)];
        preset[gi] = kit[static_cast<size_t>(a)][gi];
        for (const Restore& how : kRestores) {
          x.setChunk(drumState(kit[static_cast<size_t>(a)]));
          x.play();
          x.idle();
          ASSERT_EQ(x.values(), kit[static_cast<size_t>(a)]) << "the effect plays kit " << a;
          restore(x, preset, order, how);
          ++cases;
          std::string d = differences(x, preset, index);
          const std::vector<uint8_t> state = x.chunk();
          if (state != drumState(preset)) d += "\n  the processor's state differs";
          if (d.empty()) continue;
          ++lost;
          if (first.empty())
            first = "kit " + std::to_string(a) + " to " + std::to_string(b) + ", group " + groups[g - 1] + ", " +
                    how.name() + (how.reversed ? " (groups before the kit)" : " (kit before the groups)") + ":" + d;
        }
      }
  std::printf("QXDrums: %d of %d restores lose a value\n", lost, cases);
  EXPECT_EQ(cases, 448);
  EXPECT_EQ(lost, 0) << first;
}

// ---- the effects whose values move one another ----
struct Moving {
  const char* name;
  const char* module;
  // Brings the effect into a state with the host's writes, blocks and idle calls: the state
  // restored from, or (`preset`) the one a preset is saved in.
  std::function<void(Effect&, int state, bool preset)> make;
  int states;
};

// A profile button lit (1 to 4), or the file button (5): the others go out.
void ampState(Effect& x, int state, bool) {
  const char* const buttons[] = {"Profile 1", "Profile 2", "Profile 3", "Profile 4", "File"};
  x.e->setParameter(x.e, x.indexOf(buttons[state]), 0.8f);
  for (int k = 0; k < 2; ++k) {
    x.play();
    x.idle();
  }
}

// Learning (state 0: the limits move with every block; a preset is saved once learning
// ended) or not, with limits of their own.
void fourBandState(Effect& x, int state, bool preset) {
  const char* const limits[] = {"Low", "Mid Low", "Mid Hi", "Hight"};
  x.e->setParameter(x.e, x.indexOf("Learn"), state == 0 ? 1.f : 0.f);
  for (int b = 0; state > 0 && b < 4; ++b)
    x.e->setParameter(x.e, x.indexOf(limits[b]), 0.1f * static_cast<float>(state + b));
  for (int k = 0; k < 3; ++k) {
    x.play();
    x.idle();
  }
  if (state > 0 || !preset) return;
  x.e->setParameter(x.e, x.indexOf("Learn"), 0.f);
  x.play();
  x.idle();
}

const Moving kMoving[] = {
    {"QXAmp", QX_AMP_MODULE, ampState, 5},
    {"QX4BandClip", QX_FOURBAND_MODULE, fourBandState, 4},
};

class RestoreMoving : public ::testing::TestWithParam<Moving> {};

// Each state to every other: the preset is what a twin shows in the target state, written
// value by value (meters, which the effect writes, left out) into an effect in the other.
TEST_P(RestoreMoving, EveryValueEndsAsWritten) {
  const Moving& m = GetParam();
  const Main main = entry(m.module);
  ASSERT_NE(main, nullptr) << m.module;
  int cases = 0, lost = 0;
  std::string first;
  for (int to = 0; to < m.states; ++to) {
    Effect twin(main);
    ASSERT_TRUE(twin);
    m.make(twin, to, true);
    twin.play();
    twin.idle();
    const std::vector<float> preset = twin.values();
    std::vector<int32_t> order;
    for (int32_t i = 0; i < twin.e->numParams; ++i)
      if (call(twin.e, effCanBeAutomated, i)) order.push_back(i);
    for (int from = 0; from < m.states; ++from)
      for (const Restore& how : kRestores) {
        if (from == to) continue;
        Effect x(main);
        ASSERT_TRUE(x);
        m.make(x, from, false);
        restore(x, preset, order, how);
        ++cases;
        const std::string d = differences(x, preset, order);
        if (d.empty()) continue;
        ++lost;
        if (first.empty())
          first = "state " + std::to_string(from) + " to " + std::to_string(to) + ", " + how.name() + ":" + d;
      }
  }
  std::printf("%s: %d of %d restores lose a value\n", m.name, lost, cases);
  EXPECT_EQ(lost, 0) << first;
}

INSTANTIATE_TEST_SUITE_P(Effects, RestoreMoving, ::testing::ValuesIn(kMoving),
                         [](const ::testing::TestParamInfo<Moving>& info) { return std::string(info.param.name); });

}  // namespace
