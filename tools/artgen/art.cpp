/*
 * Draws the suite's interface bitmaps with cairo: film strips of knobs, buttons, menus, meters,
 * lamps and glowing titles, plus the pieces of a plug-in panel. Each strip function stacks its
 * frames vertically in one Canvas, with frame k at rows k*h to (k+1)*h, so the canvas must be at
 * least frames*h tall to hold every frame. Shared helpers (set_color, rounded_rect, text_width,
 * text_centered_v) draw on the canvas's cairo context, and all colours come from the single static
 * palette. The text helpers wrap font changes in cairo_save/cairo_restore, while most shape code
 * leaves its line width, cap and source set on the shared context for the next call. draw_section
 * repaints the panel gradient under its heading, so it expects draw_panel to have filled the same
 * canvas first.
 */
#include "tools/artgen/art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace artgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Degrees to radians, for example deg(180) == kPi; all angles follow cairo's convention, clockwise
// from +x because y grows downward.
constexpr double deg(double d) { return d * kPi / 180.0; }

// Linear blend per channel: t = 0 gives a, t = 1 gives b, and mixing with black at t = 0.3 scales
// each channel by 0.7.
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Changes the context's font face, size and options, so callers bracket it with
// cairo_save/cairo_restore to leave no font state behind.
void select_font(cairo_t* cr, const Font& font) {
  cairo_select_font_face(cr, font.family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                         font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, font.size);
  // Fixed options so the pictures do not depend on the machine's font settings.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  // cairo_set_font_options copies the options into the context, so the local object can be
  // released at once.
  cairo_font_options_destroy(options);
}

// Small deterministic generator for the panel's grain.
struct Lcg {
  // Seed, advanced by every call to next().
  std::uint32_t state;
  double next() {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
    state = state * 1664525u + 1013904223u;
    // Keeps the top 24 bits and divides by 2^24, giving a value in [0, 1); a state of 0xFFFFFFFF
    // yields 16777215 / 16777216, just under 1.
    return static_cast<double>(state >> 8) / 16777216.0;
  }
};

}  // namespace

const Palette& palette() {
  // Built on first call from Palette's default member values; every caller shares this one object.
  static const Palette p;
  return p;
}

Canvas::Canvas(int width, int height) : width_(width), height_(height) {
  // A new ARGB32 image surface starts fully transparent, so anything not painted stays transparent
  // in the PNG.
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo context");
}

