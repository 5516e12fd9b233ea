// Shared pieces of the toolkit tests: PNG strips drawn with cairo, the fixture UI description
// and a controller with parameters (the component handler that records edits is the
// support's, tests/support/host_doubles.h).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "public.sdk/source/vst/vsteditcontroller.h"
#include "tests/support/host_doubles.h"
#include "tests/support/strips.h"
#include "vstgui/offscreen.h"
#include "vstgui/plugin-bindings/vst3editor.h"
#include "vstgui/vstgui.h"

namespace qx::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

using RGB = StripColour;

// Each strip frame gets its own colour, so one pixel tells which frame a control shows; knob
// frames 0 to 4 have red 40, 80, 120, 160 and 200.
inline RGB knobColour(int k) { return {40 + 40 * k, 0, 0}; }
inline RGB vswitchColour(int k) { return {0, 100 + 50 * k, 0}; }
inline RGB hswitchColour(int k) { return {0, 0, 100 + 50 * k}; }
inline RGB movieColour(int k) { return {10 + 60 * k, 10 + 60 * k, 0}; }
inline RGB onOffColour(int k) { return k ? RGB{0, 200, 200} : RGB{200, 0, 200}; }
constexpr RGB kBack{20, 30, 40};

// Tags of the fixture.
enum : ParamID { kGain = 101, kMode = 102, kBand = 103, kBypass = 104 };
// Bound to the second label's tag but never added to the parameters, so that label keeps its title
// "keep".
constexpr int kTimeTag = 106;   // declared, not a parameter
constexpr int kMeterTag = 401;  // declared, not a parameter

// Views name bitmaps, fonts, colours and tags declared above; the template also holds entries the
// tests expect to draw nothing: a switch with an undeclared bitmap and tag, a plain CView, a view
// of an unknown class, and the bitmap "unused", whose file makeFixtureFolder does not write.
inline const char* fixtureDescription() {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<vstgui-ui-description version="1">
  <bitmaps>
    <bitmap name="back" path="back.png"/>
    <bitmap name="knob" path="knob.png"/>
    <bitmap name="vswitch" path="vswitch.png"/>
    <bitmap name="hswitch" path="hswitch.png"/>
    <bitmap name="movie" path="movie.png"/>
    <bitmap name="onoff" path="onoff.png"/>
    <bitmap name="unused" path="unused.png"/>
  </bitmaps>
  <fonts>
    <font name="paramfont" font-name="Arial" size="12" bold="false" italic="false"/>
    <font name="spare" font-name="Arial" size="9"/>
  </fonts>
  <colors>
    <color name="paramcolor" rgba="#32C2FFFF"/>
    <color name="filecolor" red="255" green="200" blue="0" alpha="255"/>
    <color name="framecolor" rgba="#808080FF"/>
  </colors>
  <control-tags>
    <control-tag name="Gain" tag="101"/>
    <control-tag name="Mode" tag="102"/>
    <control-tag name="Band" tag="103"/>
    <control-tag name="Bypass" tag="104"/>
    <control-tag name="TextTime" tag="106"/>
    <control-tag name="Meter" tag="401"/>
    <control-tag name="Unused" tag="999"/>
  </control-tags>
  <template name="MyEditor" class="CViewContainer" origin="0, 0" size="240, 160" minSize="240, 160" maxSize="240, 160"
            bitmap="back" background-color="#000000DD" autosize="left right" opacity="1" mouse-enabled="true">
    <view class="CAnimKnob" origin="10, 10" size="20, 20" control-tag="Gain" bitmap="knob" angle-range="270"
          angle-start="135" default-value="0.5" min-value="0" max-value="1" wheel-inc-value="0.1" wants-focus="true"
          inverse-bitmap="false" circle-drawing="false" skip-handle-drawing="false" height-of-one-image="20" sub-pixmaps="5"/>
    <view class="CTextLabel" origin="10, 34" size="60, 14" control-tag="Gain" font="paramfont" font-color="paramcolor"
          text-alignment="center" title="" transparent="true"/>
    <view class="CVerticalSwitch" origin="50, 10" size="20, 30" control-tag="Mode" bitmap="vswitch" default-value="0"
          min-value="0" max-value="1" wheel-inc-value="0.1" wants-focus="true" sub-pixmaps="3" height-of-one-image="30"
          zoom-factor="1.0" skip-handle-drawing="false"/>
    <view class="CHorizontalSwitch" origin="80, 10" size="30, 10" control-tag="Band" bitmap="hswitch" default-value="0"
          sub-pixmaps="3" height-of-one-image="10" wants-focus="true"/>
    <view class="COnOffButton" origin="120, 10" size="16, 8" control-tag="Bypass" bitmap="onoff" wants-focus="true"/>
    <view class="CTextLabel" origin="10, 60" size="80, 14" control-tag="TextTime" font="paramfont"
          font-color="paramcolor" title="keep" transparent="true"/>
    <view class="CVerticalSwitch" origin="100, 60" size="20, 30" control-tag="MenuType" bitmap="menu_type"
          sub-pixmaps="3" height-of-one-image="30"/>
    <view class="CView" origin="200, 10" size="10, 10"/>
    <view class="NoSuchClass" origin="0, 0" size="240, 160" bitmap="knob"/>
    <view class="CViewContainer" origin="150, 100" size="60, 40" background-color="#FF00FFFF">
      <view class="CMovieBitmap" origin="5, 5" size="10, 10" control-tag="Meter" bitmap="movie" sub-pixmaps="4"
            height-of-one-image="10" min-value="0" max-value="1" opacity="2"/>
    </view>
  </template>
</vstgui-ui-description>
)";
}

