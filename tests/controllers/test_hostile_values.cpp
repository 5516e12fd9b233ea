// Every plug-in's controller, called directly with what a host may pass although no
// parameter can hold it: "normalised" values outside 0..1 or not finite for the value
// texts and the plain/normalised conversions (also once stored through
// setParamNormalized), and numbers such texts would print for the reading of texts. Each
// text stays inside the host's 128 units, ends there, is short and shows no "nan" or
// "inf"; every value answered to the host lies within 0..1. Run under AddressSanitizer,
// this also shows that no formatter reads or writes out of bounds or converts a value
// its integer cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/ui/valuetext.h"
#include "plugins/amp/amp_controller.h"
#include "plugins/bass/bass_controller.h"
#include "plugins/clipper/clipper_controller.h"
#include "plugins/compressor/compressor_controller.h"
#include "plugins/delay/delay_controller.h"
#include "plugins/drums/drum_controller.h"
#include "plugins/exciter/exciter_controller.h"
#include "plugins/fourband/fourband_controller.h"
#include "plugins/limiter/limiter_controller.h"
#include "plugins/reverb/reverb_controller.h"
#include "plugins/saturator/saturator_controller.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tests/support/table_rows.h"
#include "tools/testhost/hostile_values.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using qx::testhost::GuardedString128;
using qx::testhost::hostileValues;
using qx::testhost::showsNonFinite;

// Numbers as texts: what the SDK's reader would take for any double.
const char* const kHostileTexts[] = {"1e300", "-1e300", "2", "-1", "nan", "-nan", "inf", "-inf", "1e-320", "0x1p+1"};

struct Plugin {
  const char* name;
  FUnknown* (*create)(void*);
};

const Plugin kPlugins[] = {
    {"QXAmp", Steinberg::Vst::QXAmp::PlugController::createInstance},
    {"QXBass", Steinberg::Vst::QXBass::PlugController::createInstance},
    {"QXClip", Steinberg::Vst::QXClip::PlugController::createInstance},
    {"QXCompress", Steinberg::Vst::QXCompress::PlugController::createInstance},
    {"QXDelay", Steinberg::Vst::QXDelay::PlugController::createInstance},
    {"QXDrums", Steinberg::Vst::QXDrums::PlugController::createInstance},
    {"QXExiter", Steinberg::Vst::QXExiter::PlugController::createInstance},
    {"QX4BandClip", Steinberg::Vst::QX4BandClip::PlugController::createInstance},
    {"QXLimit", Steinberg::Vst::QXLimit::PlugController::createInstance},
    {"QXReverb", Steinberg::Vst::QXReverb::PlugController::createInstance},
    {"QXSaturate", Steinberg::Vst::QXSaturate::PlugController::createInstance},
};

std::string describe(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// One text as the host receives it, in a String128 with room behind it.
struct HostText {
  GuardedString128 units;
  tresult result = kResultFalse;

  std::size_t past() const { return units.past(); }
  std::size_t length() const { return units.length(); }
  std::string ascii() const {
    std::string s;
    for (std::size_t i = 0; i < length(); ++i) s += units.units[i] < 0x80 ? static_cast<char>(units.units[i]) : '?';
    return s;
  }
};

HostText text_of(IEditController* c, ParamID id, double v) {
  HostText t;
  t.result = c->getParamStringByValue(id, v, t.units.data());
  return t;
}

// What every text of a value a host may send must be.
void expect_sound_text(IEditController* c, ParamID id, double v, const std::string& where) {
  const HostText t = text_of(c, id, v);
  ASSERT_EQ(t.past(), 0u) << where << ": units written past the host's 128";
  EXPECT_EQ(t.result, kResultOk) << where;
  ASSERT_LT(t.length(), 128u) << where;
  const std::string text = t.ascii();
  EXPECT_LT(text.size(), qx::kValueTextSize) << where << " \"" << text << "\"";
  EXPECT_FALSE(showsNonFinite(text)) << where << " \"" << text << "\"";
  for (char ch : text) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << where << " \"" << text << "\"";
}

class HostileValues : public ::testing::TestWithParam<const Plugin*> {
 protected:
  void SetUp() override {
    FUnknown* made = GetParam()->create(nullptr);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)), kResultOk);
    made->release();
    ASSERT_EQ(controller->initialize(&host), kResultOk);
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
      ParameterInfo info{};
      ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
      params.push_back(info);
    }
    ASSERT_FALSE(params.empty());
  }
  void TearDown() override {
    if (controller == nullptr) return;
    controller->terminate();
    controller->release();
  }
  std::string where(const ParameterInfo& p, double v) const {
    return std::string(GetParam()->name) + " parameter " + std::to_string(p.id) + " at " + describe(v);
  }

  HostApplication host;
  IEditController* controller = nullptr;
  std::vector<ParameterInfo> params;
};

TEST_P(HostileValues, TextsStayInsideTheHostsStringAndShowNumbers) {
  for (const ParameterInfo& p : params)
    for (double v : hostileValues()) {
      expect_sound_text(controller, p.id, v, where(p, v));
      controller->getParamStringByValue(p.id, v, nullptr);  // no string: answered, never written
    }
}

TEST_P(HostileValues, ConversionsAnswerValuesAHostCanUse) {
  for (const ParameterInfo& p : params)
    for (double v : hostileValues()) {
      EXPECT_TRUE(std::isfinite(controller->normalizedParamToPlain(p.id, v))) << where(p, v);
      const ParamValue normal = controller->plainParamToNormalized(p.id, v);
      EXPECT_TRUE(normal >= 0.0 && normal <= 1.0) << where(p, v) << " (plain): " << normal;
    }
}

TEST_P(HostileValues, NumbersReadFromTextsAreHeldWithinTheRange) {
  for (const ParameterInfo& p : params) {
    for (const char* number : kHostileTexts) {
      std::u16string text(number, number + std::char_traits<char>::length(number));
      ParamValue read = 0.5;
      const tresult r = controller->getParamValueByString(p.id, text.data(), read);
      if (r == kResultOk)
        EXPECT_TRUE(read >= 0.0 && read <= 1.0) << GetParam()->name << " " << p.id << " \"" << number << "\": " << read;
      else
        EXPECT_EQ(read, 0.5) << GetParam()->name << " " << p.id << " \"" << number << "\": refused, yet written";
    }
    ParamValue read = 0.5;
    EXPECT_NE(controller->getParamValueByString(p.id, nullptr, read), kResultOk) << GetParam()->name << " " << p.id;
    EXPECT_EQ(read, 0.5);
  }
}

// A hostile value stored through setParamNormalized (a host's edit, a generic editor):
// the text of what the controller then holds is as sound as any other.
TEST_P(HostileValues, StoredValuesGiveSoundTexts) {
  for (const ParameterInfo& p : params) {
    for (double v : hostileValues()) {
      controller->setParamNormalized(p.id, v);
      expect_sound_text(controller, p.id, controller->getParamNormalized(p.id), where(p, v) + " (stored)");
    }
    controller->setParamNormalized(p.id, p.defaultNormalizedValue);
  }
}

INSTANTIATE_TEST_SUITE_P(Each, HostileValues, ::testing::ValuesIn(qx::test::row_pointers(kPlugins)),
                         qx::test::RowName());

}  // namespace
