// Writes the test editor's bitmaps: plain colour fields, one per frame, stacked vertically.
#include <cairo.h>

#include <string>
#include <vector>

namespace {
struct RGB {
  int r, g, b;
};
void strip(const std::string& path, int w, int h, const std::vector<RGB>& frames) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h * static_cast<int>(frames.size()));
  cairo_t* cr = cairo_create(s);
  for (size_t k = 0; k < frames.size(); ++k) {
    cairo_set_source_rgb(cr, frames[k].r / 255., frames[k].g / 255., frames[k].b / 255.);
    cairo_rectangle(cr, 0, static_cast<double>(k) * h, w, h);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  strip(dir + "/back.png", 300, 200, {{30, 40, 60}});
  // Knob frames 0..4: blue rising with the value.
  strip(dir + "/knob.png", 40, 40, {{0, 0, 40}, {0, 0, 90}, {0, 0, 140}, {0, 0, 190}, {0, 0, 240}});
  strip(dir + "/onoff.png", 30, 20, {{120, 120, 120}, {250, 200, 0}});
  return 0;
}