Canvas::~Canvas() {
  // The context holds its own reference to the surface, so both calls are needed to release the
  // pixel data.
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

bool Canvas::save(const std::string& path) const {
  // Flushes pending drawing into the pixel data before it is encoded; any cairo write error makes
  // the result false.
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void set_color(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Appends a closed subpath of four quarter arcs, clockwise from the top-right corner; the straight
// edges are the lines cairo adds between consecutive arcs.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Clamps the radius so corners never overlap: w = 10, h = 4, r = 3 gives r = 2, turning the
  // short sides into full semicircles.
  r = std::min({r, w / 2, h / 2});
  // Starts a fresh subpath so no line is drawn from a current point left by earlier path calls.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, deg(-90), deg(0));
  cairo_arc(cr, x + w - r, y + h - r, r, deg(0), deg(90));
  cairo_arc(cr, x + r, y + h - r, r, deg(90), deg(180));
  cairo_arc(cr, x + r, y + r, r, deg(180), deg(270));
  cairo_close_path(cr);
}

double text_width(cairo_t* cr, const std::string& text, const Font& font) {
  cairo_save(cr);
  select_font(cr, font);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_restore(cr);
  // The advance is where the pen stops, not the ink extent, so trailing spaces count and text
  // drawn at x + advance continues without a gap.
  return e.x_advance;
}

void text_centered_v(cairo_t* cr, const std::string& text, const Font& font, double x, double cy, Align align,
                     Rgb color, double alpha) {
  cairo_save(cr);
  select_font(cr, font);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, text.c_str(), &te);
  double px = x;
  // Align picks which point of the advance sits at x: left edge, middle or right edge.
  if (align == Align::Center) px = x - te.x_advance / 2;
  if (align == Align::Right) px = x - te.x_advance;
  // Centre the cap height (about 0.72 em for Liberation Sans) on cy.
  const double baseline = std::round(cy + font.size * 0.36);
  // Pen position and baseline are rounded to whole pixels for crisp glyphs; with size 9 and cy 10
  // the baseline is round(13.24) = 13.
  cairo_move_to(cr, std::round(px), baseline);
  set_color(cr, color, alpha);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

// ---- Knobs -------------------------------------------------------------------------

void draw_knob_strip(Canvas& c, int w, int h, int frames) {
  // Each frame shows a dark track ring, an accent value arc, a shaded metal body and a pointer,
  // all scaled from the frame's smaller side.
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  // Half a pixel is taken off so the ring's stroke stays inside the frame.
  const double outer = std::min(w, h) / 2.0 - 0.5;  // arc ring radius limit
  // Bigger knobs get a thicker ring and a wider gap to the body; w = h = 40 gives outer 19.5, ring
  // 2.5, ringR 18.25 and bodyR 18.25 - 1.25 - 2.5 = 14.5.
  const double ringWidth = outer > 20 ? 3.0 : (outer > 14 ? 2.5 : 2.0);
  const double ringR = outer - ringWidth / 2;
  const double bodyR = ringR - ringWidth / 2 - (outer > 20 ? 4.0 : 2.5);
  for (int k = 0; k < frames; ++k) {
    // A single frame gets t = 0, which avoids dividing by zero.
    const double t = frames > 1 ? static_cast<double>(k) / (frames - 1) : 0.0;
    const double cx = w / 2.0;
    const double cy = k * h + h / 2.0;
    const double a0 = deg(135);
    // Sweeps 270 degrees from lower left (135) over the top to lower right (405, same as 45); t =
    // 0.5 gives 270, straight up.
    const double a = deg(135 + 270 * t);

    // Track and value arc.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, ringWidth);
    set_color(cr, rgb255(8, 10, 11));
    // The full track is drawn first so the lit arc covers it.
    cairo_arc(cr, cx, cy, ringR, a0, deg(405));
    cairo_stroke(cr);
    // Frame 0 shows only the dark track.
    if (t > 0) {
      // Soft glow under the lit arc.
      cairo_set_line_width(cr, ringWidth + 2.5);
      set_color(cr, p.param, 0.18);
      cairo_arc(cr, cx, cy, ringR, a0, a);
      cairo_stroke(cr);
      cairo_set_line_width(cr, ringWidth);
      set_color(cr, p.param);
      cairo_arc(cr, cx, cy, ringR, a0, a);
      cairo_stroke(cr);
    }

    // Drop shadow of the body.
    cairo_pattern_t* shadow = cairo_pattern_create_radial(cx, cy + 1.5, bodyR * 0.6, cx, cy + 1.5, bodyR + 2.5);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
    cairo_set_source(cr, shadow);
    cairo_arc(cr, cx, cy + 1.5, bodyR + 2.5, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);

    // Body: brushed dark metal, lit from the top left.
    cairo_pattern_t* body =
        cairo_pattern_create_radial(cx - bodyR * 0.35, cy - bodyR * 0.45, bodyR * 0.1, cx, cy, bodyR * 1.05);
    cairo_pattern_add_color_stop_rgb(body, 0, 0.36, 0.39, 0.42);
    cairo_pattern_add_color_stop_rgb(body, 0.55, 0.19, 0.21, 0.23);
    cairo_pattern_add_color_stop_rgb(body, 1, 0.10, 0.11, 0.12);
    cairo_set_source(cr, body);
    cairo_arc(cr, cx, cy, bodyR, 0, 2 * kPi);
    // Preserves the circle path so the same shape is stroked as the dark outline.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_line_width(cr, 1.0);
    set_color(cr, rgb255(4, 5, 6), 0.9);
    cairo_stroke(cr);
    // Bevel highlight.
    cairo_pattern_t* rim = cairo_pattern_create_linear(cx, cy - bodyR, cx, cy + bodyR);
    cairo_pattern_add_color_stop_rgba(rim, 0, 1, 1, 1, 0.28);
    cairo_pattern_add_color_stop_rgba(rim, 0.5, 1, 1, 1, 0.0);
    cairo_set_source(cr, rim);
    cairo_set_line_width(cr, 1.0);
    cairo_arc(cr, cx, cy, bodyR - 1.0, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_pattern_destroy(rim);

    // Pointer.
    const double inner = bodyR * 0.30;
    const double tip = bodyR * 0.88;
    // Thicker pointer on bodies wider than 14 px.
    cairo_set_line_width(cr, bodyR > 14 ? 2.4 : 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    set_color(cr, rgb255(0, 0, 0), 0.5);
    cairo_move_to(cr, cx + std::cos(a) * inner, cy + std::sin(a) * inner + 0.8);
    cairo_line_to(cr, cx + std::cos(a) * tip, cy + std::sin(a) * tip + 0.8);
    cairo_stroke(cr);
    set_color(cr, rgb255(236, 246, 252));
    cairo_move_to(cr, cx + std::cos(a) * inner, cy + std::sin(a) * inner);
    cairo_line_to(cr, cx + std::cos(a) * tip, cy + std::sin(a) * tip);
    cairo_stroke(cr);
  }
}

// ---- Buttons -----------------------------------------------------------------------

namespace {

// Layers an opaque dark outline, a vertical gradient face inset by 1 px and a rim stroke inset by
// 1.5 px; the corner radius is at most 3 and at most a third of the height.
void button_face(cairo_t* cr, double x, double y, double w, double h, bool on, bool pressed) {
  const Palette& p = palette();
  const double r = std::min(3.0, h / 3.0);
  // Outer dark outline.
  rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
  set_color(cr, rgb255(5, 6, 7));
  cairo_fill(cr);
  cairo_pattern_t* face = cairo_pattern_create_linear(0, y + 1, 0, y + h - 1);
  Rgb top = on ? rgb255(28, 92, 124) : rgb255(58, 64, 69);
  Rgb bottom = on ? rgb255(14, 56, 78) : rgb255(33, 37, 40);
  // Pressed faces are darkened (top by 30 %, bottom by 15 %) and their gradient flipped, so the
  // light comes from below and the face looks sunken.
  if (pressed) {
    top = mix(top, rgb255(0, 0, 0), 0.3);
    bottom = mix(bottom, rgb255(0, 0, 0), 0.15);
    std::swap(top, bottom);
  }
  cairo_pattern_add_color_stop_rgb(face, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(face, 1, bottom.r, bottom.g, bottom.b);
  rounded_rect(cr, x + 1, y + 1, w - 2, h - 2, r - 0.5);
  cairo_set_source(cr, face);
  cairo_fill(cr);
  cairo_pattern_destroy(face);
  // Rim: lit edge for "on", a faint top highlight otherwise.
  cairo_set_line_width(cr, 1.0);
  // Keeps the rim radius positive on small buttons.
  rounded_rect(cr, x + 1.5, y + 1.5, w - 3, h - 3, std::max(0.5, r - 1));
  if (on)
    set_color(cr, p.param, pressed ? 0.45 : 0.7);
  else
    set_color(cr, rgb255(255, 255, 255), pressed ? 0.04 : 0.10);
  cairo_stroke(cr);
}

// Size steps with height: up to 11 px gives 7.5, 12 to 14 px gives 8.5, taller gives 9.5; the
// narrow family is used only for labels that do not fit.
Font button_font(int h, bool narrow = false) {
  Font f;
  f.family = narrow ? "Liberation Sans Narrow" : "Arial";
  f.bold = true;
  f.size = h <= 11 ? 7.5 : (h <= 14 ? 8.5 : 9.5);
  return f;
}

}  // namespace

void draw_push_button_strip(Canvas& c, int w, int h, const std::string& label) {
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  // Frame index encodes state: frames 2 and 3 are on, odd frames are pressed.
  for (int frame = 0; frame < 4; ++frame) {
    const bool on = frame >= 2;
    const bool pressed = frame % 2 == 1;
    const double y = frame * h;
    button_face(cr, 0, y, w, h, on, pressed);
    const double shift = pressed ? 0.5 : 0.0;
    // The label is measured in the normal font and switches to the narrow family if wider than w -
    // 6; at w = 40 that is any label over 34 px.
    Font f = button_font(h, text_width(cr, label, button_font(h)) > w - 6);
    text_centered_v(cr, label, f, w / 2.0, y + h / 2.0 + shift, Align::Center, on ? rgb255(222, 244, 255) : p.dim);
    // A second, translucent pass in the accent colour tints the bright on-label.
    if (on) text_centered_v(cr, label, f, w / 2.0, y + h / 2.0 + shift, Align::Center, p.param, 0.35);
  }
}

// Two frames, off then on, with no pressed state.
void draw_select_button_strip(Canvas& c, int w, int h, const std::string& label, Align align, bool led) {
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  for (int frame = 0; frame < 2; ++frame) {
    const bool on = frame == 1;
    const double y = frame * h;
    button_face(cr, 0, y, w, h, on, false);
    // Left and right texts are anchored 5 px in from the edge, centred texts at the middle.
    double tx = align == Align::Left ? 5 : (align == Align::Right ? w - 5 : w / 2.0);
    if (led) {
      // LED radius is 20 % of the height but at least 1.5; h = 16 gives 3.2, centre x 7.2, and
      // left-aligned text moves to 7.2 + 3.2 + 4 = 14.4.
      const double lr = std::max(1.5, h * 0.2);
      const double lx = 4 + lr;
      const double ly = y + h / 2.0;
      if (on) {
        // The glow reaches 2.6 times the LED radius, fading from alpha 0.7 to clear.
        cairo_pattern_t* glow = cairo_pattern_create_radial(lx, ly, 0, lx, ly, lr * 2.6);
        cairo_pattern_add_color_stop_rgba(glow, 0, p.param.r, p.param.g, p.param.b, 0.7);
        cairo_pattern_add_color_stop_rgba(glow, 1, p.param.r, p.param.g, p.param.b, 0);
        cairo_set_source(cr, glow);
        cairo_arc(cr, lx, ly, lr * 2.6, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
      }
      cairo_arc(cr, lx, ly, lr, 0, 2 * kPi);
      set_color(cr, on ? rgb255(200, 240, 255) : rgb255(12, 14, 15));
      cairo_fill(cr);
      if (align == Align::Left) tx = lx + lr + 4;
    }
    text_centered_v(cr, label, button_font(h), tx, y + h / 2.0, align, on ? rgb255(222, 244, 255) : p.dim);
  }
}

void draw_display_button_strip(Canvas& c, int w, int h) {
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  for (int frame = 0; frame < 4; ++frame) {
    const bool on = frame >= 2;
    const bool pressed = frame % 2 == 1;
    // The half-pixel press shift moves only the icon; the face below is drawn at the unshifted
    // frame*h.
    const double y = frame * h + (pressed ? 0.5 : 0.0);
    button_face(cr, 0, frame * h, w, h, on, pressed);
    // Icon: a trace when off (time display), a transfer curve when on.
    const Rgb ink = on ? rgb255(222, 244, 255) : p.dim;
    set_color(cr, ink);
    cairo_set_line_width(cr, 1.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The icon is 12 px wide, centred, and spans the height less 3.5 px top and bottom.
    const double x0 = w / 2.0 - 6, x1 = w / 2.0 + 6;
    const double yb = y + h - 3.5, yt = y + 3.5;
    if (!on) {
      cairo_move_to(cr, x0, yb);
      cairo_line_to(cr, x0 + 3, yt + 2);
      cairo_line_to(cr, x0 + 6, yb - 1.5);
      cairo_line_to(cr, x0 + 9, yt + 1);
      cairo_line_to(cr, x1, yb - 2);
    } else {
      cairo_move_to(cr, x0, yb);
      cairo_line_to(cr, x0 + 7, yt + 2.5);
      cairo_line_to(cr, x1, yt + 1.5);
    }
    cairo_stroke(cr);
  }
}

// ---- Menus -------------------------------------------------------------------------

namespace {

// Dark rounded box with a frame-coloured 1 px outline, behind the entries of one menu frame.
void menu_base(cairo_t* cr, double x, double y, double w, double h) {
  const Palette& p = palette();
  rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 2.5);
  set_color(cr, rgb255(10, 12, 13));
  cairo_fill_preserve(cr);
  set_color(cr, p.frame);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

// Only the selected entry gets a gradient highlight and accent outline; every entry's text is
// centred in its cell.
void menu_entry(cairo_t* cr, double x, double y, double w, double h, const std::string& text, const Font& font,
                bool selected) {
  const Palette& p = palette();
  if (selected) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.12, 0.40, 0.55);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.06, 0.25, 0.36);
    rounded_rect(cr, x + 1.5, y + 1, w - 3, h - 2, 2);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    set_color(cr, p.param, 0.8);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  }
  text_centered_v(cr, text, font, x + w / 2.0, y + h / 2.0, Align::Center, selected ? rgb255(235, 248, 255) : p.dim);
}

}  // namespace

namespace {

// The largest size up to the given one at which every entry fits its cell.
Font fit_font(cairo_t* cr, const std::vector<std::string>& entries, Font font, double room) {
  // Shrinks by 0.25 until the widest entry fits or the size reaches 6, which is returned even if
  // text still overflows; a start of 9.0 that first fits at 8.25 takes three steps, and an empty
  // list returns the font unchanged.
  while (font.size > 6.0) {
    double widest = 0;
    for (const auto& e : entries) widest = std::max(widest, text_width(cr, e, font));
    if (widest <= room) break;
    font.size -= 0.25;
  }
  return font;
}

}  // namespace

// One frame per entry; the entry whose index equals the frame is highlighted.
void draw_vertical_menu_strip(Canvas& c, int w, int h, const std::vector<std::string>& entries, const Font& requested) {
  cairo_t* cr = c.cr();
  const int n = static_cast<int>(entries.size());
  const Font font = fit_font(cr, entries, requested, w - 6);
  for (int frame = 0; frame < n; ++frame) {
    const double y0 = frame * h;
    menu_base(cr, 0, y0, w, h);
    // Cells share the height less a 1 px border each side; h = 50 and four entries give cells 12
    // px tall starting at y0 + 1.
    const double eh = static_cast<double>(h - 2) / n;
    for (int i = 0; i < n; ++i) {
      const double ey = y0 + 1 + i * eh;
      // Separators are drawn only between two unselected entries, so neither edge of the highlight
      // gets a line.
      if (i > 0 && i != frame && i - 1 != frame) {
        set_color(cr, palette().frame, 0.6);
        // Rounding puts the 1 px separator on a whole pixel row.
        cairo_rectangle(cr, 4, std::round(ey), w - 8, 1);
        cairo_fill(cr);
      }
      menu_entry(cr, 1, ey, w - 2, eh, entries[i], font, i == frame);
    }
  }
}

void draw_horizontal_menu_strip(Canvas& c, int w, int h, const std::vector<std::string>& entries,
                                const Font& requested) {
  cairo_t* cr = c.cr();
  const int n = static_cast<int>(entries.size());
  // Room per entry is the cell width less 4; w = 122 with four entries gives cells of 30 and room
  // 26.
  const Font font = fit_font(cr, entries, requested, static_cast<double>(w - 2) / n - 4);
  for (int frame = 0; frame < n; ++frame) {
    const double y0 = frame * h;
    menu_base(cr, 0, y0, w, h);
    const double ew = static_cast<double>(w - 2) / n;
    for (int i = 0; i < n; ++i) {
      const double ex = 1 + i * ew;
      if (i > 0 && i != frame && i - 1 != frame) {
        set_color(cr, palette().frame, 0.6);
        cairo_rectangle(cr, std::round(ex), y0 + 3, 1, h - 6);
        cairo_fill(cr);
      }
      // Entries are inset half a pixel top and bottom inside the frame.
      menu_entry(cr, ex, y0 + 0.5, ew, h - 1, entries[i], font, i == frame);
    }
  }
}

// ---- Meters and lamps -----------------------------------------------------------------

void draw_bar_meter_strip(Canvas& c, int w, int h, int frames, BarDirection dir, Rgb lit, bool segmented) {
  // Each frame fills its area dark, then draws the bar one pixel line at a time along its length
  // inside a 1 px border, lit lines opaque and the rest at alpha 0.10.
  cairo_t* cr = c.cr();
  const bool vertical = dir == BarDirection::Up || dir == BarDirection::Down;
  const int length = vertical ? h : w;
  for (int k = 0; k < frames; ++k) {
    const double t = frames > 1 ? static_cast<double>(k) / (frames - 1) : 0.0;
    const double y0 = k * h;
    cairo_save(cr);
    cairo_rectangle(cr, 0, y0, w, h);
    // The clip keeps every line inside the current frame.
    cairo_clip(cr);
    set_color(cr, rgb255(6, 7, 8));
    cairo_rectangle(cr, 0, y0, w, h);
    cairo_fill(cr);
    const int inner = length - 2;
    // Lit length is t times the inner length, rounded; inner 98 with 11 frames at k = 3 gives t =
    // 0.3 and round(29.4) = 29 lit lines.
    const int litPx = static_cast<int>(std::lround(t * inner));
    for (int i = 0; i < inner; ++i) {
      // Position along the bar from its start (0) to its end (inner - 1).
      const bool on = i < litPx;
      // Segmented bars skip every third line, giving two lit lines and one gap.
      if (segmented && i % 3 == 2) continue;
      // max(1, ...) avoids dividing by zero when the inner length is 1.
      const double u = static_cast<double>(i) / std::max(1, inner - 1);
      // Hot end turns white, then red, on level bars.
      Rgb col = lit;
      // Only colours with red below 0.5 change: from 86 % of the length they blend toward the
      // palette's red, fully by 94 %; at u = 0.90 the blend is 0.5.
      if (lit.r < 0.5 && u > 0.86) col = mix(lit, palette().red, std::min(1.0, (u - 0.86) / 0.08));
      if (on)
        set_color(cr, col);
      else
        set_color(cr, col, 0.10);
      double rx, ry, rw, rh;
      // Up starts at the bottom row and climbs; the default case handles Left, starting at the
      // right column.
      switch (dir) {
        case BarDirection::Up:
          rx = 1;
          ry = y0 + h - 2 - i;
          rw = w - 2;
          rh = 1;
          break;
        case BarDirection::Down:
          rx = 1;
          ry = y0 + 1 + i;
          rw = w - 2;
          rh = 1;
          break;
        case BarDirection::Right:
          rx = 1 + i;
          ry = y0 + 1;
          rw = 1;
          rh = h - 2;
          break;
        default:
          rx = w - 2 - i;
          ry = y0 + 1;
          rw = 1;
          rh = h - 2;
          break;
      }
      cairo_rectangle(cr, rx, ry, rw, rh);
      cairo_fill(cr);
    }
    cairo_restore(cr);
  }
}

// Frame k lights the first k of frames - 1 segments; w = 62 with 6 frames gives 5 segments of (60
// - 12) / 5 = 9.6 px with 3 px gaps.
void draw_segment_meter_strip(Canvas& c, int w, int h, int frames) {
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  const int segments = frames - 1;
  const double gap = 3;
  const double sw = (w - 2 - gap * (segments - 1)) / segments;
  for (int k = 0; k < frames; ++k) {
    const double y0 = k * h;
    rounded_rect(cr, 0.5, y0 + 0.5, w - 1, h - 1, 2.5);
    set_color(cr, rgb255(8, 9, 10));
    cairo_fill(cr);
    for (int s = 0; s < segments; ++s) {
      const double x = 1 + s * (sw + gap);
      const bool on = s < k;
      // The last segment is amber, the others accent-coloured.
      const Rgb col = s == segments - 1 ? p.amber : p.param;
      rounded_rect(cr, x + 1, y0 + 3, sw - 2, h - 6, 1.5);
      set_color(cr, col, on ? 1.0 : 0.14);
      cairo_fill(cr);
      // Lit segments also get a faint outline 1 px larger than their fill.
      if (on) {
        rounded_rect(cr, x, y0 + 2, sw, h - 4, 2);
        set_color(cr, col, 0.25);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
      }
    }
  }
}

void draw_lamp_strip(Canvas& c, int size, int frames) {
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  // Frames 0 to 3 use these colours in order; min(k, 3) keeps any further frames red.
  const Rgb colours[] = {rgb255(30, 34, 36), p.green, p.amber, p.red};
  for (int k = 0; k < frames; ++k) {
    const double cx = size / 2.0, cy = k * size + size / 2.0;
    const double r = size / 2.0 - 0.5;
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    set_color(cr, rgb255(3, 4, 4));
    cairo_fill(cr);
    const Rgb col = colours[std::min(k, 3)];
    cairo_pattern_t* g = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, 0, cx, cy, r - 0.8);
    // The off lamp gets a weak highlight (15 % toward white) and a darker edge (70 %) than lit
    // lamps (55 % and 85 %).
    const Rgb hi = k == 0 ? mix(col, rgb255(255, 255, 255), 0.15) : mix(col, rgb255(255, 255, 255), 0.55);
    cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
    cairo_pattern_add_color_stop_rgb(g, 1, col.r * (k == 0 ? 0.7 : 0.85), col.g * (k == 0 ? 0.7 : 0.85),
                                     col.b * (k == 0 ? 0.7 : 0.85));
    cairo_set_source(cr, g);
    cairo_arc(cr, cx, cy, r - 0.8, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  }
}

// Font is 78 % of the frame height; prefix and rest are drawn side by side from x = 2.
void draw_glow_title_strip(Canvas& c, int /*w*/, int h, int frames, const std::string& prefix,
                           const std::string& rest) {
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  Font f;
  f.bold = true;
  f.size = h * 0.78;
  for (int k = 0; k < frames; ++k) {
    const double t = frames > 1 ? static_cast<double>(k) / (frames - 1) : 0.0;
    const double y0 = k * h;
    const double wp = text_width(cr, prefix, f);
    const double x = 2;
    // Glow grows with the level.
    for (int pass = 3; pass >= 1 && t > 0; --pass) {
      cairo_save(cr);
      const double spread = pass * 0.8 * t;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          text_centered_v(cr, prefix, f, x + dx * spread, y0 + h / 2.0 + dy * spread, Align::Left, p.param, 0.06 * t);
          text_centered_v(cr, rest, f, x + wp + dx * spread, y0 + h / 2.0 + dy * spread, Align::Left, p.param,
                          0.05 * t);
        }
      cairo_restore(cr);
    }
    // The prefix fades from accent dimmed 45 % toward the panel to full accent; the rest fades
    // from ink dimmed 35 % to near white.
    text_centered_v(cr, prefix, f, x, y0 + h / 2.0, Align::Left, mix(mix(p.param, p.panelBottom, 0.45), p.param, t));
    text_centered_v(cr, rest, f, x + wp, y0 + h / 2.0, Align::Left,
                    mix(mix(p.ink, p.panelBottom, 0.35), rgb255(240, 250, 255), t));
  }
}

void draw_diagram_overlay(Canvas& c, int w, int h) {
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  // Grid lines every quarter, faint, so the traces under and over them stay readable.
  cairo_set_line_width(cr, 1.0);
  for (int i = 1; i < 4; ++i) {
    // The +0.5 centres 1 px lines on pixels; w = 200 gives lines at 50.5, 100.5 and 150.5.
    const double gx = std::round(w * i / 4.0) + 0.5;
    const double gy = std::round(h * i / 4.0) + 0.5;
    set_color(cr, p.param, 0.13);
    cairo_move_to(cr, gx, 1);
    cairo_line_to(cr, gx, h - 1);
    cairo_move_to(cr, 1, gy);
    cairo_line_to(cr, w - 1, gy);
    cairo_stroke(cr);
  }
  // Tick marks along the left and bottom edges.
  set_color(cr, p.param, 0.45);
  for (int i = 1; i < 8; ++i) {
    const double gy = std::round(h * i / 8.0) + 0.5;
    const double gx = std::round(w * i / 8.0) + 0.5;
    cairo_move_to(cr, 1, gy);
    // Ticks at eighths alternate 2 px (odd i) and 4 px (even i) long.
    cairo_line_to(cr, i % 2 ? 3 : 5, gy);
    cairo_move_to(cr, gx, h - 1);
    cairo_line_to(cr, gx, h - (i % 2 ? 3 : 5));
  }
  cairo_stroke(cr);
  // Glass: a faint sheen over the top half.
  cairo_pattern_t* sheen = cairo_pattern_create_linear(0, 0, 0, h / 2.0);
  cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.06);
  cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0.0);
  cairo_set_source(cr, sheen);
  cairo_rectangle(cr, 1, 1, w - 2, h / 2.0);
  cairo_fill(cr);
  cairo_pattern_destroy(sheen);
  // Bezel: the outer pixel ring, with rounded inner corners.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr, 0, 0, w, h);
  rounded_rect(cr, 1, 1, w - 2, h - 2, 3);
  set_color(cr, rgb255(4, 5, 6));
  cairo_fill(cr);
  // Restores cairo's default rule so later fills on this context behave normally.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, 2.5);
  set_color(cr, p.frame);
  cairo_stroke(cr);
}

// ---- Panel --------------------------------------------------------------------------

void draw_panel(Canvas& c) {
  // Paints the panel gradient over the whole canvas, adds grain, edges and, on large panels,
  // corner screws.
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  const int w = c.width(), h = c.height();
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(g, 0, p.panelTop.r, p.panelTop.g, p.panelTop.b);
  cairo_pattern_add_color_stop_rgb(g, 1, p.panelBottom.r, p.panelBottom.g, p.panelBottom.b);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  // Fine horizontal grain, as on brushed aluminium anodised dark.
  Lcg rng{0x51u};
  for (int y = 0; y < h; ++y) {
    const double v = rng.next();
    // Each row gets white or black depending on v, at alpha 0.012 to 0.021; v = 0.9 gives white at
    // 0.0192.
    set_color(cr, v > 0.5 ? rgb255(255, 255, 255) : rgb255(0, 0, 0), 0.012 + 0.018 * std::fabs(v - 0.5));
    cairo_rectangle(cr, 0, y, w, 1);
    cairo_fill(cr);
  }
  // Edge: 1 px highlight on top, dark border all round.
  cairo_set_line_width(cr, 1.0);
  set_color(cr, rgb255(255, 255, 255), 0.08);
  cairo_move_to(cr, 1, 1.5);
  cairo_line_to(cr, w - 1, 1.5);
  cairo_stroke(cr);
  set_color(cr, rgb255(0, 0, 0), 0.9);
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  cairo_stroke(cr);
  // Screws in the corners where there is room.
  if (w >= 280 && h >= 130) {
    const double inset = 6.5;
    const double pts[4][2] = {{inset, inset}, {w - inset, inset}, {inset, h - inset}, {w - inset, h - inset}};
    for (const auto& pt : pts) {
      cairo_arc(cr, pt[0], pt[1], 2.6, 0, 2 * kPi);
      set_color(cr, rgb255(10, 11, 12));
      cairo_fill(cr);
      cairo_arc(cr, pt[0], pt[1], 2.0, 0, 2 * kPi);
      set_color(cr, rgb255(70, 76, 80));
      cairo_fill(cr);
      set_color(cr, rgb255(20, 22, 24));
      cairo_set_line_width(cr, 0.9);
      cairo_move_to(cr, pt[0] - 1.5, pt[1] - 1.0);
      cairo_line_to(cr, pt[0] + 1.5, pt[1] + 1.0);
      cairo_stroke(cr);
    }
  }
}

void draw_title(Canvas& c, double x, double y, const std::string& rest, const std::string& subtitle, double size) {
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  Font f;
  f.bold = true;
  f.size = size;
  // "QX" uses the accent colour and the default Font family; the rest starts 1 px after its
  // advance.
  text_centered_v(cr, "QX", f, x, y, Align::Left, p.param);
  const double wq = text_width(cr, "QX", f);
  text_centered_v(cr, rest, f, x + wq + 1, y, Align::Left, p.ink);
  if (!subtitle.empty()) {
    Font s;
    // The subtitle is 45 % of the title size but at least 7.5, placed 8 px after the rest and
    // nudged down 12 % of the size; size 17 gives 7.65 and 2.04 px.
    s.size = std::max(7.5, size * 0.45);
    s.bold = false;
    const double wr = text_width(cr, rest, f);
    text_centered_v(cr, subtitle, s, x + wq + wr + 8, y + size * 0.12, Align::Left, p.dim);
  }
}

void draw_section(Canvas& c, double x, double y, double w, double h, const std::string& heading) {
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  // Slightly recessed plate.
  rounded_rect(cr, x, y, w, h, 5);
  set_color(cr, rgb255(0, 0, 0), 0.18);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.0);
  rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 5);
  set_color(cr, p.frame);
  cairo_stroke(cr);
  rounded_rect(cr, x + 0.5, y + 1.5, w - 1, h - 1, 5);
  set_color(cr, rgb255(255, 255, 255), 0.03);
  cairo_stroke(cr);
  if (!heading.empty()) {
    Font f;
    f.bold = true;
    f.size = 7.5;
    const double tw = text_width(cr, heading, f);
    const double hx = x + 10;
    // Cut the frame line under the heading.
    cairo_save(cr);
    // Clips a 3 px strip across the top edge under the heading and repaints the panel gradient
    // there; the gradient spans the canvas height with draw_panel's stops so the gap blends into
    // the background.
    cairo_rectangle(cr, hx - 4, y - 1, tw + 8, 3);
    cairo_clip(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, c.height());
    const Palette& q = palette();
    cairo_pattern_add_color_stop_rgb(g, 0, q.panelTop.r, q.panelTop.g, q.panelTop.b);
    cairo_pattern_add_color_stop_rgb(g, 1, q.panelBottom.r, q.panelBottom.g, q.panelBottom.b);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
    // The heading is centred on the frame line itself.
    text_centered_v(cr, heading, f, hx, y + 0.5, Align::Left, p.param, 0.85);
  }
}

