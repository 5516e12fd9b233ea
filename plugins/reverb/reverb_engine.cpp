#include "plugins/reverb/reverb_engine.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/line_walk.h"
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

bool core_built(const ReverbCore& c) {
  return c.combIn != nullptr && c.wet != nullptr && c.earlyOut != nullptr && c.linear != nullptr;
}

// ---- processing -----------------------------------------------------------------------
//
// Every sample goes through the same operations, in the same order and precision, as
// when each module processes the whole block in turn (the library's multitap, delay,
// comb, allpass and biquad functions). What differs is the loops around them: runs
// without a wrap inside, lines that can be processed side by side merged into one pass,
// independent recurrences in the lanes of one vector. The helpers are inlined into one
// processing function per instruction set, so that the compiler vectorises them for
// each (the results of the lanes do not depend on the width).

#define QX_REVERB_INLINE inline __attribute__((always_inline))

// The laid-out input of the early taps: the longest history (sampleRate / 8) and this
// many blocks after it before it slides back.
constexpr std::int32_t kLinearBlocks = 4;

bool line_ready(const CircularLine& l) { return l.data != nullptr && l.capacity >= 1; }

// W samples side by side (8 or 16); where the code is built for fewer lanes, the compiler
// splits each operation. The arithmetic of each lane is that of one sample. (Helpers take
// these by pointer: a vector passed by value would be passed differently by the builds
// for different instruction sets.)
template <int W>
struct Lanes {
  typedef float type __attribute__((vector_size(W * sizeof(float))));
};

// acc + gain x (the W samples from src), lane by lane.
template <typename V>
QX_REVERB_INLINE void add_product(V* acc, const V* gain, const float* src) {
  V v;
  std::memcpy(&v, src, sizeof v);
  *acc = *acc + *gain * v;
}

template <typename V>
QX_REVERB_INLINE void store_scaled(float* out, const V* acc, float gain) {
  const V v = *acc * gain;
  std::memcpy(out, &v, sizeof v);
}

template <typename V>
QX_REVERB_INLINE void splat(V* lanes, float v) {
  if constexpr (sizeof(V) == 8 * sizeof(float))
    *lanes = V{v, v, v, v, v, v, v, v};
  else
    *lanes = V{v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v};
}

// Early reflections as multitap_process computes them, for the 16 taps every type loads:
// each tap reads one contiguous run of the laid-out input, and the 16 products of a
// sample are summed in registers, in tap order, from 0. Thirty-two samples are summed
// side by side (four vectors of eight or two of sixteen): each sum is a chain of 16
// additions, and several chains keep the adders busy.
template <int W>
QX_REVERB_INLINE void taps16_sum(float* __restrict out, const float* __restrict x, const std::int32_t* d,
                                 const float* g, float outGain, std::int32_t n) {
  typedef typename Lanes<W>::type V;
  V gains[kReverbTaps] = {};  // formed once: the loops only load them
  for (std::int32_t j = 0; j < kReverbTaps; ++j) splat(&gains[j], g[j]);
  std::int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    V a0 = {}, a1 = {}, a2 = {}, a3 = {};
#pragma GCC unroll 16
    for (std::int32_t j = 0; j < kReverbTaps; ++j) {
      const float* const src = x + i - d[j];
      add_product(&a0, &gains[j], src);
      add_product(&a1, &gains[j], src + W);
      if constexpr (W == 8) {
        add_product(&a2, &gains[j], src + 16);
        add_product(&a3, &gains[j], src + 24);
      }
    }
    store_scaled(out + i, &a0, outGain);
    store_scaled(out + i + W, &a1, outGain);
    if constexpr (W == 8) {
      store_scaled(out + i + 16, &a2, outGain);
      store_scaled(out + i + 24, &a3, outGain);
    }
  }
  for (; i + W <= n; i += W) {
    V a0 = {};
#pragma GCC unroll 16
    for (std::int32_t j = 0; j < kReverbTaps; ++j) add_product(&a0, &gains[j], x + i - d[j]);
    store_scaled(out + i, &a0, outGain);
  }
  for (; i < n; ++i) {
    float acc = 0.0f;
    for (std::int32_t j = 0; j < kReverbTaps; ++j) acc = acc + g[j] * x[i - d[j]];
    out[i] = acc * outGain;
  }
}

