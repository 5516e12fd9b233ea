#include "plugins/reverb/reverb_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/work_buffer.h"
#include "framework/core/numeric.h"

namespace {

constexpr float kAllpassGain = 0.7f;
constexpr std::int32_t kHighPassHz = 100;
constexpr float kFilterQ = 0.4f;
constexpr std::int32_t kChamberRow = 3;  // type index 2: offsets on the combs, +-1 on the allpasses
constexpr std::int32_t kWideOffset = 23;

// Role offsets: none for the mono core; the two stereo cores move alternate lines in
// opposite directions so that their tails do not coincide.
std::int32_t role_offset(std::int32_t role, std::int32_t line, std::int32_t amount) {
  if (role != 1 && role != 2) return 0;
  const bool up = (line % 2 == 0) == (role == 1);
  return up ? amount : -amount;
}

std::int32_t comb_length(std::int32_t row, std::int32_t line, std::int32_t role, std::int32_t rate) {
  const std::int32_t offset = row == kChamberRow ? role_offset(role, line, kWideOffset) : 0;
  return reverb_scaled(kCombLengthTable[row][line], rate) + offset;
}

std::int32_t allpass_length(std::int32_t row, std::int32_t line, std::int32_t role, std::int32_t rate) {
  const std::int32_t stored = kAllpassLengthTable[row][line];
  const std::int32_t length = kAllpassRowScaled[row] ? reverb_scaled(stored, rate) : stored;
  const std::int32_t amount = (row == kReverbBaseRow || row == kChamberRow) ? 1 : kWideOffset;
  return length + role_offset(role, line, amount);
}

// The longest length (at least 1) that line k of a kind takes over every row and role.
std::int32_t longest_length(std::int32_t (*length)(std::int32_t, std::int32_t, std::int32_t, std::int32_t),
                            std::int32_t line, std::int32_t rate) {
  std::int32_t longest = 1;
  for (std::int32_t row = 0; row < kReverbRows; ++row)
    for (std::int32_t role = 0; role < 3; ++role) longest = std::max(longest, length(row, line, role, rate));
  return longest;
}

// The feedback of comb k at timeMs, as the cores compute it.
float comb_gain(std::int32_t line, std::int32_t timeMs) {
  return static_cast<float>(static_cast<double>(kCombGainTable[line]) - 0.3 +
                            static_cast<double>(static_cast<float>(timeMs) * 0.00033333333f));
}

// Loads an early-reflection entry with its delays at the core's rate. A delay that scales
// to 0 at a very low rate is held at 1 sample (0 would read the oldest slot of the line).
void load_early_taps(ReverbCore* c, const EarlyTapEntry& entry, float outputGain) {
  std::int32_t delays[kReverbTaps];
  const std::int32_t count = std::min(entry.count, kReverbTaps);
  for (std::int32_t t = 0; t < count; ++t)
    delays[t] = std::clamp(reverb_scaled(entry.delays[t], c->sampleRate), 1, c->earlyTaps.capacity);
  multitap_set_taps(&c->earlyTaps, outputGain, count, delays, entry.gains);
}

void copy_channel(float* out, const float* in, std::int32_t count) {
  if (out != in) std::memmove(out, in, static_cast<std::size_t>(count) * sizeof(float));
}

// The front of a core for at most maxBlock samples: early reflections and pre-delay from
// the dry input, the four combs fed with the pre-delayed input plus 0.4 x the early
// reflections, the allpass chain, then the early reflections added again. The unfiltered
// wet signal ends in c->wet.
void core_front(ReverbCore* c, const float* in, std::int32_t n) {
  float* const combIn = c->combIn;
  float* const wet = c->wet;
  float* const early = c->earlyOut;
  multitap_process(&c->earlyTaps, early, in, n);
  delay_process(&c->preDelay, combIn, in, n);
  for (std::int32_t i = 0; i < n; ++i)
    combIn[i] = static_cast<float>(0.4 * static_cast<double>(early[i]) + static_cast<double>(combIn[i]));
  // The comb sum starts from silence in every block: the first comb writes, the others add.
  comb_process(&c->comb[0], wet, combIn, n);
  for (std::int32_t k = 1; k < kReverbLines; ++k) comb_process_add(&c->comb[k], wet, combIn, n);
  for (std::int32_t k = 0; k < kReverbLines; ++k) allpass_process(&c->allpass[k], wet, wet, n);
  for (std::int32_t i = 0; i < n; ++i) wet[i] = wet[i] + early[i];
}

// The wet signal's filters, the damping low-pass and then the high-pass, in place on
// c->wet. The cores' recurrences are independent: run side by side they overlap in the
// processor.
void cores_filter(ReverbCore* const* cores, std::int32_t count, std::int32_t n) {
  if (count == 1) {
    float* const wet = cores[0]->wet;
    BiquadSection low(cores[0]->lowPass), high(cores[0]->highPass);
    for (std::int32_t i = 0; i < n; ++i) wet[i] = high.run(low.run(wet[i]));
    low.store(cores[0]->lowPass);
    high.store(cores[0]->highPass);
    return;
  }
  float* const wetL = cores[0]->wet;
  float* const wetR = cores[1]->wet;
  BiquadSection lowL(cores[0]->lowPass), highL(cores[0]->highPass);
  BiquadSection lowR(cores[1]->lowPass), highR(cores[1]->highPass);
  for (std::int32_t i = 0; i < n; ++i) {
    wetL[i] = highL.run(lowL.run(wetL[i]));
    wetR[i] = highR.run(lowR.run(wetR[i]));
  }
  lowL.store(cores[0]->lowPass);
  highL.store(cores[0]->highPass);
  lowR.store(cores[1]->lowPass);
  highR.store(cores[1]->highPass);
}

// The core's last stage: dry and wet mixed into out (which may be in). A wet sample below
// 1e-30 (600 dB below full scale) counts as silence: with subnormals flushed, the
// high-pass fed nothing keeps a limit cycle near 5e-38 going (once its smallest products
// flush to zero, the cancellation that makes it decay is gone), and a tail must end in
// true silence.
void core_mix(const ReverbCore* c, float* out, const float* in, std::int32_t n) {
  const float* const wet = c->wet;
  const float mix = static_cast<float>(c->mixPercent);
  const float dry = 1.0f - 0.01f * mix;
  const float wetGain = 0.0025f * mix;
  for (std::int32_t i = 0; i < n; ++i) {
    const float w = std::fabs(wet[i]) < 1e-30f ? 0.0f : wet[i];
    out[i] = dry * in[i] + wetGain * w;
  }
}

// One or two built cores over a block of any length, in pieces of their work buffers.
void cores_run(ReverbCore* const* cores, std::int32_t count, float* const* out, const float* const* in,
               std::int32_t total) {
  std::int32_t piece = cores[0]->maxBlock;
  for (std::int32_t c = 1; c < count; ++c) piece = std::min(piece, cores[c]->maxBlock);
  for (std::int32_t done = 0; done < total;) {
    const std::int32_t n = std::min(piece, total - done);
    for (std::int32_t c = 0; c < count; ++c) core_front(cores[c], in[c] + done, n);
    cores_filter(cores, count, n);
    for (std::int32_t c = 0; c < count; ++c) core_mix(cores[c], out[c] + done, in[c] + done, n);
    done += n;
  }
}

bool core_built(const ReverbCore& c) { return c.combIn != nullptr && c.wet != nullptr && c.earlyOut != nullptr; }

}  // namespace