void draw_well(Canvas& c, double x, double y, double w, double h, double radius) {
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  rounded_rect(cr, x, y, w, h, radius);
  set_color(cr, rgb255(7, 8, 9), 0.92);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.0);
  // Inner shadow on top, light lip at the bottom.
  rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, radius);
  set_color(cr, p.frame, 0.75);
  cairo_stroke(cr);
  // The light lip lies just below the bottom edge and stops short of the rounded corners.
  cairo_move_to(cr, x + radius, y + h + 0.5);
  cairo_line_to(cr, x + w - radius, y + h + 0.5);
  set_color(cr, rgb255(255, 255, 255), 0.06);
  cairo_stroke(cr);
}

void draw_screen(Canvas& c, double x, double y, double w, double h) {
  cairo_t* cr = c.cr();
  const Palette& p = palette();
  // Bezel one pixel outside the view, the screen itself exactly the view.
  rounded_rect(cr, x - 3, y - 3, w + 6, h + 6, 4);
  set_color(cr, rgb255(0, 0, 0), 0.55);
  cairo_fill(cr);
  cairo_rectangle(cr, x, y, w, h);
  set_color(cr, p.back);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.0);
  rounded_rect(cr, x - 2.5, y - 2.5, w + 5, h + 5, 3.5);
  set_color(cr, p.frame);
  cairo_stroke(cr);
}