template <int W>
QX_REVERB_INLINE void early_reflections(ReverbCore* c, const float* in, std::int32_t n) {
  MultiTapLine* const line = &c->earlyTaps;
  const std::int32_t cap = line->capacity;
  if (line->tapCount != kReverbTaps || line->data == nullptr || line->start == nullptr || cap < 1) {
    multitap_process(line, c->earlyOut, in, n);
    c->linearAt = 0;  // the laid-out history no longer follows the line
    return;
  }
  float* const data = line->start;
  std::int32_t p = static_cast<std::int32_t>(line->position - data);
  if (p < 0 || p >= cap) p = 0;
  std::int32_t d[kReverbTaps];
  std::int32_t longest = 1;
  for (std::int32_t j = 0; j < kReverbTaps; ++j) {
    std::int32_t dj = line->tapDelays[j];
    if (dj <= 0 || dj > cap) dj = cap;  // as the library reads a delay of 0
    d[j] = dj;
    longest = std::max(longest, dj);
  }
  // The input laid out in order: linear[0 .. linearAt) ends with the samples the line
  // received last. It is kept from block to block and only rebuilt from the line when it
  // holds too little for the taps (after init, or a type with longer taps), and slid back
  // to the start of the buffer when the block would not fit after it.
  float* const linear = c->linear;
  const std::int32_t room = cap + kLinearBlocks * c->maxBlock;
  std::int32_t at = c->linearAt;
  if (at < longest) {
    // The sample written k steps ago sits at slot (p - k) mod cap, k = 1..longest.
    std::int32_t from = p - longest;
    if (from < 0) from += cap;
    const std::int32_t first = std::min(cap - from, longest);
    std::memcpy(linear, data + from, static_cast<std::size_t>(first) * sizeof(float));
    std::memcpy(linear + first, data, static_cast<std::size_t>(longest - first) * sizeof(float));
    at = longest;
  } else if (at + n > room) {
    std::memmove(linear, linear + (at - longest), static_cast<std::size_t>(longest) * sizeof(float));
    at = longest;
  }
  std::memcpy(linear + at, in, static_cast<std::size_t>(n) * sizeof(float));
  taps16_sum<W>(c->earlyOut, linear + at, d, line->tapGains, line->outputGain, n);
  c->linearAt = at + n;
  for (std::int32_t i = 0; i < n;) {
    const std::int32_t m = std::min(cap - p, n - i);
    std::memcpy(data + p, in + i, static_cast<std::size_t>(m) * sizeof(float));
    i += m;
    p += m;
    if (p >= cap) p = 0;
  }
  line->position = data + p;
}

// The pre-delay (delay_process) and the comb input formed from it in the same pass.
QX_REVERB_INLINE void pre_delay_run(float* __restrict slot, float* __restrict combIn, const float* __restrict early,
                                    const float* __restrict in, std::int32_t m) {
  for (std::int32_t j = 0; j < m; ++j) {
    const float delayed = slot[j];
    slot[j] = in[j];
    combIn[j] = static_cast<float>(0.4 * static_cast<double>(early[j]) + static_cast<double>(delayed));
  }
}

QX_REVERB_INLINE void comb_input(ReverbCore* c, const float* in, std::int32_t n) {
  float* const combIn = c->combIn;
  const float* const early = c->earlyOut;
  DelayLine* const line = &c->preDelay;
  if (line->data == nullptr || line->capacity < 1) {
    delay_process(line, combIn, in, n);
    for (std::int32_t i = 0; i < n; ++i)
      combIn[i] = static_cast<float>(0.4 * static_cast<double>(early[i]) + static_cast<double>(combIn[i]));
    return;
  }
  lines_walk(
      n, [=](std::int32_t i, std::int32_t m, float* slot) { pre_delay_run(slot, combIn + i, early + i, in + i, m); },
      *line);
}

QX_REVERB_INLINE void combs(ReverbCore* c, std::int32_t n) {
  CombLine* const lines = c->comb;
  float* const wet = c->wet;
  const float* const combIn = c->combIn;
  for (std::int32_t k = 0; k < kReverbLines; ++k)
    if (!line_ready(lines[k])) {
      comb_process(&lines[0], wet, combIn, n);
      for (std::int32_t q = 1; q < kReverbLines; ++q) comb_process_add(&lines[q], wet, combIn, n);
      return;
    }
  // As comb_process of the first line and comb_process_add of the others: the sum from -0.
  const float g[kReverbLines] = {lines[0].gain, lines[1].gain, lines[2].gain, lines[3].gain};
  lines_walk(
      n,
      [&](std::int32_t i, std::int32_t m, float* s0, float* s1, float* s2, float* s3) {
        four_combs_run(s0, s1, s2, s3, g, wet + i, combIn + i, m, -0.0f);
      },
      lines[0], lines[1], lines[2], lines[3]);
}

