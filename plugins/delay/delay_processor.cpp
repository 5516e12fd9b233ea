/*
 * Turns the seven normalised values into the engine's units and hands them to the engine once per
 * block. Both loop gains come from the single feedback value, and the bypass state travels with
 * them.
 */
#include "plugins/delay/delay_processor.h"

#include "framework/core/numeric.h"

namespace Steinberg::Vst::QXDelay {

namespace {

// 50 + trunc(450 v) ms, formed as 50 - trunc(-450 v) in double.
std::int32_t time_ms(double v) { return 50 - qx::trunc_int(-450.0 * v); }

}  // namespace

DelaySettings delay_settings(double timeLeft, double timeRight, double feedback, double damp, double diffuse,
                             double crossover, double mix) {
  DelaySettings s{};
  // For example, v = 0 gives 50 ms, v = 0.5 gives 50 - trunc(-225) = 275 ms and v = 1 gives 500
  // ms.
  s.timeLeft = time_ms(timeLeft);
  s.timeRight = time_ms(timeRight);
  s.feedback = static_cast<float>(feedback);
  s.damp = static_cast<float>(damp);
  s.diffuse = static_cast<float>(diffuse);
  s.crossover = static_cast<float>(crossover);
  // The complement is formed in double before the cast, so crossover 0.3 gives a weight of 0.7 for
  // the other channel.
  s.crossoverComplement = static_cast<float>(1.0 - crossover);
  s.mix = static_cast<float>(mix);
  return s;
}

void PlugProcessor::engine_set_params() {
  const DelaySettings s = delay_settings(value(0), value(1), value(2), value(3), value(4), value(5), value(6));
  // isBypassed() is narrowed to 1 or 0, and s.feedback goes to both the left and the right loop.
  delay_engine_set_params(&engine, kEngineMode, isBypassed() ? 1 : 0, s.timeLeft, s.timeRight, s.feedback, s.feedback,
                          s.damp, s.diffuse, s.crossover, s.crossoverComplement, s.mix);
}

}  // namespace Steinberg::Vst::QXDelay
