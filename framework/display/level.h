// Level conversions of the dynamics plug-ins: 6 level units make one doubling of
// amplitude (the texts label them "dB"), and the value texts of their controllers.
// Plain arithmetic, no SDK: shared by the compressor, limiter, saturator and clippers.
#pragma once

#include <cstddef>

// 2^(level / 6) for level = lo + x (hi - lo).
float norm_to_gain(float x, float hi, float lo);
// The gain format_wide_gain_db names for x: 2^(6x - 2) in double (0.25 to 16).
double wide_gain(double x);
// Position 0..1 of v's level inside [lo, hi]; v <= 0 (or NaN) gives 0.
float gain_to_norm(float v, float hi, float lo);
// The limiter's meter form: (clamped level + (hi - lo)) / (hi - lo).
float limit_gain_to_norm(float v, float hi, float lo);

namespace qx {

// Value texts: value as float32, text written into a buffer of `size` bytes (never more,
// always terminated when size > 0); every one answers true. Numbers are rounded by adding
// 0.5 and truncating toward zero in float32; values far outside 0..1 are limited so that
// every text fits the controllers' 32-byte buffer (integers to +/-999999999, dB values to
// +/-1e9, NaN as 0).
bool format_attack_ms(float value, char* text, std::size_t size);     // "%d ms", trunc(54x+0.5)+1
bool format_release_ms(float value, char* text, std::size_t size);    // "%d ms", trunc(270x+0.5)+10
bool format_display_mode(float value, char* text, std::size_t size);  // "Curve" when x > 0.5, else "Waveform"
bool format_gain_db(float value, char* text, std::size_t size);       // "%.1f dB", 18x-6
bool format_limit_db(float value, char* text, std::size_t size);      // "%.1f dB", 24x-24
bool format_detect_mode(float value, char* text, std::size_t size);   // "RMS" when x > 0.5, else "PEEK"
bool format_out_db(float value, char* text, std::size_t size);        // "%.1f dB", 24x-12
bool format_ratio(float value, char* text, std::size_t size);         // "%d:1", trunc(9x+0.5)+1
// The saturator's texts, which the clippers show too.
bool format_wide_gain_db(float value, char* text, std::size_t size);   // "%.1f dB", 36x-12
bool format_limit_percent(float value, char* text, std::size_t size);  // "%d%%", trunc(80x+0.5)+20

}  // namespace qx

namespace qx {

// Reads format_display_mode's texts back: "Curve" 1, "Waveform" 0 (UTF-16, exactly those
// words). False, value untouched, for any other text.
bool read_display_mode_text(const char16_t* text, double& x);

}  // namespace qx