// allpass_process on a run of slots, in place (allpass_step). The last allpass also adds
// the early reflections to its output, rounded as an operation of its own.
template <bool AddEarly>
QX_REVERB_INLINE void allpass_run(float* __restrict slot, float* __restrict io, const float* __restrict early, float g,
                                  std::int32_t m) {
  for (std::int32_t j = 0; j < m; ++j) {
    float w;
    const float y = allpass_step(io[j], slot[j], g, w);
    slot[j] = w;
    io[j] = AddEarly ? y + early[j] : y;
  }
}

template <bool AddEarly>
QX_REVERB_INLINE void allpass(ReverbCore* c, AllpassLine* line, std::int32_t n) {
  float* const wet = c->wet;
  const float* const early = c->earlyOut;
  if (!line_ready(*line)) {
    allpass_process(line, wet, wet, n);
    if (AddEarly)
      for (std::int32_t i = 0; i < n; ++i) wet[i] = wet[i] + early[i];
    return;
  }
  const float g = line->gain;
  lines_walk(
      n, [=](std::int32_t i, std::int32_t m, float* slot) { allpass_run<AddEarly>(slot, wet + i, early + i, g, m); },
      *line);
}

// The last allpass, the shortest (a few samples at the usual rates), stepped one sample at
// a time beside the filters: there it fills time the filters' recurrences leave free,
// where in runs as short as its line it would cost more than the longer ones.
struct ShortAllpass {
  LineCursor line;
  float g;
  explicit ShortAllpass(const AllpassLine& l) : line(l), g(l.gain) {}
  float run(float x) {
    float w;
    const float y = allpass_step(x, *line.position, g, w);
    *line.position = w;
    line.advance(1);
    return y;
  }
  void store(AllpassLine& l) const { l.position = line.position; }
};

// The last allpass of one sample, and the early reflections added to its output.
QX_REVERB_INLINE float last_allpass(ShortAllpass& fourth, float x, float early) { return fourth.run(x) + early; }

// The last allpass of two cores side by side in lanes 0 and 1 (lanes 2 and 3 carry zeros).
QX_REVERB_INLINE __m128 short_allpass_pair(ShortAllpass& a, ShortAllpass& b, __m128 x, SseLanes2 g) {
  const SseLanes2 d{_mm_unpacklo_ps(_mm_load_ss(a.line.position), _mm_load_ss(b.line.position))};
  SseLanes2 w;
  const SseLanes2 y = allpass_step(SseLanes2{x}, d, g, w);
  _mm_store_ss(a.line.position, w.v);
  _mm_store_ss(b.line.position, _mm_shuffle_ps(w.v, w.v, _MM_SHUFFLE(1, 1, 1, 1)));
  a.line.advance(1);
  b.line.advance(1);
  return y.v;
}

// Early reflections, pre-delay, combs and allpasses: the unfiltered wet signal in c->wet.
// With `lastLater` the last allpass (and the early reflections added after it) is left
// to the two-core filter pass.
template <int W>
QX_REVERB_INLINE void core_front(ReverbCore* c, const float* in, std::int32_t n, bool lastLater) {
  early_reflections<W>(c, in, n);
  comb_input(c, in, n);
  combs(c, n);
  allpass<false>(c, &c->allpass[0], n);
  allpass<false>(c, &c->allpass[1], n);
  allpass<false>(c, &c->allpass[2], n);
  if (lastLater) return;
  allpass<true>(c, &c->allpass[3], n);
}

// The damping low-pass and then the high-pass, in place on c->wet.
QX_REVERB_INLINE void core_filter(ReverbCore* c, std::int32_t n) {
  float* const wet = c->wet;
  BiquadSection low(c->lowPass), high(c->highPass);
  for (std::int32_t i = 0; i < n; ++i) wet[i] = high.run(low.run(wet[i]));
  low.store(c->lowPass);
  high.store(c->highPass);
}

