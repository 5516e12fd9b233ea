// Walking a circular line in runs, as the library's line functions walk it: a sample uses
// the slot at the position, and the position then moves on, back to the first slot once
// it reaches the end (at once from a position left at or beyond a shortened end, or in a
// line of length 0). The slots of one run are all different, so within a run no sample
// reads a slot that another wrote: a run's samples may be taken several at a time, and
// several lines may be walked together in runs that fit all of them.
#pragma once

#include <cstdint>

// Samples the line takes from its position before it returns to its first slot. Works
// for DelayLine and CircularLine (any record with start, end and position).
template <typename Line>
std::int32_t run_left(const Line& line) {
  return line.position < line.end ? static_cast<std::int32_t>(line.end - line.position) : 1;
}

// Moves the position on by n samples of a run (n up to run_left).
template <typename Line>
void advance(Line& line, std::int32_t n) {
  line.position += n;
  if (line.position >= line.end) line.position = line.start;
}
