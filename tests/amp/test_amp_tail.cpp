// The amp after its input stops: cleared, it is silent at once; left to ring, it falls
// below 1e-7 within its reported tail, whatever came before, and the tail is no longer than
// the worst ring needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/denormals.h"
#include "plugins/amp/amp_engine.h"
#include "plugins/amp/cabinet.h"
#include "tests/support/signals.h"

namespace {

using qx::test::kSilenceThreshold;

// What precedes the silence, all within full scale: loud noise, a full-scale impulse of
// either sign, a full-scale step (what drives the high-pass's slow ring hardest) and a
// full-scale tone at the Nyquist frequency (what drives a band tuned near it).
enum class Input { Noise, ImpulseUp, ImpulseDown, Step, Nyquist };

const char* name(Input in) {
  switch (in) {
    case Input::Noise:
      return "noise";
    case Input::ImpulseUp:
      return "impulse +1";
    case Input::ImpulseDown:
      return "impulse -1";
    case Input::Step:
      return "step";
    default:
      return "Nyquist tone";
  }
}

std::vector<float> input_before(Input kind, int rate) {
  const int n = (kind == Input::ImpulseUp || kind == Input::ImpulseDown) ? 1 : std::max(rate / 50, 64);
  if (kind == Input::Noise) return qx::test::noise(static_cast<std::size_t>(n), 99u, 1.0f);
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    switch (kind) {
      case Input::Noise:
        break;
      case Input::ImpulseUp:
      case Input::Step:
        v[i] = 1.0f;
        break;
      case Input::ImpulseDown:
        v[i] = -1.0f;
        break;
      case Input::Nyquist:
        v[i] = i % 2 == 0 ? 1.0f : -1.0f;
        break;
    }
  }
  return v;
}

// Cabinets 1 to 4 are the speakers; 5 and 6 the impulse files that ring longest: 1024
// full-scale samples of one sign, and of alternating sign.
constexpr int kFileOneSign = 5;
constexpr int kFileAlternating = 6;

struct Setting {
  float type;
  float gain;
  int cabinet;
  float midLowFreq = 0.0f;
  float midHiFreq = 0.0f;
};

std::string describe(const Setting& s, Input in) {
  return "type " + std::to_string(s.type) + " gain " + std::to_string(s.gain) + " cabinet " +
         std::to_string(s.cabinet) + " after " + name(in);
}

// The amp at its loudest and longest otherwise: every band, Out and Mix fully up, the
// microphone farthest away, the gate open for good (Gate 0).
void prepare(AmpEngine& e, int rate, const Setting& s) {
  ASSERT_EQ(amp_init(&e, 4096, 1, rate), 0);
  if (s.cabinet >= kFileOneSign) {
    std::vector<std::int16_t> file(1024);
    for (int i = 0; i < 1024; ++i)
      file[i] = s.cabinet == kFileOneSign || i % 2 == 0 ? std::int16_t{32767} : std::int16_t{-32768};
    ASSERT_EQ(cabinet_stage_samples(&e.cabinet[kAmpFileCabinet - 1], file.data(), 1024), 0);
  }
  const float profile = s.cabinet >= kFileOneSign ? 0.0f : 0.25f * static_cast<float>(s.cabinet);
  ASSERT_EQ(amp_set_params(&e, 4, 0, s.gain, 0.0f, s.type, 1.0f, 1.0f, 1.0f, s.midLowFreq, 1.0f, s.midHiFreq, 1.0f,
                           profile, 0.0f, 1.0f, 0.0f, 1.0f, nullptr),
            0);
}

// Samples of silence after `in` until the output stays below 1e-7, looked for within
// `window` samples.
int ring(int rate, const Setting& s, Input in, int window) {
  qx::DenormalGuard flush;  // as the processor runs the engine
  AmpEngine e{};
  prepare(e, rate, s);
  std::vector<float> signal = input_before(in, rate);
  const int start = static_cast<int>(signal.size());
  signal.resize(signal.size() + static_cast<std::size_t>(window), 0.0f);
  std::vector<float> out(signal.size());
  const float* ins[1] = {signal.data()};
  float* outs[1] = {out.data()};
  EXPECT_EQ(amp_process(&e, outs, ins, static_cast<int>(signal.size()), 1), 0);
  amp_free(&e);
  return qx::test::decay_length(out, static_cast<std::size_t>(start), kSilenceThreshold);
}

