// Drawing kit of the art generator: one look for every plug-in of the suite.
//
// Everything is drawn with cairo from code; text goes through fontconfig ("Arial"
// resolves to Liberation Sans). Output is deterministic: no time, no randomness
// beyond a fixed-seed generator, no environment-dependent state.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace artgen {

struct Rgb {
  double r, g, b;
};

inline constexpr Rgb rgb255(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// The suite's palette, named as in the UI descriptions.
struct Palette {
  Rgb param = rgb255(50, 194, 255);  // "paramcolor": accents and value texts
  Rgb file = rgb255(162, 210, 222);  // "filecolor": captions
  Rgb frame = rgb255(23, 72, 94);    // "framecolor": section frames
  Rgb back = rgb255(13, 13, 13);     // "backcolor": screens
  Rgb panelTop = rgb255(38, 43, 47);
  Rgb panelBottom = rgb255(22, 25, 28);
  Rgb ink = rgb255(226, 233, 237);  // bright text
  Rgb dim = rgb255(112, 126, 134);  // unlit text
  Rgb amber = rgb255(250, 191, 0);  // gain reduction
  Rgb red = rgb255(235, 64, 52);
  Rgb green = rgb255(70, 214, 120);
};

const Palette& palette();

// One image being drawn.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Writes the PNG; false on failure.
  bool save(const std::string& path) const;

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

enum class Align { Left, Center, Right };

struct Font {
  std::string family = "Arial";
  double size = 9;
  bool bold = false;
};

void set_color(cairo_t* cr, Rgb c, double alpha = 1.0);
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
// Text with its baseline placed so that the glyphs sit vertically centred on cy.
void text_centered_v(cairo_t* cr, const std::string& text, const Font& font, double x, double cy, Align align,
                     Rgb color, double alpha = 1.0);
double text_width(cairo_t* cr, const std::string& text, const Font& font);

// ---- Pictures ------------------------------------------------------------------

// Knob film strip: `frames` frames of w x h stacked vertically; frame k points at
// 135 + 270 k / (frames - 1) degrees (cairo angles, clockwise from +x).
void draw_knob_strip(Canvas& c, int w, int h, int frames);

// Push button: 4 frames (off, off pressed, on, on pressed) of w x h.
void draw_push_button_strip(Canvas& c, int w, int h, const std::string& label);
// Select button: 2 frames (off, on) of w x h; `led` draws a lamp at the left edge;
// text aligned as given (left-aligned texts start after the lamp).
void draw_select_button_strip(Canvas& c, int w, int h, const std::string& label, Align align, bool led);
// An icon-only push button that toggles between two display modes (trace and curve).
void draw_display_button_strip(Canvas& c, int w, int h);

// Menus: n frames; frame k marks entry k. Vertical menus list entries top to bottom,
// horizontal menus left to right; every frame is w x h.
void draw_vertical_menu_strip(Canvas& c, int w, int h, const std::vector<std::string>& entries, const Font& font);
void draw_horizontal_menu_strip(Canvas& c, int w, int h, const std::vector<std::string>& entries, const Font& font);

// Level bar, `frames` frames; frame k lit to k / (frames - 1).
enum class BarDirection { Up, Down, Right, Left };
void draw_bar_meter_strip(Canvas& c, int w, int h, int frames, BarDirection dir, Rgb lit, bool segmented);
// Segmented lamp row: frame k lights k of (frames - 1) segments.
void draw_segment_meter_strip(Canvas& c, int w, int h, int frames);
// Round lamp: frame 0 off, then green, amber, red (for 4 frames).
void draw_lamp_strip(Canvas& c, int size, int frames);
// A title that glows brighter frame by frame.
void draw_glow_title_strip(Canvas& c, int w, int h, int frames, const std::string& prefix, const std::string& rest);
// Transparent overlay for a level diagram: frame, grid and scale ticks.
void draw_diagram_overlay(Canvas& c, int w, int h);

// ---- Panel -----------------------------------------------------------------------

void draw_panel(Canvas& c);
// The plug-in's name: "QX" in the accent colour, the rest bright, then a subtitle.
void draw_title(Canvas& c, double x, double y, const std::string& rest, const std::string& subtitle, double size = 17);
// A framed group with an optional heading inset in its top edge.
void draw_section(Canvas& c, double x, double y, double w, double h, const std::string& heading);
// A recessed window (under value labels and diagram screens).
void draw_well(Canvas& c, double x, double y, double w, double h, double radius = 3);
void draw_screen(Canvas& c, double x, double y, double w, double h);
// Caption text in the caption style.
void draw_caption(Canvas& c, const std::string& text, double x, double cy, Align align, double size = 8.5);
// Scale dots around a knob area (w x h view) at the positions of minimum, centre, maximum.
void draw_knob_scale(Canvas& c, double x, double y, double w, double h);
// Brand line at the bottom-right corner.
void draw_brand(Canvas& c, double right, double baseline);

}  // namespace artgen