std::int32_t reverb_scaled(std::int32_t length, std::int32_t sampleRate) {
  return qx::scale_length(length, sampleRate);
}

std::int32_t reverb_comb_capacity(std::int32_t sampleRate) {
  std::int32_t longest = sampleRate / 21;
  for (std::int32_t k = 0; k < kReverbLines; ++k)
    longest = std::max(longest, longest_length(comb_length, k, sampleRate));
  return longest;
}

std::int32_t reverb_allpass_capacity(std::int32_t sampleRate) {
  std::int32_t longest = sampleRate / 21;
  for (std::int32_t k = 0; k < kReverbLines; ++k)
    longest = std::max(longest, longest_length(allpass_length, k, sampleRate));
  return longest;
}

std::int32_t reverb_tail_samples(std::int32_t sampleRate) {
  if (sampleRate <= 0) return 0;
  // The slowest comb (feedback at the longest time) and, in series with it, the longest
  // length each allpass can take, and the slower pole of each filter (Q 0.4: at half the
  // corner frequency). Their time constants are added: a conservative bound for stages in
  // series. Everything starts once the pre-delay line (which holds the early taps' reach)
  // has run out.
  double combTau = 0.0;
  double allpassTau = 0.0;
  for (std::int32_t k = 0; k < kReverbLines; ++k) {
    const double combDecay = -std::log(static_cast<double>(comb_gain(k, 1000)));
    combTau = std::max(combTau, longest_length(comb_length, k, sampleRate) / combDecay);
    allpassTau += longest_length(allpass_length, k, sampleRate) / -std::log(static_cast<double>(kAllpassGain));
  }
  const double pi = 3.141592653589793;
  const double filterTau = sampleRate / (pi * kHighPassHz) + sampleRate / (pi * 1000.0);
  // e-foldings from the loudest level a full-scale input builds in the network (about 2)
  // to below 1e-7, what hosts take as silence once a tail has passed. The summed time
  // constants decay slower than the network does: full-scale noise, held values and slow
  // squares at the longest settings of every type needed at most 13 of them.
  constexpr double kFoldings = 17.0;
  const double tail = sampleRate / 8 + kFoldings * (combTau + allpassTau + filterTau);
  return static_cast<std::int32_t>(std::min(std::ceil(tail), 2147483647.0));
}