constexpr float kTypes[] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};  // extreme, drive, soft, clean

struct RateCase {
  int rate;
  std::vector<float> gains;
  std::vector<int> cabinets;
  std::vector<Input> inputs;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate << " Hz"; }

class AmpTail : public ::testing::TestWithParam<RateCase> {};

// Every type at the loudest settings through the speakers and the files that ring longest,
// after each kind of input: nothing rings past the tail, and the worst ring needs most of it
// (the tail is worked out from the filters' responses, not padded by guesswork).
TEST_P(AmpTail, CoversTheWorstRingAndNoMore) {
  const RateCase rc = GetParam();
  const int tail = amp_tail_samples(rc.rate);
  const int window = tail + tail / 4 + 64;
  int worst = 0;
  std::string worstCase;
  for (float type : kTypes)
    for (float gain : rc.gains)
      for (int cabinet : rc.cabinets)
        for (Input in : rc.inputs) {
          const Setting s{type, gain, cabinet};
          const int r = ring(rc.rate, s, in, window);
          ASSERT_LE(r, tail) << describe(s, in);
          if (r > worst) {
            worst = r;
            worstCase = describe(s, in);
          }
        }
  RecordProperty("tail_samples", tail);
  RecordProperty("worst_ring_samples", worst);
  std::printf("%d Hz: tail %d samples (%.1f ms), worst ring %d (%s)\n", rc.rate, tail, 1000.0 * tail / rc.rate, worst,
              worstCase.c_str());
  EXPECT_LE(tail, worst + worst / 4);
  EXPECT_LT(tail, rc.rate / 10);
}

const std::vector<int> kEveryCabinet{1, 2, 3, 4, kFileOneSign, kFileAlternating};
const std::vector<Input> kEveryInput{Input::Noise, Input::ImpulseUp, Input::ImpulseDown, Input::Step, Input::Nyquist};

// At 384 kHz each run convolves with 3840 taps: the cases that ring longest at the lower
// rates (full gain, the speaker and the file of one sign, after noise, an impulse and a step).
INSTANTIATE_TEST_SUITE_P(
    Rates, AmpTail,
    ::testing::Values(RateCase{22050, {1.0f, 0.5f}, kEveryCabinet, kEveryInput},
                      RateCase{44100, {1.0f, 0.5f}, kEveryCabinet, kEveryInput},
                      RateCase{96000, {1.0f, 0.5f}, kEveryCabinet, kEveryInput},
                      RateCase{384000, {1.0f}, {1, kFileOneSign}, {Input::Noise, Input::ImpulseUp, Input::Step}}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::to_string(info.param.rate) + "Hz"; });