// The last allpass, the early reflections added to it and the filters of two cores. The
// two low-passes and the two high-passes run in the four lanes of one vector, each lane
// stepped exactly as BiquadSection::run steps it; the high-pass lanes run two samples
// behind the low-pass lanes, on the low-pass output two steps old, so that the one
// recurrence of a vector step is the feedback of the step before it. The allpass runs
// two samples ahead of the low-passes, so that their inputs are ready before they are
// needed. Vector step i (2 <= i < n), cores A and B side by side:
//
//   sample:              i-2        i-1        i          i+1        i+2
//   allpass pair                                                     ap(i+2)  (while i < n-2)
//   low-pass lanes 0, 1                        in: ap(i)
//   high-pass lanes 2, 3 in: low(i-2)
//   written:             wet[i-2] = high(i-2)
//
// Before the steps: the allpass of samples 0..3 and the low-passes of 0 and 1, one core
// at a time. After them: the high-passes of n-2 and n-1, on the low-pass history.
QX_REVERB_INLINE void cores_back_pair(ReverbCore* a, ReverbCore* b, std::int32_t n) {
  float* const wetA = a->wet;
  float* const wetB = b->wet;
  const float* const earlyA = a->earlyOut;
  const float* const earlyB = b->earlyOut;
  ShortAllpass fourthA(a->allpass[3]), fourthB(b->allpass[3]);
  BiquadSection lowA(a->lowPass), lowB(b->lowPass), highA(a->highPass), highB(b->highPass);
  if (n < 5) {
    for (std::int32_t i = 0; i < n; ++i) {
      wetA[i] = highA.run(lowA.run(last_allpass(fourthA, wetA[i], earlyA[i])));
      wetB[i] = highB.run(lowB.run(last_allpass(fourthB, wetB[i], earlyB[i])));
    }
  } else {
    for (std::int32_t i = 0; i < 4; ++i) {
      wetA[i] = last_allpass(fourthA, wetA[i], earlyA[i]);
      wetB[i] = last_allpass(fourthB, wetB[i], earlyB[i]);
    }
    // The low-pass outputs of samples 0 and 1 wait in the low-pass history for the
    // high-pass lanes.
    lowA.run(wetA[0]);
    lowB.run(wetB[0]);
    lowA.run(wetA[1]);
    lowB.run(wetB[1]);
    __m128 next = _mm_unpacklo_ps(_mm_load_ss(wetA + 2), _mm_load_ss(wetB + 2));
    __m128 later = _mm_unpacklo_ps(_mm_load_ss(wetA + 3), _mm_load_ss(wetB + 3));
    const SseLanes2 gPair{_mm_setr_ps(fourthA.g, fourthB.g, 0.0f, 0.0f)};
    BiquadSection* const sections[4] = {&lowA, &lowB, &highA, &highB};
    BiquadLanes<Lanes4> quad = biquad_gather<Lanes4>(sections);
    // One step of the four sections on the allpass output of sample i (lanes 0 and 1).
    const auto filter = [&](__m128 fresh, std::int32_t i) {
      // Lanes 2 and 3 take the low-pass outputs of sample i - 2, lanes 0 and 1 of quad.y2.
      const __m128 y = quad.run(_mm_movelh_ps(fresh, quad.y2));
      // Lanes 2 and 3: the high-pass outputs of sample i - 2.
      _mm_store_ss(wetA + i - 2, _mm_movehl_ps(y, y));
      _mm_store_ss(wetB + i - 2, _mm_shuffle_ps(y, y, _MM_SHUFFLE(3, 3, 3, 3)));
    };
    for (std::int32_t i = 2; i < n - 2; ++i) {
      const __m128 x0 = _mm_unpacklo_ps(_mm_load_ss(wetA + i + 2), _mm_load_ss(wetB + i + 2));
      const __m128 early = _mm_unpacklo_ps(_mm_load_ss(earlyA + i + 2), _mm_load_ss(earlyB + i + 2));
      const __m128 ahead = _mm_add_ps(short_allpass_pair(fourthA, fourthB, x0, gPair), early);
      filter(next, i);
      next = later;
      later = ahead;
    }
    filter(next, n - 2);
    filter(later, n - 1);
    biquad_scatter(quad, sections);
    // The high-passes' last two samples, on the low-pass outputs of samples n - 2 and n - 1.
    wetA[n - 2] = highA.run(lowA.y2);
    wetB[n - 2] = highB.run(lowB.y2);
    wetA[n - 1] = highA.run(lowA.y1);
    wetB[n - 1] = highB.run(lowB.y1);
  }
  fourthA.store(a->allpass[3]);
  fourthB.store(b->allpass[3]);
  lowA.store(a->lowPass);
  lowB.store(b->lowPass);
  highA.store(a->highPass);
  highB.store(b->highPass);
}

