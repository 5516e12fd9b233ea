// Status code shared by every plain-record DSP module and engine of the suite.
#pragma once

#include <cstdint>

// 0 done, -1 missing record, -2 allocation failed or no buffer, -3 no buffer to process.
using DspResult = std::int32_t;

inline constexpr DspResult kDspOk = 0;
inline constexpr DspResult kDspNoRecord = -1;
inline constexpr DspResult kDspNoMemory = -2;
inline constexpr DspResult kDspNoBuffer = -3;

// Does nothing; kept for engines that need a no-op entry in a table of module calls.
DspResult dsp_noop();