DspResult reverb_core_init(ReverbCore* c, std::int32_t maxBlock, std::int32_t sampleRate, std::int32_t role) {
  if (c == nullptr) return kDspNoRecord;
  c->maxBlock = maxBlock;
  c->sampleRate = sampleRate;
  c->role = role;
  if (maxBlock < 1 || sampleRate / 8 < 1) return kDspNoMemory;
  const std::int32_t lineLength = sampleRate / 8;
  bool ok = delay_init(&c->preDelay, lineLength) == kDspOk;
  ok = multitap_init(&c->earlyTaps, lineLength) == kDspOk && ok;
  if (ok) load_early_taps(c, *reverb_early_taps(1, kReverbLeft), 1.0f);
  const std::int32_t combCapacity = reverb_comb_capacity(sampleRate);
  const std::int32_t allpassCapacity = reverb_allpass_capacity(sampleRate);
  for (std::int32_t k = 0; k < kReverbLines; ++k) {
    ok = comb_init(&c->comb[k], combCapacity) == kDspOk && ok;
    comb_set(&c->comb[k], comb_length(kReverbBaseRow, k, 0, sampleRate), kCombGainTable[k]);
    ok = allpass_init(&c->allpass[k], allpassCapacity) == kDspOk && ok;
    allpass_set(&c->allpass[k], allpass_length(kReverbBaseRow, k, role, sampleRate), kAllpassGain);
  }
  biquad_init(&c->lowPass, sampleRate);
  biquad_init(&c->highPass, sampleRate);
  c->combIn = work_buffer_alloc(maxBlock);
  c->wet = work_buffer_alloc(maxBlock);
  c->earlyOut = work_buffer_alloc(maxBlock);
  if (!ok || !core_built(*c)) {
    reverb_core_free(c);
    return kDspNoMemory;
  }
  return kDspOk;
}

DspResult reverb_core_free(ReverbCore* c) {
  if (c == nullptr) return kDspNoRecord;
  delay_free(&c->preDelay);
  multitap_free(&c->earlyTaps);
  for (std::int32_t k = 0; k < kReverbLines; ++k) {
    allpass_free(&c->allpass[k]);
    comb_free(&c->comb[k]);
  }
  work_buffer_free(c->combIn);
  work_buffer_free(c->wet);
  work_buffer_free(c->earlyOut);
  c->maxBlock = 0;
  return kDspOk;
}

DspResult reverb_core_set(ReverbCore* c, std::int32_t typeIndex, std::int32_t timeMs, float density,
                          std::int32_t preDelaySamples, std::int32_t dampHz, std::int32_t mixPercent) {
  if (c == nullptr) return kDspNoRecord;
  // A core that is not built has no lines to set (setting them would allocate).
  if (!core_built(*c)) return kDspNoBuffer;
  const std::int32_t rate = c->sampleRate;
  // The pre-delay never asks for more than its line holds, so it never reallocates here.
  preDelaySamples = std::min(preDelaySamples, c->preDelay.capacity);
  c->timeMs = timeMs;
  c->density = density;
  c->preDelaySamples = preDelaySamples;
  c->mixPercent = mixPercent;
  delay_set_length(&c->preDelay, preDelaySamples);

  if (const EarlyTapEntry* entry = reverb_early_taps(typeIndex, c->role == 2 ? kReverbRight : kReverbLeft))
    load_early_taps(c, *entry, density);

  float g[kReverbLines];
  for (std::int32_t k = 0; k < kReverbLines; ++k) {
    g[k] = comb_gain(k, timeMs);
    comb_set(&c->comb[k], comb_length(kReverbBaseRow, k, 0, rate), g[k]);
    allpass_set(&c->allpass[k], -1, kAllpassGain);
  }
  const std::int32_t row = reverb_type_row(typeIndex);
  if (row > 0) {
    for (std::int32_t k = 0; k < kReverbLines; ++k) {
      comb_set(&c->comb[k], comb_length(row, k, c->role, rate), g[k]);
      // A length that comes out negative leaves the allpass at its current length.
      allpass_set(&c->allpass[k], allpass_length(row, k, c->role, rate), kAllpassGain);
    }
  }
  biquad_set(&c->lowPass, kBiquadLowPass, dampHz, 1, kFilterQ);
  biquad_set(&c->highPass, kBiquadHighPass, kHighPassHz, 1, kFilterQ);
  return kDspOk;
}

