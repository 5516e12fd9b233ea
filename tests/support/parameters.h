// A controller's parameters as a host lists them, and its texts: the registration of every
// parameter in order, the text a value shows and the value a text reads back to.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/sdk/utf16_to_utf8.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace qx::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A String128 as UTF-8, up to its end.
inline std::string utf8(const String128 s) { return qx::utf8_from_utf16(s, 128); }

// The controller's text for a value of `id`, as UTF-8 ("<fail>" when refused).
inline std::string text_of(IEditController* c, ParamID id, ParamValue v) {
  String128 t{};
  if (c->getParamStringByValue(id, v, t) != kResultOk) return "<fail>";
  return utf8(t);
}

// The value the controller reads back from `text`; -1 when it refuses it.
inline double value_of(IEditController* c, ParamID id, const char* text) {
  String128 t{};
  for (int i = 0; text[i] != 0 && i < 127; ++i) t[i] = static_cast<char16>(text[i]);
  ParamValue v = -1.0;
  if (c->getParamValueByString(id, t, v) != kResultOk) return -1.0;
  return v;
}

// Every parameter's registration, as the controller lists it.
struct ParamRow {
  ParamID id;
  const char* title;
  const char* shortTitle;
  const char* units;  // null: none
  int32 stepCount;
  double defaultValue;
  int32 flags;
};

// The controller lists exactly `rows`, in their order, and nothing after them.
inline void expect_parameters(IEditController& controller, const std::vector<ParamRow>& rows) {
  ASSERT_EQ(controller.getParameterCount(), static_cast<int32>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ParameterInfo info{};
    ASSERT_EQ(controller.getParameterInfo(static_cast<int32>(i), info), kResultOk);
    const ParamRow& r = rows[i];
    EXPECT_EQ(info.id, r.id) << i;
    EXPECT_EQ(utf8(info.title), r.title) << r.id;
    EXPECT_EQ(utf8(info.shortTitle), r.shortTitle) << r.id;
    EXPECT_EQ(utf8(info.units), r.units ? r.units : "") << r.id;
    EXPECT_EQ(info.stepCount, r.stepCount) << r.id;
    EXPECT_EQ(info.defaultNormalizedValue, r.defaultValue) << r.id;
    EXPECT_EQ(info.flags, r.flags) << r.id;
    EXPECT_EQ(info.unitId, 0) << r.id;
  }
  ParameterInfo past{};
  EXPECT_NE(controller.getParameterInfo(static_cast<int32>(rows.size()), past), kResultOk);
}

// A value, the text it shows, and whether that text reads back to the same text (to a
// value within 0..1).
struct TextCase {
  ParamID id;
  double value;
  const char* text;
  bool readsBack = true;
};

inline void expect_texts(IEditController* c, const std::vector<TextCase>& cases) {
  for (const TextCase& k : cases) {
    EXPECT_EQ(text_of(c, k.id, k.value), k.text) << k.id << " " << k.value;
    if (!k.readsBack) continue;
    String128 t{};
    for (int i = 0; k.text[i]; ++i) t[i] = static_cast<TChar>(k.text[i]);
    ParamValue back = -1;
    ASSERT_EQ(c->getParamValueByString(k.id, t, back), kResultOk) << k.text;
    EXPECT_EQ(text_of(c, k.id, back), k.text);
    EXPECT_GE(back, 0.0) << k.text;
    EXPECT_LE(back, 1.0) << k.text;
  }
}
inline void expect_texts(IEditController* c, std::initializer_list<TextCase> cases) {
  expect_texts(c, std::vector<TextCase>(cases));
}

}  // namespace qx::test
