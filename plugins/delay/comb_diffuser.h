// Comb diffuser of the stereo delay: four feedback combs in parallel feed four allpasses
// in series, and the result is blended with the input by the diffuse amount. Lengths
// come from a table given at 44,100 Hz, scaled to the rate; a role picks one of three
// rows of allpass lengths so that the left (role 1) and right (role 2) diffusers
// decorrelate. Comb feedback and allpass gain grow with the channel's delay time.
#pragma once

#include <cstdint>

#include "dsp/allpass_comb.h"
#include "dsp/cpu_features.h"
#include "dsp/dsp_result.h"

inline constexpr int kDiffuserLines = 4;

struct CombDiffuser {
  AllpassLine allpasses[kDiffuserLines];  // in series, in index order
  CombLine combs[kDiffuserLines];         // in parallel
  std::int32_t sampleRate;
  std::int32_t time;  // ms, as last set
  float diffuse;      // wet share 0..1, as last set
  float* work;        // owned: the sum of the comb outputs of one piece, then the allpass chain
  std::int32_t workSize;
  std::int32_t role;  // 0, 1 or 2
  // The allpasses' path, one of kDiffuserPaths (the same bits from each): init sets what
  // simd_choose answers.
  SimdPath path;
};

// The allpasses are built for the x86-64 baseline (SSE2) and for AVX.
inline constexpr SimdPaths kDiffuserPaths = simd_paths(SimdPath::kSse2, SimdPath::kAvx);

// Samples at 44,100 Hz; constant, shared by every instance.
inline constexpr std::int32_t kDiffuserCombLengths[kDiffuserLines] = {901, 778, 1011, 1123};
inline constexpr std::int32_t kDiffuserAllpassLengths[3][kDiffuserLines] = {
    {125, 42, 12, 211},
    {124, 43, 10, 209},
    {126, 40, 14, 213},
};
inline constexpr float kDiffuserCombGains[kDiffuserLines] = {0.805f, 0.827f, 0.783f, 0.764f};

// Builds the lines (each rate / 21 samples) and a cleared work buffer of workSize
// samples (at least one), and chooses the path. Starts from a zeroed
// or freed record. 0; -1 without record; -2 when an allocation failed (the record then
// holds nothing).
DspResult comb_diffuser_init(CombDiffuser* d, std::int32_t workSize, std::int32_t sampleRate, std::int32_t role);
// Comb gain ms x 0.00033333333 + 0.7 and allpass gain ms x 0.0005 + 0.6, each taken
// only within [0, 1]; the lengths stay.
DspResult comb_diffuser_set(CombDiffuser* d, std::int32_t ms, float diffuse);
// out[i] = (0.25 d) x wet[i] x 3 + (1 - d) x in[i]. The comb outputs are summed from
// zero in every piece of at most workSize samples, so the result does not depend on how
// a stream is cut into calls. The four combs are walked together, and every line several
// samples at a time where it does not wrap; each sample's arithmetic is that of
// comb_process_add and allpass_process. out may be in. -3 without a work buffer (out
// untouched).
DspResult comb_diffuser_process(CombDiffuser* d, float* out, const float* in, std::int32_t count);
DspResult comb_diffuser_clear(CombDiffuser* d);
DspResult comb_diffuser_free(CombDiffuser* d);