// A fresh resource folder holding the fixture's PNGs and plug.uidesc.
inline std::string makeFixtureFolder() {
  // Atomic so calls from several threads get distinct numbers; the pid keeps processes apart, e.g.
  // the second call in process 1234 gives ".../qx_vstgui_fixture_1234_1".
  static std::atomic<int> counter{0};
  const std::string dir = std::filesystem::temp_directory_path().string() + "/qx_vstgui_fixture_" +
                          std::to_string(::getpid()) + "_" + std::to_string(counter++);
  std::filesystem::create_directories(dir);
  // Frame sizes match the views' sizes and height-of-one-image, and the colour counts match their
  // sub-pixmaps (5, 3, 3, 4 and 2).
  write_strip(dir + "/back.png", 240, 160, {kBack});
  write_strip(dir + "/knob.png", 20, 20, {knobColour(0), knobColour(1), knobColour(2), knobColour(3), knobColour(4)});
  write_strip(dir + "/vswitch.png", 20, 30, {vswitchColour(0), vswitchColour(1), vswitchColour(2)});
  write_strip(dir + "/hswitch.png", 30, 10, {hswitchColour(0), hswitchColour(1), hswitchColour(2)});
  write_strip(dir + "/movie.png", 10, 10, {movieColour(0), movieColour(1), movieColour(2), movieColour(3)});
  write_strip(dir + "/onoff.png", 16, 8, {onOffColour(0), onOffColour(1)});
  // The name must match the one createView hands to VST3Editor.
  std::ofstream(dir + "/plug.uidesc") << fixtureDescription();
  return dir;
}

// The fixture's controller: four parameters; the band parameter keeps 0.5 when asked for 1
// (so the value it holds differs from the control's).
class FixtureController : public EditControllerEx1, public VSTGUI::VST3EditorDelegate {
 public:
  // Counts every getParamStringByValue call, and textRequestIds records the tag of each, so tests
  // can tell which parameters were asked for text.
  int textRequests{0};
  std::vector<ParamID> textRequestIds;

  FixtureController() {
    // The step counts set the parameters' shapes: gain is continuous with default 0.5, mode has 2
    // steps (normalized 0, 0.5, 1), band is continuous, bypass has 1 step (0 or 1).
    parameters.addParameter(STR16("Gain"), nullptr, 0, 0.5, ParameterInfo::kCanAutomate, kGain);
    parameters.addParameter(STR16("Mode"), nullptr, 2, 0, ParameterInfo::kCanAutomate, kMode);
    parameters.addParameter(STR16("Band"), nullptr, 0, 0, ParameterInfo::kCanAutomate, kBand);
    parameters.addParameter(STR16("Bypass"), nullptr, 1, 0, ParameterInfo::kCanAutomate, kBypass);
  }
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override {
    // Only an exact 1.0 for band is replaced; any other value passes through unchanged.
    if (tag == kBand && value == 1.0) value = 0.5;
    return EditControllerEx1::setParamNormalized(tag, value);
  }
  // Gain gets "G " and two decimals, e.g. 0.7 becomes "G 0.70"; every other tag falls back to the
  // base class.
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue v, String128 string) override {
    ++textRequests;
    textRequestIds.push_back(tag);
    if (tag == kGain) {
      char buf[32];
      std::snprintf(buf, sizeof(buf), "G %.2f", v);
      // Widens each byte to char16 and stops after copying the terminator; snprintf always
      // terminates within buf's 32 bytes, so the loop ends inside both buffers.
      for (int i = 0; i < 32; ++i) {
        string[i] = static_cast<char16>(buf[i]);
        if (!buf[i]) break;
      }
      return kResultOk;
    }
    return EditControllerEx1::getParamStringByValue(tag, v, string);
  }
  // Each call for the editor type builds a new VST3Editor on the template "MyEditor"; any other
  // name, or null, gets nullptr.
  IPlugView* PLUGIN_API createView(FIDString name) override {
    if (name && std::string(name) == ViewType::kEditor) return new VSTGUI::VST3Editor(this, "MyEditor", "plug.uidesc");
    return nullptr;
  }
  int destroyed{0};
  // Counts editorDestroyed calls, which tests check only after the view's last release.
  void editorDestroyed(EditorView*) override { ++destroyed; }

  OBJ_METHODS(FixtureController, EditControllerEx1)
  REFCOUNT_METHODS(EditControllerEx1)
};

// Reads px as 0xAARRGGBB and also requires full opacity; e.g. 0xFF280000 matches knobColour(0).
inline bool colourIs(Steinberg::uint32 px, RGB c) {
  return static_cast<int>((px >> 16) & 0xFF) == c.r && static_cast<int>((px >> 8) & 0xFF) == c.g &&
         static_cast<int>(px & 0xFF) == c.b && (px >> 24) == 0xFF;
}

// Formats a pixel for failure messages, in the same channel order colourIs reads.
inline std::string describe(Steinberg::uint32 px) {
  char buf[48];
  std::snprintf(buf, sizeof(buf), "rgba(%u,%u,%u,%u)", (px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF, px >> 24);
  return buf;
}

// The pixel is read a second time only to describe it when the check fails.
#define EXPECT_PIXEL(ed, x, y, rgb)                        \
  EXPECT_TRUE(::qx::test::colourIs((ed).pixel(x, y), rgb)) \
      << "at " << (x) << "," << (y) << ": " << ::qx::test::describe((ed).pixel(x, y))

}  // namespace qx::test