DspResult reverb_core_process(ReverbCore* c, float* out, const float* in, std::int32_t count) {
  if (c == nullptr) return kDspNoRecord;
  if (count <= 0) return kDspOk;
  if (out == nullptr || in == nullptr) return kDspNoBuffer;
  if (!core_built(*c) || c->maxBlock < 1) {
    copy_channel(out, in, count);
    return kDspNoBuffer;
  }
  ReverbCore* const cores[1] = {c};
  float* const outs[1] = {out};
  const float* const ins[1] = {in};
  cores_run(cores, 1, outs, ins, count);
  return kDspOk;
}

DspResult reverb_engine_init(ReverbEngine* e, std::int32_t maxBlock, std::int32_t channels, std::int32_t sampleRate) {
  if (e == nullptr) return kDspNoRecord;
  reverb_engine_free(e);
  e->sampleRate = sampleRate;
  e->maxBlock = maxBlock;
  e->bypass = 0;
  e->status = 0;
  for (std::int32_t k = 0; k < 3; ++k) {
    if (reverb_core_init(&e->core[k], maxBlock, sampleRate, k) != kDspOk) {
      reverb_engine_free(e);
      return kDspNoMemory;
    }
  }
  e->channels = channels;
  return kDspOk;
}

DspResult reverb_engine_free(ReverbEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->channels = 0;
  for (ReverbCore& c : e->core) reverb_core_free(&c);
  return kDspOk;
}

bool reverb_engine_built(const ReverbEngine* e) {
  return e != nullptr && core_built(e->core[0]) && core_built(e->core[1]) && core_built(e->core[2]);
}

DspResult reverb_engine_set_params(ReverbEngine* e, std::int32_t bypass, float type, float time, float delay,
                                   float density, float damp, float mix) {
  if (e == nullptr) return kDspNoRecord;
  e->bypass = bypass;
  const std::int32_t typeIndex = qx::trunc_int(type * 5.0f);
  const std::int32_t timeMs = std::clamp(qx::trunc_int(time * 1000.0f), 0, 1000);
  const std::int32_t preDelay = std::max(qx::trunc_int(static_cast<float>(e->sampleRate) * delay * 0.09090909f), 0);
  const std::int32_t dampHz = std::clamp(qx::trunc_int(damp * 15000.0f + 1000.0f), 1000, 16000);
  const std::int32_t mixPercent = std::clamp(qx::trunc_int(mix * 100.0f), 0, 100);
  const float gain = density >= 0.0f ? std::min(density, 1.0f) : 0.0f;  // NaN gives 0
  for (ReverbCore& c : e->core) reverb_core_set(&c, typeIndex, timeMs, gain, preDelay, dampHz, mixPercent);
  return kDspOk;
}

DspResult reverb_engine_process(ReverbEngine* e, float* const* out, const float* const* in, std::int32_t count,
                                std::int32_t channels) {
  if (e == nullptr) return kDspNoRecord;
  e->status = 0;
  if (channels != 1 && channels != 2) return kDspOk;
  if (out == nullptr || in == nullptr) return kDspNoBuffer;
  for (std::int32_t ch = 0; ch < channels; ++ch)
    if (out[ch] == nullptr || in[ch] == nullptr) return kDspNoBuffer;
  if (count <= 0) return kDspOk;
  // Bypassed or not built: the outputs keep what the caller put there (the processor
  // gives every output channel its input before the engine runs).
  if (e->bypass != 0 || !reverb_engine_built(e)) return kDspOk;
  if (channels == 1) return reverb_core_process(&e->core[0], out[0], in[0], count);
  // Left and right are reverberated independently; only their filters run side by side.
  ReverbCore* const cores[2] = {&e->core[1], &e->core[2]};
  cores_run(cores, 2, out, in, count);
  return kDspOk;
}

DspResult reverb_engine_reset_status(ReverbEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->status = 0;
  return kDspOk;
}