// Dry and wet mixed into out (which may be in). A wet sample below 1e-30 (600 dB
// below full scale) counts as silence: with subnormals flushed, the high-pass fed nothing
// keeps a limit cycle near 5e-38 going (once its smallest products flush to zero, the
// cancellation that makes it decay is gone), and a tail must end in true silence.
QX_REVERB_INLINE void core_mix(const ReverbCore* c, float* out, const float* in, std::int32_t n) {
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
template <int W>
QX_REVERB_INLINE void cores_run_body(ReverbCore* const* cores, std::int32_t count, float* const* out,
                                     const float* const* in, std::int32_t total) {
  std::int32_t piece = cores[0]->maxBlock;
  for (std::int32_t c = 1; c < count; ++c) piece = std::min(piece, cores[c]->maxBlock);
  const bool pair = count == 2 && line_ready(cores[0]->allpass[3]) && line_ready(cores[1]->allpass[3]);
  for (std::int32_t done = 0; done < total;) {
    const std::int32_t n = std::min(piece, total - done);
    if (pair) {
      core_front<W>(cores[0], in[0] + done, n, true);
      core_front<W>(cores[1], in[1] + done, n, true);
      cores_back_pair(cores[0], cores[1], n);
    } else {
      for (std::int32_t c = 0; c < count; ++c) {
        core_front<W>(cores[c], in[c] + done, n, false);
        core_filter(cores[c], n);
      }
    }
    for (std::int32_t c = 0; c < count; ++c) core_mix(cores[c], out[c] + done, in[c] + done, n);
    done += n;
  }
}

// The x86-64 baseline: eight lanes, each operation of which the compiler splits into two
// of four (SSE2).
void cores_run_sse2(ReverbCore* const* cores, std::int32_t count, float* const* out, const float* const* in,
                    std::int32_t total) {
  cores_run_body<8>(cores, count, out, in, total);
}

// The same code for wider vectors, where init chose them: eight lanes with AVX2, sixteen
// with AVX-512. The compiler may not fuse multiplies and adds (the build forbids
// contraction), so every lane computes what the baseline computes.
__attribute__((target("avx2"))) void cores_run_avx2(ReverbCore* const* cores, std::int32_t count, float* const* out,
                                                    const float* const* in, std::int32_t total) {
  cores_run_body<8>(cores, count, out, in, total);
}

__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,prefer-vector-width=512"))) void cores_run_avx512(
    ReverbCore* const* cores, std::int32_t count, float* const* out, const float* const* in, std::int32_t total) {
  cores_run_body<16>(cores, count, out, in, total);
}

// Cores processed together take the narrowest of their paths.
void cores_run(ReverbCore* const* cores, std::int32_t count, float* const* out, const float* const* in,
               std::int32_t total) {
  SimdPath path = cores[0]->path;
  for (std::int32_t c = 1; c < count; ++c) path = std::min(path, cores[c]->path);
  if (path == SimdPath::kAvx512)
    cores_run_avx512(cores, count, out, in, total);
  else if (path == SimdPath::kAvx2)
    cores_run_avx2(cores, count, out, in, total);
  else
    cores_run_sse2(cores, count, out, in, total);
}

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
  c->path = simd_choose(kReverbPaths);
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
  const std::int64_t linearLength =
      static_cast<std::int64_t>(lineLength) + kLinearBlocks * static_cast<std::int64_t>(maxBlock);
  c->linear = linearLength <= INT32_MAX ? work_buffer_alloc(static_cast<std::int32_t>(linearLength)) : nullptr;
  c->linearAt = 0;
  c->settled = 0;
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
  work_buffer_free(c->linear);
  c->linearAt = 0;
  c->settled = 0;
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
  // Setting twice with the same values gives what setting once gives, and processing
  // changes nothing that is set here: the values of the block before (the usual case)
  // leave the core as it stands.
  if (c->settled != 0 && typeIndex == c->typeIndex && timeMs == c->timeMs &&
      std::memcmp(&density, &c->density, sizeof density) == 0 && preDelaySamples == c->preDelaySamples &&
      dampHz == c->dampHz && mixPercent == c->mixPercent)
    return kDspOk;
  c->typeIndex = typeIndex;
  c->dampHz = dampHz;
  c->settled = 1;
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