// At low rates the tunable bands reach up to the Nyquist frequency, where a band-pass
// rings longest of all (and the fixed high band rings there at 3201 Hz): still within the
// tail, at the centre nearest the Nyquist frequency and at the lowest one.
TEST(AmpTailLowRates, BandsNearTheNyquistFrequencyRingWithinTheTail) {
  const struct {
    int rate;
    float midLowFreq, midHiFreq;  // parameter values
    int midLowHz, midHiHz;        // the centres they give
  } cases[] = {
      {1000, 0.37375f, 0.0f, 499, 1000},  // 499 Hz: the highest centre below 500 Hz
      {3201, 1.0f, 0.3f, 1000, 1600},     // 1600 Hz just below 1600.5 Hz, and the fixed 1600 Hz high band
      {6001, 0.0f, 1.0f, 200, 3000},      // 3000 Hz just below 3000.5 Hz
      {8000, 0.0f, 0.0f, 200, 1000},
  };
  for (const auto& c : cases) {
    const int tail = amp_tail_samples(c.rate);
    ASSERT_GT(tail, 0) << c.rate;
    ASSERT_LT(tail, 60 * c.rate) << c.rate;
    const int window = tail + tail / 4 + 64;
    int worst = 0;
    for (int cabinet : {kFileOneSign, kFileAlternating})
      for (Input in : {Input::Noise, Input::Nyquist, Input::Step}) {
        const Setting s{0.0f, 1.0f, cabinet, c.midLowFreq, c.midHiFreq};
        AmpEngine e{};
        prepare(e, c.rate, s);
        EXPECT_EQ(static_cast<int>(e.midLowFreq), c.midLowHz);
        EXPECT_EQ(static_cast<int>(e.midHiFreq), c.midHiHz);
        amp_free(&e);
        const int r = ring(c.rate, s, in, window);
        EXPECT_LE(r, tail) << c.rate << " Hz, " << describe(s, in);
        worst = std::max(worst, r);
      }
    std::printf("%d Hz: tail %d samples (%.2f s), worst ring %d\n", c.rate, tail, static_cast<double>(tail) / c.rate,
                worst);
    EXPECT_LE(tail, worst + worst / 2) << c.rate;
  }
}

// From 8 kHz up, where no band reaches the Nyquist frequency, the tail stays near 90 ms:
// the 80 Hz high-pass's ring through the loudest chain, and the cabinet's span.
TEST(AmpTailRates, StaysNearNinetyMillisecondsFromEightKilohertzUp) {
  for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000}) {
    const double seconds = static_cast<double>(amp_tail_samples(rate)) / rate;
    EXPECT_GT(seconds, 0.075) << rate;
    EXPECT_LT(seconds, 0.095) << rate;
  }
  EXPECT_EQ(amp_tail_samples(0), 0);
  EXPECT_EQ(amp_tail_samples(-44100), 0);
}

// amp_clear after loud input: silent input gives exact silence at once, and the engine then
// sounds exactly as a new build with the same settings and responses.
TEST(AmpClear, SilentAtOnceThenAsANewBuild) {
  const int rate = 48000;
  for (float type : kTypes)
    for (int cabinet : {2, kFileOneSign}) {
      SCOPED_TRACE(describe(Setting{type, 0.8f, cabinet}, Input::Noise));
      qx::DenormalGuard flush;
      const Setting s{type, 0.8f, cabinet, 0.3f, 0.6f};
      AmpEngine used{}, fresh{};
      prepare(used, rate, s);
      prepare(fresh, rate, s);
      std::vector<float> loud = input_before(Input::Noise, rate);
      std::vector<float> out(loud.size());
      const float* ins[1] = {loud.data()};
      float* outs[1] = {out.data()};
      ASSERT_EQ(amp_process(&used, outs, ins, static_cast<int>(loud.size()), 1), 0);
      ASSERT_NE(used.gateEnv, 0.0f);

      ASSERT_EQ(amp_clear(&used), 0);
      std::vector<float> silence(2048, 0.0f), quiet(2048, 1.0f);
      const float* silent[1] = {silence.data()};
      float* quietOut[1] = {quiet.data()};
      ASSERT_EQ(amp_process(&used, quietOut, silent, 2048, 1), 0);
      for (float v : quiet) ASSERT_EQ(v, 0.0f);
      ASSERT_EQ(amp_process(&fresh, quietOut, silent, 2048, 1), 0);

      std::vector<float> a(loud.size()), b(loud.size());
      float* outA[1] = {a.data()};
      float* outB[1] = {b.data()};
      ASSERT_EQ(amp_process(&used, outA, ins, static_cast<int>(loud.size()), 1), 0);
      ASSERT_EQ(amp_process(&fresh, outB, ins, static_cast<int>(loud.size()), 1), 0);
      EXPECT_EQ(a, b);
      EXPECT_EQ(used.cabIndex, fresh.cabIndex);
      amp_free(&used);
      amp_free(&fresh);
    }
  EXPECT_EQ(amp_clear(nullptr), -1);
}

}  // namespace
