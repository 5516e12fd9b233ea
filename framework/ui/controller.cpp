/*
 * Implements the shared edit-controller helpers. It formats a value through a value-text function
 * into the host's UTF-16 string, and parses a host's text back into a normalized value. It also
 * registers parameters by the suite's conventions and reads a state stream into
 * setParamNormalized. apply_state_fields reads every field through read_state_field, which refuses
 * non-finite floats and parameter floats outside 0..1. The StateForm decides whether each value is
 * applied as soon as it is read or only after every field has been read.
 */
#include "framework/ui/controller.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/core/plugin_ids.h"

namespace qx {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult param_string(ValueTextFunction function, ParamValue value, String128 text) {
  // Zero-filled, so whatever the function leaves unwritten reads as terminators.
  char buffer[kValueTextSize] = {};
  // The function writes into at most kValueTextSize bytes, since sizeof buffer is passed as the
  // limit.
  function(static_cast<float>(value), buffer, sizeof buffer);
  ascii_to_utf16(buffer, reinterpret_cast<char16_t*>(text), 128);
  return kResultOk;
}

// A linear search where the first entry with the tag wins, so a later duplicate tag is never used.
bool format_tag_text(const TagText* table, std::size_t count, ParamID tag, ParamValue value, String128 text) {
  for (std::size_t i = 0; i < count; ++i)
    if (table[i].tag == tag) {
      param_string(table[i].function, value, text);
      return true;
    }
  return false;
}

bool read_linear_text(const TChar* string, double scale, double offset, ParamValue& value) {
  // A zero scale would divide by zero below, so it is refused before any text is read.
  if (string == nullptr || scale == 0.0) return false;
  char text[128] = {};
  // Copies at most 127 units and leaves the last byte zero. Any unit outside 1..127 becomes '?',
  // which strtod stops at.
  for (std::size_t i = 0; i + 1 < sizeof text && string[i] != 0; ++i)
    text[i] = (string[i] > 0 && string[i] < 128) ? static_cast<char>(string[i]) : '?';
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  // An end equal to text means no number was parsed. isfinite also refuses the inf and nan that
  // strtod accepts.
  if (end == text || !std::isfinite(number)) return false;
  // For example, with scale 24 and offset -12, the text "0 dB" gives x = (0 + 12) / 24 = 0.5,
  // while "30" gives 1.75 and is then held at 1.
  const double x = (number - offset) / scale;
  value = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
  return true;
}

void add_bypass_parameter(ParameterContainer& parameters) {
  parameters.addParameter(STR16("Bypass"), nullptr, 1, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass,
                          static_cast<int32>(kBypassId), 0, nullptr);
}

void add_switch_parameter(ParameterContainer& parameters, const TChar* title, ParamID tag) {
  parameters.addParameter(title, nullptr, 1, 0.0, ParameterInfo::kCanAutomate, static_cast<int32>(tag), 0, nullptr);
}

void add_continuous_parameter(ParameterContainer& parameters, const TChar* title, ParamID tag, ParamValue defaultValue,
                              const TChar* units, const TChar* shortTitle) {
  // The short title falls back to the full title when none is given.
  parameters.addParameter(title, units, 0, defaultValue, ParameterInfo::kCanAutomate, static_cast<int32>(tag), 0,
                          shortTitle != nullptr ? shortTitle : title);
}

namespace {

// One field's value as the controller applies it; false when the read fails or the value
// is one the processor refuses (a damaged project must not push NaN or out-of-range values
// into the parameters; the processor refuses the same stream at the same field).
bool read_state_field(IBStreamer& streamer, const StateField& field, ParamValue& value) {
  if (field.kind == StateField::kFlag) {
    int32 flag = 0;
    if (!streamer.readInt32(flag)) return false;
    // Any non-zero word counts as on, so 2 or -1 both apply as 1.0.
    value = flag != 0 ? 1.0 : 0.0;
    return true;
  }
  float f = 0.0f;
  if (!streamer.readFloat(f)) return false;
  if (!std::isfinite(f)) return false;
  // Slots without a parameter may carry any finite float, while a parameter's value must lie
  // within 0..1.
  if (field.tag != kNoParameter && !(f >= 0.0f && f <= 1.0f)) return false;
  value = static_cast<ParamValue>(f);
  return true;
}

}  // namespace

StateFieldsRead apply_state_fields(IEditController& controller, IBStreamer& streamer, const StateField* fields,
                                   std::size_t count, StateForm form) {
  StateFieldsRead read;
  if (form == StateForm::FieldByField) {
    for (std::size_t i = 0; i < count; ++i) {
      ParamValue value = 0.0;
      // In this form a failed read leaves the values applied so far in place and returns with
      // whole still false.
      if (!read_state_field(streamer, fields[i], value)) return read;
      // A dropped slot has still consumed its bytes, which keeps the following fields aligned.
      if (fields[i].tag == kNoParameter) continue;
      controller.setParamNormalized(static_cast<ParamID>(fields[i].tag), value);
      read.applied = true;
    }
  } else {
    // Buffers every value first, so a failed read returns before any setParamNormalized call.
    std::vector<ParamValue> values(count);
    for (std::size_t i = 0; i < count; ++i)
      if (!read_state_field(streamer, fields[i], values[i])) return read;
    for (std::size_t i = 0; i < count; ++i) {
      if (fields[i].tag == kNoParameter) continue;
      controller.setParamNormalized(static_cast<ParamID>(fields[i].tag), values[i]);
      read.applied = true;
    }
  }
  // Reached only when every field was read and accepted in either form.
  read.whole = true;
  return read;
}

}  // namespace qx
