// qx_artgen: draws every bitmap a plug-in's UI description names.
//
//   qx_artgen <plugin> <outdir> [<plug.uidesc>]   write the plug-in's PNG files
//   qx_artgen --list <plugin>                     print the file names, one a line
//   qx_artgen --preview <plugin> <dir> <out.png> [scale]  compose an editor-like picture
//   qx_artgen --sheet <strip.png> <w> <h> <out.png> <scale>  frames of a strip side by side
//
// The backgrounds put a caption beside each control, so they must know where the
// controls are. Every plug-in has a built-in layout (the positions its editor uses);
// when a UI description is given, the positions of its views are taken from there
// instead, so a layout change in the description moves the captions with it.
#include <expat.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/drums/drum_names.h"
#include "tools/artgen/art.h"

namespace artgen {
namespace {

// One control of the editor: its class name, control tag, bitmap name, and origin and size in
// pixels. Both the built-in layouts and the UI description reader produce these. A tag can appear
// twice, since a knob and its value label share it, which is why find() takes an optional class
// filter.
struct View {
  std::string cls, tag, bitmap;
  int x = 0, y = 0, w = 0, h = 0;
};

using Layout = std::vector<View>;

// State shared by every emit() call for one plug-in. `written` keeps each file name in call order
// even when listOnly is set, which is how --list prints the names without drawing anything. `ok`
// turns false on any failed save and never turns back, and run() then exits with 1.
struct Out {
  std::string dir;
  std::vector<std::string> written;
  bool ok = true;
  bool listOnly = false;
};

// Draws `w` x `h` with `fn` and saves it as <dir>/<file>.
void emit(Out& out, const std::string& file, int w, int h, const std::function<void(Canvas&)>& fn) {
  // Recorded before the listOnly test, so list mode and write mode report the same names in the
  // same order.
  out.written.push_back(file);
  if (out.listOnly) return;
  // The canvas spans the whole strip, so `fn` draws every frame stacked from top to bottom.
  Canvas c(w, h);
  fn(c);
  const std::string path = out.dir + "/" + file;
  // A failed save is reported but does not stop the run, so the remaining files are still drawn.
  if (!c.save(path)) {
    std::fprintf(stderr, "qx_artgen: cannot write %s\n", path.c_str());
    out.ok = false;
  }
}

// Returns the first view in layout order whose tag matches and, when `cls` is not empty, whose
// class also matches. It returns nullptr when none does, and the caption helpers then draw
// nothing. Without a class, a tag shared by a knob and its label yields whichever comes first in
// the layout.
const View* find(const Layout& l, const std::string& tag, const std::string& cls = "") {
  for (const View& v : l)
    if (v.tag == tag && (cls.empty() || v.cls == cls)) return &v;
  return nullptr;
}

// Bold font for the text inside menu strips. `narrow` picks the condensed family, which the drum
// kit's 60-pixel-wide menus use.
Font menu_font(double size, bool narrow = false) {
  Font f;
  f.family = narrow ? "Liberation Sans Narrow" : "Arial";
  f.bold = true;
  f.size = size;
  return f;
}

// Common background work: panel, then for every view of the layout its decoration:
// scale around knobs, caption under knobs, a well under value labels, a screen under
// diagrams. Captions maps a tag name to its caption; `placed` lists tags whose
// caption the plug-in places itself.
struct Captions {
  // Keyed by control tag. A knob whose tag has no entry, or an empty one, still gets its scale but
  // no caption.
  std::map<std::string, std::string> text;
  // Example: a 64x54 knob at y=58 with gap 6 gets its caption centred at y=58+54+6=118.
  double gap = 6;  // caption centre below the knob's bottom edge
  double size = 8.5;
};

// Works in two passes. Wells and screens go down first, then knob scales and captions. Anything a
// knob draws therefore lands on top of a well it overlaps.
void decorate_views(Canvas& c, const Layout& l, const Captions& caps) {
  for (const View& v : l) {
    if (v.cls == "CTextLabel") {
      if (v.tag == "FileName") continue;  // laid over its own button
      // Wells are at most 48 wide, so labels placed closer than their width (the
      // exciter's) still get separate windows.
      const double ww = std::min(v.w + 2.0, 48.0);
      // Example: a 60-wide label at x=136 gives ww=min(62,48)=48, so the well runs from
      // 136+30-24=142 to 190, centred on the label.
      draw_well(c, v.x + v.w / 2.0 - ww / 2.0, v.y, ww, v.h);
    } else if (v.cls.rfind("Diagram", 0) == 0) {
      draw_screen(c, v.x, v.y, v.w, v.h);
    }
  }
  // Second pass. Only knobs are handled here, and the tag is looked up in the caption map.
  for (const View& v : l) {
    if (v.cls != "CAnimKnob") continue;
    draw_knob_scale(c, v.x, v.y, v.w, v.h);
    auto it = caps.text.find(v.tag);
    if (it != caps.text.end() && !it->second.empty())
      draw_caption(c, it->second, v.x + v.w / 2.0, v.y + v.h + caps.gap, Align::Center, caps.size);
  }
}

// Centres the text horizontally on the view and places it `gap` pixels above its top edge. A null
// view (a tag missing from the layout) draws nothing, so callers can pass find() results directly.
void caption_above(Canvas& c, const View* v, const std::string& text, double gap = 6) {
  if (v) draw_caption(c, text, v->x + v->w / 2.0, v->y - gap, Align::Center);
}
// Same as caption_above, but the text is placed `gap` pixels below the view's bottom edge.
void caption_below(Canvas& c, const View* v, const std::string& text, double gap = 6) {
  if (v) draw_caption(c, text, v->x + v->w / 2.0, v->y + v->h + gap, Align::Center);
}
// Right-aligns the text so it ends `gap` pixels left of the view, centred on the view's vertical
// middle.
void caption_left(Canvas& c, const View* v, const std::string& text, double gap = 5) {
  if (v) draw_caption(c, text, v->x - gap, v->y + v->h / 2.0, Align::Right);
}

// A framed group around the given views (and their captions below), so the frame
// follows the layout when a UI description moves the views.
void section_around(Canvas& c, const Layout& l, std::initializer_list<const char*> tags, const std::string& heading,
                    double padX, double padTop, double padBottom, double left = -1, double right = -1) {
  // The bounds start inverted so the first matching view sets them. Every view carrying a listed
  // tag counts, so a knob's value label widens the box too.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const char* t : tags)
    for (const View& v : l)
      if (v.tag == t) {
        x0 = std::min<double>(x0, v.x);
        y0 = std::min<double>(y0, v.y);
        x1 = std::max<double>(x1, v.x + v.w);
        y1 = std::max<double>(y1, v.y + v.h);
      }
  // If none of the tags is in the layout, the bounds stay inverted and no frame is drawn.
  if (x0 > x1) return;
  // A non-negative `left` or `right` replaces the computed horizontal edge, which is how the amp's
  // three sections all span x=10..399. The vertical extent always comes from the views. Example:
  // for the amp EQUALIZER, the views span y=162..224, giving a frame from y=146 that is
  // 224-162+16+20=98 high.
  x0 = left >= 0 ? left : x0 - padX;
  x1 = right >= 0 ? right : x1 + padX;
  draw_section(c, x0, y0 - padTop, x1 - x0, y1 - y0 + padTop + padBottom, heading);
}

// Knob strips: the four sizes of the suite, 75 frames each.
void knob(Out& out, const std::string& name, int w, int h) {
  // Frames are stacked vertically, so knob64 becomes a 64x(54*75)=64x4050 image.
  emit(out, name + ".png", w, h * 75, [&](Canvas& c) { draw_knob_strip(c, w, h, 75); });
}
void push(Out& out, const std::string& file, int w, int h, const std::string& label) {
  // Four frames of `h` stacked, so the image is 4*h tall.
  emit(out, file, w, h * 4, [&](Canvas& c) { draw_push_button_strip(c, w, h, label); });
}
void display_button(Out& out, int w, int h) {
  // Same four-frame layout as push(), but always written as bt_display.png.
  emit(out, "bt_display.png", w, h * 4, [&](Canvas& c) { draw_display_button_strip(c, w, h); });
}
void diagram(Out& out) {
  // A single 99x99 image with no frames.
  emit(out, "diagram.png", 99, 99, [&](Canvas& c) { draw_diagram_overlay(c, 99, 99); });
}

// ---- Built-in layouts ------------------------------------------------------------------

Layout amp_layout() {
  // Entries are {class, tag, bitmap, x, y, w, h}. They are used when no UI description is given,
  // and always by --preview. FileName occupies exactly the rectangle of ButtonFile, and
  // decorate_views skips it. Both meters share the "clip" bitmap.
  return {
      {"CAnimKnob", "KnopGain", "knob64", 24, 58, 64, 54},
      {"CAnimKnob", "KnopGate", "knob64", 104, 58, 64, 54},
      {"CVerticalSwitch", "MenuType", "menu_type", 186, 60, 84, 49},
      {"CAnimKnob", "KnopOut", "knob64", 300, 58, 64, 54},
      {"CAnimKnob", "KnopLow", "knob64", 24, 170, 64, 54},
      {"CAnimKnob", "KnopMidLowGain", "knob32", 110, 183, 32, 28},
      {"CAnimKnob", "KnopMidLowFreq", "knob32", 150, 183, 32, 28},
      {"CTextLabel", "KnopMidLowFreq", "", 136, 162, 60, 14},
      {"CAnimKnob", "KnopMidHiGain", "knob32", 226, 183, 32, 28},
      {"CAnimKnob", "KnopMidHiFreq", "knob32", 266, 183, 32, 28},
      {"CTextLabel", "KnopMidHiFreq", "", 252, 162, 60, 14},
      {"CAnimKnob", "KnopHi", "knob64", 320, 170, 64, 54},
      {"QXSelectButton", "MenuSpeaker_1", "menu_speaker_1", 22, 274, 183, 11},
      {"QXSelectButton", "MenuSpeaker_2", "menu_speaker_2", 22, 289, 183, 11},
      {"QXSelectButton", "MenuSpeaker_3", "menu_speaker_3", 22, 304, 183, 11},
      {"QXSelectButton", "MenuSpeaker_4", "menu_speaker_4", 22, 319, 183, 11},
      {"QXSelectButton", "ButtonFile", "bt_file", 22, 334, 183, 11},
      {"CTextLabel", "FileName", "", 22, 334, 183, 11},
      {"CAnimKnob", "KnopMic", "knob32", 236, 284, 32, 28},
      {"QXPushButton", "ButtonPhase", "bt_phase", 238, 334, 27, 11},
      {"CAnimKnob", "KnopMix", "knob64", 310, 272, 64, 54},
      {"CMovieBitmap", "MeterIn", "clip", 338, 17, 8, 8},
      {"CMovieBitmap", "MeterOut", "clip", 378, 17, 8, 8},
  };
}

Layout bass_layout() {
  // Each value label is centred over its knob. Example: KnopDirect spans 35..115 and its label
  // 45..105, both centred at 75.
  return {
      {"QXPushButton", "ButtonBypass", "bt_bypass", 376, 14, 48, 16},
      {"CAnimKnob", "KnopDirect", "knob80", 35, 67, 80, 64},
      {"CAnimKnob", "KnopSub", "knob80", 125, 67, 80, 64},
      {"CAnimKnob", "KnopDrive", "knob80", 215, 67, 80, 64},
      {"CAnimKnob", "KnopGain", "knob40", 313, 100, 40, 32},
      {"CAnimKnob", "KnopContur", "knob40", 369, 100, 40, 32},
      {"CTextLabel", "KnopDirect", "", 45, 47, 60, 16},
      {"CTextLabel", "KnopSub", "", 135, 47, 60, 16},
      {"CTextLabel", "KnopDrive", "", 225, 47, 60, 16},
      {"CTextLabel", "KnopGain", "", 310, 80, 50, 16},
      {"CTextLabel", "KnopContur", "", 365, 80, 50, 16},
      {"CHorizontalSwitch", "MenuCabinet", "menu_cabinet", 319, 46, 86, 17},
      {"CMovieBitmap", "MeterOut", "vombrabass", 13, 10, 220, 22},
  };
}

Layout exciter_layout() {
  // The meters name bitmaps meter_lo and meter_hi while exciter() writes bm_lo.png and bm_hi.png.
  // preview() maps these names.
  return {
      {"QXPushButton", "ButtonBypass", "bt_bypass", 336, 14, 60, 16},
      {"QXPushButton", "ButtonSolo", "bt_fxsolo", 270, 14, 60, 16},
      {"CAnimKnob", "KnopLo", "knob80", 22, 70, 80, 64},
      {"CAnimKnob", "KnopHi", "knob80", 215, 70, 80, 64},
      {"CAnimKnob", "KnopLoFreq", "knob40", 102, 95, 40, 32},
      {"CAnimKnob", "KnopLoDrive", "knob40", 152, 95, 40, 32},
      {"CAnimKnob", "KnopHiFreq", "knob40", 295, 95, 40, 32},
      {"CAnimKnob", "KnopHiDrive", "knob40", 345, 95, 40, 32},
      {"CTextLabel", "KnopLo", "", 34, 50, 60, 16},
      {"CTextLabel", "KnopHi", "", 227, 50, 60, 16},
      {"CTextLabel", "KnopLoFreq", "", 94, 77, 60, 16},
      {"CTextLabel", "KnopLoDrive", "", 144, 77, 60, 16},
      {"CTextLabel", "KnopHiFreq", "", 287, 77, 60, 16},
      {"CTextLabel", "KnopHiDrive", "", 336, 77, 60, 16},
      {"CMovieBitmap", "MeterLo", "meter_lo", 150, 43, 50, 16},
      {"CMovieBitmap", "MeterHi", "meter_hi", 343, 43, 50, 16},
  };
}

Layout delay_layout() {
  // The time knobs have their value labels to their right, and delay() places LEFT and RIGHT under
  // those labels rather than under the knobs.
  return {
      {"CVerticalSwitch", "MenuType", "menu_type", 39, 35, 70, 71},
      {"CAnimKnob", "KnopTime_1", "knob40", 40, 30, 40, 32},
      {"CAnimKnob", "KnopTime_2", "knob40", 40, 68, 40, 32},
      {"CAnimKnob", "KnopFeedback", "knob32", 149, 72, 32, 28},
      {"CAnimKnob", "KnopDamp", "knob32", 201, 72, 32, 28},
      {"CAnimKnob", "KnopDiffuse", "knob32", 253, 72, 32, 28},
      {"CAnimKnob", "KnopCrossover", "knob32", 305, 72, 32, 28},
      {"CAnimKnob", "KnopMix", "knob64", 350, 50, 64, 54},
      {"CTextLabel", "KnopTime_1", "", 80, 31, 45, 14},
      {"CTextLabel", "KnopTime_2", "", 80, 69, 45, 14},
      {"CTextLabel", "KnopFeedback", "", 141, 50, 45, 14},
      {"CTextLabel", "KnopDamp", "", 193, 50, 45, 14},
      {"CTextLabel", "KnopDiffuse", "", 246, 50, 45, 14},
      {"CTextLabel", "KnopCrossover", "", 298, 50, 45, 14},
      {"CTextLabel", "KnopMix", "", 360, 31, 45, 14},
  };
}

Layout reverb_layout() {
  // The time knob's value label is tagged TextTime, not KnopTime, so it shares no tag with its
  // knob.
  return {
      {"CVerticalSwitch", "MenuType", "menu_type", 39, 35, 70, 71},
      {"CAnimKnob", "KnopTime", "knob64", 126, 50, 64, 54},
      {"CAnimKnob", "KnopMix", "knob64", 350, 50, 64, 54},
      {"CAnimKnob", "KnopDelay", "knob32", 201, 72, 32, 28},
      {"CAnimKnob", "KnopDensity", "knob32", 253, 72, 32, 28},
      {"CAnimKnob", "KnopDamp", "knob32", 305, 72, 32, 28},
      {"CTextLabel", "TextTime", "", 136, 31, 45, 14},
      {"CTextLabel", "KnopDelay", "", 193, 50, 45, 14},
      {"CTextLabel", "KnopDensity", "", 246, 50, 45, 14},
      {"CTextLabel", "KnopDamp", "", 298, 50, 45, 14},
      {"CTextLabel", "KnopMix", "", 360, 31, 45, 14},
  };
}

Layout compressor_layout() {
  Layout l = {
      {"QXPushButton", "ButtonBypass", "bt_bypass", 226, 17, 48, 14},
      {"COnOffButton", "ButtonKnee", "bt_knee", 227, 50, 47, 13},
      {"QXPushButton", "ButtonDisplay", "bt_display", 123, 17, 20, 12},
      {"CVerticalSwitch", "ButtonRms", "bt_detect", 227, 86, 47, 30},
      {"CMovieBitmap", "MeterIn", "meter-1", 153, 18, 9, 99},
      {"CMovieBitmap", "MeterOut", "meter-1", 180, 18, 9, 99},
      {"CMovieBitmap", "MeterComp", "meter-2", 207, 18, 9, 99},
      {"DiagramCompressView", "Diagramm", "diagram", 18, 18, 99, 99},
  };
  // These three arrays are read in parallel by index, and the loop bound of 5 must match their
  // length.
  const char* knobs[] = {"KnopGain", "KnopLimit", "KnopRatio", "KnopAttack", "KnopDecay"};
  const int kx[] = {26, 76, 126, 176, 226};
  const int lx[] = {25, 75, 124, 174, 225};
  // Each knob is pushed together with its value label, 19 pixels above it (y=135 against 154).
  for (int i = 0; i < 5; ++i) {
    l.push_back({"CAnimKnob", knobs[i], "knob40", kx[i], 154, 40, 32});
    l.push_back({"CTextLabel", knobs[i], "", lx[i], 135, 45, 14});
  }
  return l;
}

Layout limiter_layout() {
  Layout l = {
      {"QXPushButton", "ButtonBypass", "bt_bypass", 291, 17, 48, 14},
      {"CMovieBitmap", "MeterComp", "meter-4", 133, 18, 101, 13},
      {"DiagramLimitView", "Diagramm", "diagram", 18, 18, 99, 99},
  };
  const char* knobs[] = {"KnopGain", "KnopLimit", "KnopAttack", "KnopDecay"};
  for (int i = 0; i < 4; ++i) {
    // Knobs step 50 pixels from x=139 and labels sit one pixel to the left. Example: i=3 gives a
    // knob at 289 and a label at 288.
    l.push_back({"CAnimKnob", knobs[i], "knob40", 139 + 50 * i, 68, 40, 32});
    l.push_back({"CTextLabel", knobs[i], "", 138 + 50 * i, 51, 45, 14});
  }
  return l;
}

Layout saturator_layout() {
  return {
      {"QXPushButton", "ButtonBypass", "bt_bypass", 223, 13, 48, 14},
      {"QXPushButton", "ButtonDisplay", "bt_display", 121, 15, 25, 12},
      {"CHorizontalSwitch", "MenuMode", "menu_mode", 152, 16, 66, 11},
      {"CAnimKnob", "KnopGain", "knob40", 128, 66, 40, 32},
      {"CAnimKnob", "KnopLimit", "knob40", 176, 66, 40, 32},
      {"CAnimKnob", "KnopOut", "knob40", 224, 66, 40, 32},
      {"CTextLabel", "KnopGain", "", 126, 46, 45, 14},
      {"CTextLabel", "KnopLimit", "", 174, 46, 45, 14},
      {"CTextLabel", "KnopOut", "", 224, 46, 45, 14},
      {"DiagramSaturationView", "Diagramm", "diagram", 13, 15, 99, 99},
  };
}

Layout clipper_layout() {
  return {
      {"QXPushButton", "ButtonBypass", "bt_bypass", 223, 13, 48, 14},
      {"QXPushButton", "ButtonDisplay", "bt_display", 121, 15, 25, 12},
      {"CAnimKnob", "KnopGain", "knob40", 128, 66, 40, 32},
      {"CAnimKnob", "KnopLimit", "knob40", 176, 66, 40, 32},
      {"CAnimKnob", "KnopSoft", "knob40", 224, 66, 40, 32},
      {"CTextLabel", "KnopGain", "", 126, 46, 45, 14},
      {"CTextLabel", "KnopLimit", "", 175, 46, 45, 14},
      {"CTextLabel", "KnopSoft", "", 223, 46, 45, 14},
      {"DiagramClipView", "Diagramm", "diagram", 13, 15, 99, 99},
  };
}

Layout fourband_layout() {
  return {
      {"QXPushButton", "ButtonBypass", "bt_bypass", 371, 13, 48, 14},
      {"QXPushButton", "ButtonDisplay", "bt_display", 122, 15, 25, 12},
      {"QXPushButton", "ButtonLearn", "bt_learn", 325, 13, 40, 14},
      {"CAnimKnob", "KnopGain", "knob40", 136, 66, 40, 32},
      {"CAnimKnob", "KnopSoft", "knob40", 368, 66, 40, 32},
      {"CAnimKnob", "KnopLimit_1", "knob32", 192, 73, 32, 28},
      {"CAnimKnob", "KnopLimit_2", "knob32", 236, 73, 32, 28},
      {"CAnimKnob", "KnopLimit_3", "knob32", 280, 73, 32, 28},
      {"CAnimKnob", "KnopLimit_4", "knob32", 324, 73, 32, 28},
      {"CTextLabel", "KnopGain", "", 135, 46, 45, 14},
      {"CTextLabel", "KnopLimit_1", "", 187, 55, 45, 14},
      {"CTextLabel", "KnopLimit_2", "", 231, 55, 45, 14},
      {"CTextLabel", "KnopLimit_3", "", 276, 55, 45, 14},
      {"CTextLabel", "KnopLimit_4", "", 319, 55, 45, 14},
      {"CTextLabel", "KnopSoft", "", 367, 46, 45, 14},
      {"CHorizontalSwitch", "MenuBand", "menu_band", 162, 15, 140, 12},
      {"DiagramClipView", "Diagramm", "diagram", 15, 15, 99, 99},
  };
}

Layout drums_layout() {
  // Holds only menus and a meter, with no knobs or value labels, so drums() draws its captions
  // itself instead of calling decorate_views.
  return {
      {"CHorizontalSwitch", "Menu_Set", "menu_set", 20, 25, 430, 17},
      {"CVerticalSwitch", "Menu_Kick", "menu_kick", 20, 60, 60, 136},
      {"CVerticalSwitch", "Menu_Snare", "menu_snare", 94, 75, 60, 121},
      {"CVerticalSwitch", "Menu_Toms", "menu_toms", 168, 135, 60, 61},
      {"CVerticalSwitch", "Menu_Crash", "menu_crash", 242, 135, 60, 61},
      {"CVerticalSwitch", "Menu_Ride", "menu_ride", 315, 105, 60, 91},
      {"CVerticalSwitch", "Menu_Hihat", "menu_hihat", 390, 120, 60, 76},
      {"CMovieBitmap", "Meter_Midi", "meter_midi", 289, 60, 4, 25},
  };
}

// ---- Plug-ins ------------------------------------------------------------------------

void amp(Out& out, const Layout& l) {
  // The panel and section frames are drawn first, so the wells, scales and captions that follow
  // paint over them.
  emit(out, "back.png", 409, 368, [&](Canvas& c) {
    draw_panel(c);
    draw_title(c, 16, 21, "Amp", "GUITAR AMPLIFIER");
    // `padX` is 0 here because `left` and `right` fix the horizontal edges anyway.
    section_around(c, l, {"KnopGain", "KnopGate", "MenuType", "KnopOut"}, "AMPLIFIER", 0, 16, 25, 10, 399);
    section_around(c, l, {"KnopLow", "KnopMidLowGain", "KnopMidLowFreq", "KnopMidHiGain", "KnopMidHiFreq", "KnopHi"},
                   "EQUALIZER", 0, 16, 20, 10, 399);
    section_around(c, l,
                   {"MenuSpeaker_1", "MenuSpeaker_2", "MenuSpeaker_3", "MenuSpeaker_4", "ButtonFile", "KnopMic",
                    "ButtonPhase", "KnopMix"},
                   "CABINET", 0, 20, 13, 10, 399);
    Captions caps;
    caps.text = {{"KnopGain", "GAIN"},
                 {"KnopGate", "GATE"},
                 {"KnopOut", "OUTPUT"},
                 {"KnopLow", "LOW"},
                 {"KnopMidLowGain", "MID LO"},
                 {"KnopMidLowFreq", "FREQ"},
                 {"KnopMidHiGain", "MID HI"},
                 {"KnopMidHiFreq", "FREQ"},
                 {"KnopHi", "HIGH"},
                 {"KnopMic", "MIC"},
                 {"KnopMix", "MIX"}};
    decorate_views(c, l, caps);
    caption_below(c, find(l, "MenuType"), "TYPE", 9);
    caption_left(c, find(l, "MeterIn"), "IN", 4);
    caption_left(c, find(l, "MeterOut"), "OUT", 4);
    caption_below(c, find(l, "ButtonPhase"), "PHASE", 7);
    // Left-aligned at the first speaker button's left edge, 7 pixels above it, so the caption
    // heads the whole column of buttons.
    if (const View* v = find(l, "MenuSpeaker_1")) draw_caption(c, "SPEAKER", v->x, v->y - 7, Align::Left);
  });
  knob(out, "knob32", 32, 28);
  knob(out, "knob64", 64, 54);
  emit(out, "menu_type.png", 84, 49 * 4, [&](Canvas& c) {
    draw_vertical_menu_strip(c, 84, 49, {"EXTREM", "DRIVE", "SOFT", "CLEAN"}, menu_font(8));
  });
  const char* speakers[] = {"1 x 12  VINTAGE", "2 x 12  OPEN BACK", "4 x 12  CLOSED", "4 x 10  BRIGHT"};
  for (int i = 0; i < 4; ++i) {
    // Copied into a std::string so the lambda, which emit() runs before this iteration ends, reads
    // a string label.
    const std::string label = speakers[i];
    // 183x22 holds two frames of 11, one per button state.
    emit(out, "menu_speaker_" + std::to_string(i + 1) + ".png", 183, 22,
         [&](Canvas& c) { draw_select_button_strip(c, 183, 11, label, Align::Left, true); });
  }
  // The file-name label is centred over this button, so its own text stays at the left.
  emit(out, "bt_file.png", 183, 22, [&](Canvas& c) { draw_select_button_strip(c, 183, 11, "IR", Align::Left, true); });
  push(out, "bt_phase.png", 27, 11, "180\xC2\xB0");
  // Four lamp frames of 8 pixels, stacked into an 8x32 image.
  emit(out, "clip.png", 8, 32, [&](Canvas& c) { draw_lamp_strip(c, 8, 4); });
}

void bass(Out& out, const Layout& l) {
  emit(out, "back.png", 441, 182, [&](Canvas& c) {
    draw_panel(c);
    // These sections use fixed coordinates, not section_around, so they stay put when a UI
    // description moves the views.
    draw_section(c, 12, 38, 290, 134, "PREAMP");
    draw_section(c, 306, 38, 123, 134, "CABINET");
    Captions caps;
    caps.text = {{"KnopDirect", "DIRECT"},
                 {"KnopSub", "SUB"},
                 {"KnopDrive", "DRIVE"},
                 {"KnopGain", "GAIN"},
                 {"KnopContur", "CONTOUR"}};
    decorate_views(c, l, caps);
    // Right-aligned so the text ends 10 pixels left of the bypass button.
    caption_left(c, find(l, "ButtonBypass"), "BASS AMPLIFIER", 10);
    draw_brand(c, 426, 163);
  });
  knob(out, "knob80", 80, 64);
  knob(out, "knob40", 40, 32);
  push(out, "bt_bypass.png", 48, 16, "BYPASS");
  // 86x51 holds three frames of 17, one per menu choice.
  emit(out, "menu_cabinet.png", 86, 51, [&](Canvas& c) {
    draw_horizontal_menu_strip(c, 86, 17, {"OFF", "CAB 1", "CAB 2"}, menu_font(7.5));
  });
  // 220x132 holds six frames of 22.
  emit(out, "vombrabass.png", 220, 132, [&](Canvas& c) { draw_glow_title_strip(c, 220, 22, 6, "QX", "Bass"); });
}

void exciter(Out& out, const Layout& l) {
  emit(out, "back.png", 414, 182, [&](Canvas& c) {
    draw_panel(c);
    draw_title(c, 14, 22, "Exiter", "");
    draw_section(c, 10, 40, 192, 132, "LOW BAND");
    draw_section(c, 205, 40, 199, 132, "HIGH BAND");
    Captions caps;
    caps.text = {{"KnopLo", "LOW"},        {"KnopHi", "HIGH"},     {"KnopLoFreq", "FREQ"},
                 {"KnopLoDrive", "DRIVE"}, {"KnopHiFreq", "FREQ"}, {"KnopHiDrive", "DRIVE"}};
    decorate_views(c, l, caps);
    draw_brand(c, 400, 163);
  });
  knob(out, "knob80", 80, 64);
  knob(out, "knob40", 40, 32);
  push(out, "bt_bypass.png", 60, 16, "BYPASS");
  push(out, "bt_fxsolo.png", 60, 16, "SOLO");
  // Four meter frames of 16, stacked into 50x64.
  emit(out, "bm_lo.png", 50, 64, [&](Canvas& c) { draw_segment_meter_strip(c, 50, 16, 4); });
  emit(out, "bm_hi.png", 50, 64, [&](Canvas& c) { draw_segment_meter_strip(c, 50, 16, 4); });
}

void delay(Out& out, const Layout& l) {
  emit(out, "back.png", 449, 150, [&](Canvas& c) {
    draw_panel(c);
    draw_title(c, 14, 13, "Delay", "", 14);
    draw_section(c, 136, 24, 208, 112, "");
    draw_section(c, 348, 24, 90, 112, "");
    Captions caps;
    caps.text = {{"KnopFeedback", "FEEDBACK"},
                 {"KnopDamp", "DAMP"},
                 {"KnopDiffuse", "DIFFUSE"},
                 {"KnopCrossover", "CROSS"},
                 {"KnopMix", "MIX"}};
    decorate_views(c, l, caps);
    // The class filter picks the value label, not the knob sharing its tag, and the caption sits 7
    // pixels below the label.
    if (const View* v = find(l, "KnopTime_1", "CTextLabel"))
      draw_caption(c, "LEFT", v->x + v->w / 2.0, v->y + v->h + 7, Align::Center);
    if (const View* v = find(l, "KnopTime_2", "CTextLabel"))
      draw_caption(c, "RIGHT", v->x + v->w / 2.0, v->y + v->h + 7, Align::Center);
    draw_brand(c, 436, 141);
  });
  knob(out, "knob32", 32, 28);
  knob(out, "knob40", 40, 32);
  knob(out, "knob64", 64, 54);
}

void reverb(Out& out, const Layout& l) {
  emit(out, "back.png", 449, 150, [&](Canvas& c) {
    draw_panel(c);
    draw_title(c, 14, 14, "Reverb", "", 14);
    draw_section(c, 10, 24, 428, 112, "");
    Captions caps;
    caps.text = {{"KnopTime", "TIME"},
                 {"KnopDelay", "PRE-DELAY"},
                 {"KnopDensity", "DENSITY"},
                 {"KnopDamp", "DAMP"},
                 {"KnopMix", "MIX"}};
    decorate_views(c, l, caps);
    caption_below(c, find(l, "MenuType"), "TYPE", 10);
    draw_brand(c, 436, 141);
  });
  knob(out, "knob32", 32, 28);
  knob(out, "knob64", 64, 54);
  // Five frames of 71 pixels, one per type, so the image is 355 high.
  emit(out, "menu_type.png", 70, 71 * 5, [&](Canvas& c) {
    draw_vertical_menu_strip(c, 70, 71, {"ROOM", "AMBIENT", "CHAMBER", "HALL", "CHURCH"}, menu_font(8));
  });
}

void compressor(Out& out, const Layout& l) {
  emit(out, "back.png", 290, 232, [&](Canvas& c) {
    draw_panel(c);
    draw_section(c, 10, 124, 270, 82, "");
    Captions caps;
    caps.text = {{"KnopGain", "GAIN"},
                 {"KnopLimit", "THRESH"},
                 {"KnopRatio", "RATIO"},
                 {"KnopAttack", "ATTACK"},
                 {"KnopDecay", "RELEASE"}};
    decorate_views(c, l, caps);
    // Each meter gets a well 2 pixels larger on every side, drawn after decorate_views.
    for (const char* m : {"MeterIn", "MeterOut", "MeterComp"})
      if (const View* v = find(l, m)) draw_well(c, v->x - 2, v->y - 2, v->w + 4, v->h + 4, 2);
    caption_below(c, find(l, "MeterIn"), "IN", 7);
    caption_below(c, find(l, "MeterOut"), "OUT", 7);
    caption_below(c, find(l, "MeterComp"), "GR", 7);
    caption_above(c, find(l, "ButtonKnee"), "KNEE", 6);
    caption_above(c, find(l, "ButtonRms"), "DETECT", 6);
    draw_title(c, 14, 219, "Compress", "", 15);
    draw_brand(c, 276, 219);
  });
  knob(out, "knob40", 40, 32);
  knob(out, "knob48", 48, 40);
  push(out, "bt_bypass.png", 48, 14, "BYPASS");
  display_button(out, 20, 12);
  emit(out, "bt_knee.png", 47, 26, [&](Canvas& c) { draw_select_button_strip(c, 47, 13, "SOFT", Align::Left, true); });
  emit(out, "bt_detect.png", 47, 60, [&](Canvas& c) {
    draw_vertical_menu_strip(c, 47, 30, {"PEAK", "RMS"}, menu_font(8));
  });
  // 50 frames of 99 pixels give a 9x4950 strip. meter-2 differs only in colour.
  emit(out, "meter-1.png", 9, 99 * 50,
       [&](Canvas& c) { draw_bar_meter_strip(c, 9, 99, 50, BarDirection::Up, palette().param, true); });
  emit(out, "meter-2.png", 9, 99 * 50,
       [&](Canvas& c) { draw_bar_meter_strip(c, 9, 99, 50, BarDirection::Up, palette().amber, true); });
  diagram(out);
}

void limiter(Out& out, const Layout& l) {
  emit(out, "back.png", 356, 147, [&](Canvas& c) {
    draw_panel(c);
    draw_section(c, 128, 40, 218, 85, "");
    Captions caps;
    caps.text = {{"KnopGain", "GAIN"}, {"KnopLimit", "CEILING"}, {"KnopAttack", "LOOKAHEAD"}, {"KnopDecay", "RELEASE"}};
    // Smaller caption text than the default 8.5, used for this plug-in's captions.
    caps.size = 7.5;
    decorate_views(c, l, caps);
    if (const View* v = find(l, "MeterComp")) {
      draw_well(c, v->x - 2, v->y - 2, v->w + 4, v->h + 4, 2);
      // GR goes to the right of the meter, 8 pixels past its edge, centred on its height.
      draw_caption(c, "GR", v->x + v->w + 8, v->y + v->h / 2.0, Align::Left);
    }
    draw_title(c, 18, 134, "Limit", "LOOK-AHEAD LIMITER", 14);
    draw_brand(c, 342, 134);
  });
  knob(out, "knob40", 40, 32);
  push(out, "bt_bypass.png", 48, 14, "BYPASS");
  display_button(out, 20, 12);
  emit(out, "meter-4.png", 101, 13 * 50,
       [&](Canvas& c) { draw_bar_meter_strip(c, 101, 13, 50, BarDirection::Right, palette().amber, true); });
  diagram(out);
}

void saturator(Out& out, const Layout& l) {
  emit(out, "back.png", 286, 141, [&](Canvas& c) {
    draw_panel(c);
    draw_section(c, 120, 36, 156, 85, "");
    Captions caps;
    caps.text = {{"KnopGain", "DRIVE"}, {"KnopLimit", "LIMIT"}, {"KnopOut", "OUTPUT"}};
    decorate_views(c, l, caps);
    draw_title(c, 13, 129, "Saturate", "", 13);
    draw_brand(c, 272, 129);
  });
  knob(out, "knob40", 40, 32);
  knob(out, "knob48", 48, 40);
  push(out, "bt_bypass.png", 48, 14, "BYPASS");
  display_button(out, 25, 12);
  emit(out, "menu_mode.png", 66, 22, [&](Canvas& c) {
    draw_horizontal_menu_strip(c, 66, 11, {"ASYM", "SINE"}, menu_font(7.5));
  });
  diagram(out);
}

void clipper(Out& out, const Layout& l) {
  emit(out, "back.png", 286, 141, [&](Canvas& c) {
    draw_panel(c);
    draw_section(c, 120, 36, 156, 85, "");
    Captions caps;
    caps.text = {{"KnopGain", "GAIN"}, {"KnopLimit", "LIMIT"}, {"KnopSoft", "SOFT"}};
    decorate_views(c, l, caps);
    if (const View* v = find(l, "ButtonDisplay"))
      draw_caption(c, "DISPLAY", v->x + v->w + 6, v->y + v->h / 2.0, Align::Left);
    draw_title(c, 13, 129, "Clip", "SOFT-KNEE CLIPPER", 13);
    draw_brand(c, 272, 129);
  });
  knob(out, "knob40", 40, 32);
  knob(out, "knob48", 48, 40);
  push(out, "bt_bypass.png", 48, 14, "BYPASS");
  display_button(out, 25, 12);
  diagram(out);
}

void fourband(Out& out, const Layout& l) {
  emit(out, "back.png", 437, 141, [&](Canvas& c) {
    draw_panel(c);
    draw_section(c, 124, 36, 302, 85, "");
    Captions caps;
    caps.text = {{"KnopGain", "GAIN"},      {"KnopSoft", "SOFT"},      {"KnopLimit_1", "LOW"},
                 {"KnopLimit_2", "LO MID"}, {"KnopLimit_3", "HI MID"}, {"KnopLimit_4", "HIGH"}};
    // Captions sit one pixel lower than the default gap of 6.
    caps.gap = 7;
    decorate_views(c, l, caps);
    draw_title(c, 15, 129, "4BandClip", "", 13);
    draw_brand(c, 423, 129);
  });
  knob(out, "knob32", 32, 28);
  knob(out, "knob40", 40, 32);
  push(out, "bt_bypass.png", 48, 14, "BYPASS");
  push(out, "bt_learn.png", 40, 14, "LEARN");
  display_button(out, 20, 12);
  emit(out, "menu_band.png", 140, 60, [&](Canvas& c) {
    draw_horizontal_menu_strip(c, 140, 12, {"SUM", "1", "2", "3", "4"}, menu_font(7.5));
  });
  diagram(out);
}

void drums(Out& out, const Layout& l) {
  emit(out, "back.png", 473, 241, [&](Canvas& c) {
    draw_panel(c);
    draw_caption(c, "KIT", 20, 15, Align::Left);
    draw_section(c, 10, 46, 453, 158, "");
    struct Group {
      const char* tag;
      const char* caption;
    };
    const Group groups[] = {{"Menu_Kick", "KICK"},   {"Menu_Snare", "SNARE"}, {"Menu_Toms", "TOMS"},
                            {"Menu_Crash", "CRASH"}, {"Menu_Ride", "RIDE"},   {"Menu_Hihat", "HI-HAT"}};
    // Each menu gets its caption 7 pixels above it, and menus missing from the layout are skipped.
    for (const Group& g : groups) caption_above(c, find(l, g.tag), g.caption, 7);
    if (const View* v = find(l, "Meter_Midi")) {
      draw_well(c, v->x - 2, v->y - 2, v->w + 4, v->h + 4, 1.5);
      // VEL is centred 8 pixels above the meter, just outside its well.
      draw_caption(c, "VEL", v->x + v->w / 2.0, v->y - 8, Align::Center);
    }
    draw_title(c, 20, 222, "Drums", "DRUM SAMPLER", 16);
    draw_brand(c, 452, 222);
  });
  // Every choice's name, from the table the plug-in's value texts use.
  auto names = [](int tag) {
    std::vector<std::string> list;
    for (int i = 0; i < drum_choice_count(tag); ++i) list.emplace_back(drum_choice_name(tag, i));
    return list;
  };
  // The narrow font is used for the 60-wide vertical menus. The wide kit menu uses the regular
  // font.
  const Font f = menu_font(9, true);
  emit(out, "menu_set.png", 430, 85,
       [&](Canvas& c) { draw_horizontal_menu_strip(c, 430, 17, names(101), menu_font(9)); });
  emit(out, "menu_kick.png", 60, 1224, [&](Canvas& c) { draw_vertical_menu_strip(c, 60, 136, names(102), f); });
  emit(out, "menu_snare.png", 60, 968, [&](Canvas& c) { draw_vertical_menu_strip(c, 60, 121, names(103), f); });
  emit(out, "menu_toms.png", 60, 244, [&](Canvas& c) { draw_vertical_menu_strip(c, 60, 61, names(104), f); });
  emit(out, "menu_crash.png", 60, 244, [&](Canvas& c) { draw_vertical_menu_strip(c, 60, 61, names(105), f); });
  emit(out, "menu_ride.png", 60, 546, [&](Canvas& c) { draw_vertical_menu_strip(c, 60, 91, names(106), f); });
  emit(out, "menu_hihat.png", 60, 380, [&](Canvas& c) { draw_vertical_menu_strip(c, 60, 76, names(107), f); });
  emit(out, "meter_midi.png", 4, 350,
       [&](Canvas& c) { draw_bar_meter_strip(c, 4, 25, 14, BarDirection::Up, palette().param, false); });
}

// ---- UI description reading ------------------------------------------------------------

struct ParseState {
  // `depth` counts open elements. `templateDepth` holds the depth at which the MyEditor template
  // opened, or 0 outside it. Views are collected at any depth inside that template.
  Layout views;
  int templateDepth = 0;  // > 0 inside template "MyEditor"
  int depth = 0;
};

// expat passes the attributes as a null-terminated array of alternating names and values. This
// returns the value for `name`, or nullptr if it is absent.
const char* attr(const char** atts, const char* name) {
  for (int i = 0; atts[i]; i += 2)
    if (std::strcmp(atts[i], name) == 0) return atts[i + 1];
  return nullptr;
}

// Parses "x, y" into two ints, truncating any fraction toward zero. Example: "12.7, 40" gives 12
// and 40. On a null string or a failed parse, `a` and `b` keep their previous values, which are 0
// for a new View.
void pair(const char* s, int& a, int& b) {
  if (!s) return;
  double x = 0, y = 0;
  // A space in a scanf format matches any run of whitespace, including none, so "12,40" and "12 ,
  // 40" both parse.
  if (std::sscanf(s, "%lf , %lf", &x, &y) == 2) {
    a = static_cast<int>(x);
    b = static_cast<int>(y);
  }
}

void XMLCALL on_start(void* data, const char* name, const char** atts) {
  auto* st = static_cast<ParseState*>(data);
  // Incremented before the template test, so the recorded templateDepth equals the template
  // element's own depth, which on_end compares against.
  ++st->depth;
  if (std::strcmp(name, "template") == 0) {
    const char* n = attr(atts, "name");
    if (n && std::strcmp(n, "MyEditor") == 0) st->templateDepth = st->depth;
    // Template elements themselves never become views.
    return;
  }
  // Only view elements inside MyEditor are collected. Any other element, or any view outside the
  // template, only updates `depth`.
  if (st->templateDepth == 0 || std::strcmp(name, "view") != 0) return;
  View v;
  if (const char* s = attr(atts, "class")) v.cls = s;
  if (const char* s = attr(atts, "control-tag")) v.tag = s;
  if (const char* s = attr(atts, "bitmap")) v.bitmap = s;
  pair(attr(atts, "origin"), v.x, v.y);
  pair(attr(atts, "size"), v.w, v.h);
  st->views.push_back(v);
}

void XMLCALL on_end(void* data, const char* name) {
  auto* st = static_cast<ParseState*>(data);
  // Compared before `depth` is decremented, mirroring on_start, so only the closing tag of the
  // recorded template ends collection.
  if (std::strcmp(name, "template") == 0 && st->templateDepth == st->depth) st->templateDepth = 0;
  --st->depth;
}

bool read_uidesc(const std::string& path, Layout& out) {
  // The whole file is read into memory and handed to expat in one final XML_Parse call.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  XML_Parser parser = XML_ParserCreate(nullptr);
  ParseState st;
  XML_SetUserData(parser, &st);
  XML_SetElementHandler(parser, on_start, on_end);
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  // On a parse error `out` is left unchanged. A document that parses but has no MyEditor views
  // yields an empty layout, and run() then keeps the built-in one.
  if (ok) out = st.views;
  return ok;
}

// Ties a plug-in name given on the command line to its built-in layout and to the function that
// draws all of its files.
struct PluginEntry {
  const char* name;
  Layout (*layout)();
  void (*make)(Out&, const Layout&);
};

// usage() lists the names in this order.
const PluginEntry kPlugins[] = {
    {"QXAmp", amp_layout, amp},
    {"QXBass", bass_layout, bass},
    {"QXExiter", exciter_layout, exciter},
    {"QXDelay", delay_layout, delay},
    {"QXReverb", reverb_layout, reverb},
    {"QXCompress", compressor_layout, compressor},
    {"QXLimit", limiter_layout, limiter},
    {"QXSaturate", saturator_layout, saturator},
    {"QXClip", clipper_layout, clipper},
    {"QX4BandClip", fourband_layout, fourband},
    {"QXDrums", drums_layout, drums},
};

// Composes an editor-like picture from the generated files: each view shows one frame
// of its strip, value labels a sample text. Used to judge the art as a whole.
bool preview(const Layout& l, const std::string& dir, const std::string& file, int scale) {
  // Starts from back.png already written into `dir`. A missing or unreadable file makes the
  // preview fail.
  cairo_surface_t* back = cairo_image_surface_create_from_png((dir + "/back.png").c_str());
  if (cairo_surface_status(back) != CAIRO_STATUS_SUCCESS) return false;
  const int W = cairo_image_surface_get_width(back), H = cairo_image_surface_get_height(back);
  Canvas c(W, H);
  cairo_t* cr = c.cr();
  cairo_set_source_surface(cr, back, 0, 0);
  cairo_paint(cr);
  // The surface can be released here because it has already been painted onto the canvas.
  cairo_surface_destroy(back);
  // Counts every view starting at 1. It picks sample texts and frames so the result is the same on
  // every run yet varies between views.
  int index = 0;
  for (const View& v : l) {
    ++index;
    if (v.cls == "CTextLabel") {
      Font f;
      f.size = 11;
      // Odd-numbered labels show "50%" and even ones "440 Hz". The file-name label gets a file
      // name in a smaller font and its own colour.
      const std::string sample = v.tag == "FileName" ? "room.wav" : (index % 2 ? "50%" : "440 Hz");
      if (v.tag == "FileName") f.size = 8;
      text_centered_v(cr, sample, f, v.x + v.w / 2.0, v.y + v.h / 2.0, Align::Center,
                      v.tag == "FileName" ? palette().file : palette().param);
      continue;
    }
    if (v.bitmap.empty()) continue;
    std::string path = dir + "/" + v.bitmap + ".png";
    // The exciter's meter bitmaps are written under different file names, so these two names are
    // redirected.
    if (v.bitmap == "meter_lo") path = dir + "/bm_lo.png";
    if (v.bitmap == "meter_hi") path = dir + "/bm_hi.png";
    cairo_surface_t* bmp = cairo_image_surface_create_from_png(path.c_str());
    // A bitmap that cannot be loaded is skipped and the view is left blank, without failing the
    // preview.
    if (cairo_surface_status(bmp) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(bmp);
      continue;
    }
    const int bh = cairo_image_surface_get_height(bmp);
    // Frames are counted from the strip height divided by the view height. Example: knob64 at 4050
    // high over a 54-high view gives 75.
    const int frames = v.h > 0 ? bh / v.h : 1;
    int frame = 0;
    if (frames > 1) {
      // Example: the knob at index 3 shows frame 69 of 75. Push buttons show frame 2 at odd
      // indices and 0 at even. Of the select buttons, only MenuSpeaker_2 shows frame 1.
      if (v.cls == "CAnimKnob")
        frame = (index * 23) % frames;
      else if (v.cls == "QXPushButton")
        frame = index % 2 ? 2 : 0;
      else if (v.cls == "QXSelectButton")
        frame = v.tag == "MenuSpeaker_2" ? 1 : 0;
      else
        frame = (index * 7) % frames;
    }
    // Clips to the view's rectangle and shifts the strip up by frame*h, so exactly one frame shows
    // in place.
    cairo_save(cr);
    cairo_rectangle(cr, v.x, v.y, v.w, v.h);
    cairo_clip(cr);
    cairo_set_source_surface(cr, bmp, v.x, v.y - frame * v.h);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(bmp);
  }
  // A scale of 0 or 1, including a non-numeric argument read by atoi as 0, saves at native size.
  if (scale <= 1) return c.save(file);
  Canvas big(W * scale, H * scale);
  cairo_scale(big.cr(), scale, scale);
  cairo_set_source_surface(big.cr(), cairo_get_target(cr), 0, 0);
  // Nearest-neighbour filtering enlarges pixels as sharp blocks. It must be set after
  // set_source_surface because it acts on the current source pattern.
  cairo_pattern_set_filter(cairo_get_source(big.cr()), CAIRO_FILTER_NEAREST);
  cairo_paint(big.cr());
  return big.save(file);
}

// Lays the frames of a vertical strip out in rows, scaled, on a mid-grey ground.
bool contact_sheet(const std::string& strip, int fw, int fh, const std::string& file, int scale) {
  cairo_surface_t* bmp = cairo_image_surface_create_from_png(strip.c_str());
  // Fails on an unreadable PNG or on a non-positive frame size or scale.
  if (cairo_surface_status(bmp) != CAIRO_STATUS_SUCCESS || fw <= 0 || fh <= 0 || scale <= 0) return false;
  // Integer division, so any rows left over below the last whole frame are not shown.
  const int frames = cairo_image_surface_get_height(bmp) / fh;
  // Each cell is the scaled frame plus a 4-pixel gap, and rows are kept to about 1000 pixels with
  // at least one column. Example: fw=64 at scale 3 gives cells of 196 and 5 columns, so 75 frames
  // make 15 rows.
  const int cols = std::max(1, std::min(frames, 1000 / (fw * scale + 4)));
  const int rows = (frames + cols - 1) / cols;
  Canvas c(cols * (fw * scale + 4), rows * (fh * scale + 4));
  cairo_t* cr = c.cr();
  set_color(cr, rgb255(40, 44, 48));
  cairo_paint(cr);
  for (int k = 0; k < frames; ++k) {
    cairo_save(cr);
    // The cell origin plus 2 pixels centres each frame within its 4-pixel gap. Scaling after the
    // translation keeps the gap unscaled.
    cairo_translate(cr, (k % cols) * (fw * scale + 4) + 2, (k / cols) * (fh * scale + 4) + 2);
    cairo_scale(cr, scale, scale);
    cairo_rectangle(cr, 0, 0, fw, fh);
    cairo_clip(cr);
    // Offsetting the source up by k*fh brings frame k under the clip rectangle.
    cairo_set_source_surface(cr, bmp, 0, -k * fh);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  cairo_surface_destroy(bmp);
  return c.save(file);
}

// Returns exit code 2, which callers use to tell bad arguments apart from failed drawing (1).
int usage() {
  std::fprintf(stderr, "usage: qx_artgen <plugin> <outdir> [<plug.uidesc>]\n       qx_artgen --list <plugin>\n");
  std::fprintf(stderr, "plug-ins:");
  for (const auto& p : kPlugins) std::fprintf(stderr, " %s", p.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace
}  // namespace artgen

namespace {

// Declared ahead of main() so main() can come first.
int run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  // The result is held while the caches are released, then returned.
  const int result = run(argc, argv);
  // Give back the font caches so leak checkers see a clean exit.
  cairo_debug_reset_static_data();
  FcFini();
  return result;
}

namespace {

int run(int argc, char** argv) {
  using namespace artgen;
  // --preview needs a plug-in, a directory and an output file. Scale is optional and defaults to
  // 1. The preview always uses the built-in layout.
  if (argc >= 5 && std::strcmp(argv[1], "--preview") == 0) {
    const int scale = argc > 5 ? std::atoi(argv[5]) : 1;
    // An unknown plug-in name falls through to usage().
    for (const auto& p : kPlugins)
      if (std::strcmp(argv[2], p.name) == 0) return preview(p.layout(), argv[3], argv[4], scale) ? 0 : 1;
    return usage();
  }
  // --sheet is recognised only with exactly five arguments after the program name.
  if (argc == 7 && std::strcmp(argv[1], "--sheet") == 0)
    return contact_sheet(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5], std::atoi(argv[6])) ? 0 : 1;
  if (argc < 3) return usage();
  // In list mode the plug-in name is the second argument. Otherwise it is the first and the second
  // is the output directory.
  const bool list = std::strcmp(argv[1], "--list") == 0;
  const std::string name = list ? argv[2] : argv[1];
  const PluginEntry* entry = nullptr;
  // The plug-in names are distinct, so at most one entry matches.
  for (const auto& p : kPlugins)
    if (name == p.name) entry = &p;
  if (!entry) return usage();
  Out out;
  out.listOnly = list;
  if (!list) out.dir = argv[2];
  Layout layout = entry->layout();
  // A UI description is read only when writing files. In list mode any extra argument is ignored,
  // since file names do not depend on the layout.
  if (!list && argc > 3) {
    Layout fromFile;
    if (!read_uidesc(argv[3], fromFile)) {
      std::fprintf(stderr, "qx_artgen: cannot read UI description %s\n", argv[3]);
      // An unreadable or malformed description stops the run before any file is written.
      return 1;
    }
    // An empty result, meaning no views in MyEditor, keeps the built-in layout rather than drawing
    // a background with no decorations.
    if (!fromFile.empty()) layout = fromFile;
  }
  entry->make(out, layout);
  // In list mode nothing was drawn, so every recorded name is printed and the exit code is 0.
  if (list)
    for (const auto& f : out.written) std::printf("%s\n", f.c_str());
  return out.ok ? 0 : 1;
}

}  // namespace
