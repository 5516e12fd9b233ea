// Lane types of the library's per-sample steps. A step is written once over a lane type
// V: float (one sample), a GCC vector of floats or SseLanes2 (several samples side by
// side, each lane taking exactly the operations of one float sample). The library's
// modules, the engines' scalar loops (which the compiler vectorises for each instruction
// set) and their explicit vector code all call the same step.
//
// Steps are always inlined, so that they are compiled for the instruction set of the
// function they run in (an engine's AVX2 or AVX-512 build included). They take lanes of
// up to 16 bytes by value; wider values (the doubles of four lanes) go by reference:
// by value, builds for different instruction sets would pass them differently.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#define QX_DSP_INLINE inline __attribute__((always_inline))

// Four float lanes, the size of an SSE register; interchangeable with __m128 (which, as a
// template argument, would lose its attributes).
typedef float Lanes4 __attribute__((vector_size(16)));

// Two samples side by side in the lower lanes of an SSE register (lanes 2 and 3 carry
// zeros): with four lanes, a step that works in double would convert two for nothing.
struct SseLanes2 {
  __m128 v;
};
QX_DSP_INLINE SseLanes2 operator+(SseLanes2 a, SseLanes2 b) { return {_mm_add_ps(a.v, b.v)}; }
QX_DSP_INLINE SseLanes2 operator-(SseLanes2 a, SseLanes2 b) { return {_mm_sub_ps(a.v, b.v)}; }
QX_DSP_INLINE SseLanes2 operator*(SseLanes2 a, SseLanes2 b) { return {_mm_mul_ps(a.v, b.v)}; }

namespace qx_dsp_detail {

template <typename V>
struct DoubleLanesOf {
  typedef double type __attribute__((vector_size(sizeof(V) * 2)));
};
template <>
struct DoubleLanesOf<float> {
  using type = double;
};
template <>
struct DoubleLanesOf<SseLanes2> {
  using type = __m128d;
};

}  // namespace qx_dsp_detail

// As many doubles as V has floats: double for float.
template <typename V>
using DoubleLanes = typename qx_dsp_detail::DoubleLanesOf<V>::type;

// Each lane converted to double (exactly).
template <typename V>
QX_DSP_INLINE void lanes_widen(V v, DoubleLanes<V>& wide) {
  if constexpr (std::is_same_v<V, float>)
    wide = static_cast<double>(v);
  else if constexpr (std::is_same_v<V, SseLanes2>)
    wide = _mm_cvtps_pd(v.v);
  else
    wide = __builtin_convertvector(v, DoubleLanes<V>);
}

// Lanes of float and of GCC float vectors, one after another in memory, and the
// per-lane comparisons of maxima: the parts of a step that differ by lane type.
template <typename V>
inline constexpr int kLaneCount = sizeof(V) / sizeof(float);

template <typename V>
QX_DSP_INLINE V lanes_load(const float* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

template <typename V>
QX_DSP_INLINE void lanes_store(float* p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}

template <typename V>
QX_DSP_INLINE V lanes_set(float x) {
  if constexpr (std::is_same_v<V, float>)
    return x;
  else
    return V{} + x;
}

// |v| in each lane: the sign bit cleared, as fabs does.
template <typename V>
QX_DSP_INLINE V lanes_abs(V v) {
  if constexpr (std::is_same_v<V, float>) {
    return __builtin_fabsf(v);
  } else {
    typedef std::int32_t Bits __attribute__((vector_size(sizeof(V))));
    return reinterpret_cast<V>(reinterpret_cast<Bits>(v) & 0x7FFFFFFF);
  }
}

// a > m ? a : m in each lane: a NaN a leaves m as it is (the rule of maxps).
template <typename V>
QX_DSP_INLINE V lanes_larger(V a, V m) {
  return a > m ? a : m;
}

// The largest lane by lanes_larger, from lane 0 on: of lanes that hold no NaN, the
// largest in any order.
template <typename V>
QX_DSP_INLINE float lanes_largest(V v) {
  if constexpr (std::is_same_v<V, float>) {
    return v;
  } else {
    float m = v[0];
    for (int k = 1; k < kLaneCount<V>; ++k) m = lanes_larger(v[k], m);
    return m;
  }
}

// Each lane rounded once to float.
template <typename V>
QX_DSP_INLINE V lanes_narrow(const DoubleLanes<V>& wide) {
  if constexpr (std::is_same_v<V, float>)
    return static_cast<float>(wide);
  else if constexpr (std::is_same_v<V, SseLanes2>)
    return {_mm_cvtpd_ps(wide)};
  else
    return __builtin_convertvector(wide, V);
}