void draw_caption(Canvas& c, const std::string& text, double x, double cy, Align align, double size) {
  Font f;
  f.bold = true;
  f.size = size;
  text_centered_v(c.cr(), text, f, x, cy, align, palette().file);
}

void draw_knob_scale(Canvas& c, double x, double y, double w, double h) {
  cairo_t* cr = c.cr();
  const double cx = x + w / 2.0, cy = y + h / 2.0;
  // Ticks start 2.5 px beyond the half of the smaller side, just outside the knob view.
  const double r = std::min(w, h) / 2.0 + 2.5;
  for (int i = 0; i <= 10; ++i) {
    // Eleven ticks 27 degrees apart cover the knob's 135 to 405 degree sweep; minimum, centre and
    // maximum are 2.5 px long, the others 1.2.
    const double a = deg(135 + 27.0 * i);
    const double len = (i == 0 || i == 5 || i == 10) ? 2.5 : 1.2;
    cairo_move_to(cr, cx + std::cos(a) * r, cy + std::sin(a) * r);
    cairo_line_to(cr, cx + std::cos(a) * (r + len), cy + std::sin(a) * (r + len));
  }
  set_color(cr, palette().file, 0.45);
  cairo_set_line_width(cr, 1.0);
  // All ticks are one path, stroked once.
  cairo_stroke(cr);
}

void draw_brand(Canvas& c, double right, double baseline) {
  Font f;
  f.size = 7;
  f.bold = true;
  // The baseline argument is passed to text_centered_v as the vertical centre, and the text ends
  // at right.
  text_centered_v(c.cr(), "BORVANTEL", f, right, baseline, Align::Right, palette().dim, 0.8);
}

}  // namespace artgen
