// Film strips written as PNG files: frames stacked vertically, each filled with one
// colour, for tests of the controls and editors that draw from them (link cairo).
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace qx::test {

struct StripColour {
  int r, g, b;
};

// A strip of colours.size() frames of w x h at `path`, frame k filled with colours[k].
inline void write_strip(const std::string& path, int w, int h, const std::vector<StripColour>& colours) {
  const int frames = static_cast<int>(colours.size());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h * frames);
  cairo_t* cr = cairo_create(s);
  for (int k = 0; k < frames; ++k) {
    cairo_set_source_rgb(cr, colours[k].r / 255., colours[k].g / 255., colours[k].b / 255.);
    cairo_rectangle(cr, 0, k * h, w, h);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

}  // namespace qx::test
