// The walk of the library's circular lines, for every line record with start, end and
// position (DelayLine, CircularLine): a sample uses the slot at the position, and the
// position then moves on, back to the first slot once it reaches the end (at once from
// a position left at or beyond a shortened end, or in a line of length 0).
//
// lines_walk cuts a stretch of samples into runs in which no line wraps. The slots of one
// run are all different, so within a run no sample reads a slot another wrote: a run's
// samples may be taken several at a time, and several lines walked together in runs
// that fit all of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "dsp/lanes.h"

// A line's walk held in locals for the length of a stretch.
struct LineCursor {
  float* start;
  float* end;
  float* position;

  template <typename Line>
  explicit LineCursor(const Line& line) : start(line.start), end(line.end), position(line.position) {}
  // Samples the line takes from its position before it returns to its first slot.
  std::int32_t run_left() const { return position < end ? static_cast<std::int32_t>(end - position) : 1; }
  // On by n samples of a run (n up to run_left()).
  void advance(std::int32_t n) {
    position += n;
    if (position >= end) position = start;
  }
};

namespace qx_dsp_detail {

template <std::size_t... K, typename Run, typename... Line>
QX_DSP_INLINE void lines_walk(std::index_sequence<K...>, std::int32_t count, Run& run, Line&... lines) {
  LineCursor cursor[] = {LineCursor(lines)...};
  for (std::int32_t i = 0; i < count;) {
    std::int32_t m = count - i;
    ((m = std::min(m, cursor[K].run_left())), ...);
    run(i, m, cursor[K].position...);
    (cursor[K].advance(m), ...);
    i += m;
  }
  ((lines.position = cursor[K].position), ...);
}

}  // namespace qx_dsp_detail

// Samples 0..count-1 over the lines together: run(i, m, slot...) handles samples i..i+m-1,
// each line's on its slots slot..slot+m-1 (one slot pointer per line, in order). The
// positions are stored back afterwards.
template <typename Run, typename... Line>
QX_DSP_INLINE void lines_walk(std::int32_t count, Run run, Line&... lines) {
  qx_dsp_detail::lines_walk(std::index_sequence_for<Line...>{}, count, run, lines...);
}
