// Drawing on cairo; fonts through fontconfig; PNG bitmaps.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <utility>

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/resources.h"

namespace VSTGUI {

// Both default fonts start with the same family, size and face, but they are separate objects, so
// changing one leaves the other as it is.
static CFontDesc gSystemFont("Arial", 12, kNormalFace);
static CFontDesc gNormalFont("Arial", 12, kNormalFace);
CFontRef kSystemFont = &gSystemFont;
CFontRef kNormalFont = &gNormalFont;

namespace {
// Builds a fontconfig query for the family, with an empty family queried as "Arial", and maps the
// bold and italic bits to weight and slant. It then applies the configured and default
// substitutions and returns the best match. The caller owns the returned pattern and must destroy
// it. nullptr comes back when the pattern can't be created or FcFontMatch finds nothing.
FcPattern* matchFont(const std::string& family, int32 style) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.empty() ? "Arial" : family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, (style & kBoldFace) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, (style & kItalicFace) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Substitution has to run before matching, so that aliases and default properties are filled in
  // and configured fallbacks take part in the match.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

// Font faces by family and style, resolved once through fontconfig ("Arial" is matched to
// its metric-compatible substitute when the real one is absent). Kept for the module's life.
cairo_font_face_t* fontFace(const std::string& family, int32 style) {
  // The map holds one reference to each face, and the destructor releases them all when the static
  // cache is torn down at exit. Callers never destroy a face they get back.
  struct Cache : std::map<std::pair<std::string, int32>, cairo_font_face_t*> {
    ~Cache() {
      for (auto& e : *this) cairo_font_face_destroy(e.second);
    }
  };
  static Cache cacheObject;
  Cache* cache = &cacheObject;
  // Only the bold and italic bits form the key, so styles that differ only in other bits share one
  // face. For example, kBoldFace|kUnderlineFace and kBoldFace give the same key.
  const auto key = std::make_pair(family, style & (kBoldFace | kItalicFace));
  auto it = cache->find(key);
  if (it != cache->end()) return it->second;

  cairo_font_face_t* face = nullptr;
  if (FcPattern* match = matchFont(family, style)) {
    face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
  }
  // If fontconfig matched nothing or the face is in an error state, a cairo toy face for
  // "sans-serif" with the same slant and weight is used instead. That fallback is cached too, so
  // the failed lookup is not repeated.
  if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    if (face) cairo_font_face_destroy(face);
    face = cairo_toy_font_face_create("sans-serif",
                                      (style & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                      (style & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  (*cache)[key] = face;
  return face;
}

// CColor channels run 0..255, while cairo takes 0..1. The alpha is also multiplied by the
// context's global alpha, so alpha 128 with globalAlpha 0.5 gives about 0.25.
void setSource(cairo_t* cr, const CColor& c, float globalAlpha) {
  cairo_set_source_rgba(cr, c.red / 255., c.green / 255., c.blue / 255., (c.alpha / 255.) * globalAlpha);
}

// Works byte by byte. The unsigned char cast keeps bytes above 127 from reaching tolower as
// negative values.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// cairo returns an error surface rather than null when the file is missing, not a PNG or out of
// memory. That surface is destroyed here and nullptr is returned, so callers only need to test for
// null.
cairo_surface_t* loadPNG(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}
}  // namespace

// Returns the family fontconfig would actually use for this name and style, such as a substitute
// when the requested one isn't installed. It returns an empty string when there is no match or no
// family string. value points into the match, so it is copied before the match is destroyed.
std::string resolveFontFamily(const std::string& name, int32 style) {
  std::string family;
  if (FcPattern* match = matchFont(name, style)) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
      family = reinterpret_cast<const char*>(value);
    FcPatternDestroy(match);
  }
  return family;
}

//------------------------------------------------------------------------
CBitmap::CBitmap(const CResourceDescription& desc) : resourceDesc(desc) {
  // Only string-named resources are looked up. Any other description leaves the bitmap without a
  // surface and with its default width and height.
  if (desc.type != CResourceDescription::kStringType || desc.name.empty()) return;
  // Resource names are case-insensitive where they come from: try the name as given,
  // then in lower and upper case.
  const std::string& name = desc.name;
  // Only the file part is case-changed; the directory is kept as given. For example,
  // "img/Knob.PNG" tries "img/Knob.PNG", then "img/knob.png", then "img/KNOB.PNG".
  const auto slash = name.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  // The first candidate that loads wins. If none loads, surface stays null and width and height
  // are left unset.
  for (const std::string& candidate : {name, dir + lower(file), dir + upper(file)}) {
    surface = loadPNG(getResourcePath(candidate));
    if (surface) break;
  }
  if (surface) {
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
  }
}

CBitmap::CBitmap(CCoord w, CCoord h) {
  // Negative or oversized sizes leave the bitmap without a surface. So does NaN, because every
  // comparison with NaN is false.
  if (!(w >= 0 && w <= 16384 && h >= 0 && h <= 1 << 20)) return;
  // The surface size is truncated to whole pixels, while width and height keep the requested
  // values. For example, w = 10.7 gives a 10-pixel surface with width 10.7.
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
  // On failure cairo returns an error surface, not null. It is destroyed and nulled here so the
  // destructor and draw calls see no surface.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    surface = nullptr;
    return;
  }
  width = w;
  height = h;
}

// Loads a bitmap straight from a file path, without resource lookup or the case-variant retries.
// It returns nullptr if the PNG can't be loaded; otherwise the caller owns the new bitmap, and its
// description records the path.
CBitmap* CBitmap::loadFromFile(const std::string& path) {
  cairo_surface_t* s = loadPNG(path);
  if (!s) return nullptr;
  auto* b = new CBitmap();
  b->surface = s;
  b->width = cairo_image_surface_get_width(s);
  b->height = cairo_image_surface_get_height(s);
  b->resourceDesc = CResourceDescription(path);
  return b;
}

CBitmap::~CBitmap() noexcept {
  if (surface) cairo_surface_destroy(surface);
}

// Drawing goes through the context so that its offset, clip and global alpha apply. A null context
// draws nothing.
void CBitmap::draw(CDrawContext* context, const CRect& destRect, const CPoint& offset, float alpha) {
  if (context) context->drawBitmap(this, destRect, offset, alpha);
}

//------------------------------------------------------------------------
CDrawContext::CDrawContext(cairo_t* cr_, const CRect& surfaceRect_)
    : cr(cairo_reference(cr_)), surfaceRect(surfaceRect_) {
  // The context holds its own reference to cr, released in the destructor, so the caller may drop
  // its own. The clip starts as the whole surface.
  state.clip = surfaceRect;
}

CDrawContext::~CDrawContext() noexcept {
  if (cr) cairo_destroy(cr);
}

// The width is only stored here; cairo receives it when a stroke is made.
void CDrawContext::setLineWidth(CCoord width) { state.lineWidth = width; }

// Each argument is optional. A null font keeps the current description, a size of 0 or less keeps
// its size, and a negative style keeps its style. For example, setFont(nullptr, 14, -1) changes
// only the size.
void CDrawContext::setFont(const CFontDesc* font, CCoord size, int32 style) {
  if (font) state.font = *font;
  if (size > 0) state.font.setSize(size);
  if (style >= 0) state.font.setStyle(style);
}

// Resets cairo's clip and applies the stored rect bounded to the surface, so the result replaces
// any earlier clip instead of narrowing it.
void CDrawContext::applyClip() {
  cairo_reset_clip(cr);
  CRect c = state.clip;
  c.bound(surfaceRect);
  cairo_rectangle(cr, c.left, c.top, c.getWidth(), c.getHeight());
  cairo_clip(cr);
}

// Takes a rect in local coordinates, shifts it by the current offset into surface coordinates and
// bounds it to the surface. The stored clip is therefore in surface coordinates and replaces the
// previous clip rather than intersecting with it.
void CDrawContext::setClipRect(const CRect& clip) {
  CRect c = clip;
  c.offset(state.offset);
  c.bound(surfaceRect);
  state.clip = c;
  applyClip();
}

// Shifts the stored surface-coordinate clip back by the current offset. A set followed by a get
// under the same offset returns the same rect, up to bounding by the surface.
CRect& CDrawContext::getClipRect(CRect& clip) const {
  clip = state.clip;
  clip.offset(-state.offset.x, -state.offset.y);
  return clip;
}

void CDrawContext::resetClipRect() {
  state.clip = surfaceRect;
  applyClip();
}

// The logical state and cairo's state are pushed together so that a restore returns both. Calls
// must be paired with restoreGlobalState.
void CDrawContext::saveGlobalState() {
  stack.push_back(state);
  cairo_save(cr);
}

void CDrawContext::restoreGlobalState() {
  // An unmatched restore is ignored, so cairo_restore is only ever called here after a matching
  // cairo_save.
  if (stack.empty()) return;
  state = stack.back();
  stack.pop_back();
  cairo_restore(cr);
}

// Strokes whatever path the caller has built and consumes it. The low four bits of drawMode decide
// whether aliasing is used.
void CDrawContext::strokeCurrentPath() {
  const bool aliased = (state.drawMode & 0xF) == kAliasing;
  cairo_set_antialias(cr, aliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_line_width(cr, state.lineWidth);
  // Aliased lines take in both end pixels.
  cairo_set_line_cap(cr, aliased ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
  // Dashes are as long as the line is wide, with equal gaps, so width 2 gives 2 on and 2 off.
  // Offset 0 starts the pattern at the start of each path.
  if (state.lineStyle == kLineOnOffDash) {
    const double dash[2] = {state.lineWidth, state.lineWidth};
    cairo_set_dash(cr, dash, 2, 0);
  } else {
    // Dashing is cleared explicitly because cairo keeps the dash setting across strokes on the
    // same context.
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  setSource(cr, state.frameColor, state.globalAlpha);
  cairo_stroke(cr);
}

void CDrawContext::drawLine(const CPoint& start, const CPoint& end) {
  const bool aliased = (state.drawMode & 0xF) == kAliasing;
  // Centre odd-width lines on pixel centres so integer coordinates hit whole pixels.
  const double half = (aliased && std::fmod(std::round(state.lineWidth), 2.) == 1.) ? 0.5 : 0.;
  // For example, an aliased width-1 line from (3,5) to (10,5) is drawn from (3.5,5.5) to
  // (10.5,5.5) and covers pixel row 5 exactly. A width-2 line gets no shift.
  const double sx = start.x + state.offset.x, sy = start.y + state.offset.y;
  const double ex = end.x + state.offset.x, ey = end.y + state.offset.y;
  cairo_new_path(cr);
  // A zero-length line is filled as a w by w square around the point instead of stroked. For
  // example, aliased width 1 at (4,4) fills the square from (4,4) to (5,5).
  if (sx == ex && sy == ey) {
    // A zero-length line marks its pixel (a square of the line width).
    const double w = state.lineWidth;
    cairo_rectangle(cr, sx + half - w / 2., sy + half - w / 2., w, w);
    cairo_set_antialias(cr, aliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    setSource(cr, state.frameColor, state.globalAlpha);
    cairo_fill(cr);
    // The pen moves to end in both branches, so lineTo continues from the last point drawn.
    penLoc = end;
    return;
  } else {
    cairo_move_to(cr, sx + half, sy + half);
    cairo_line_to(cr, ex + half, ey + half);
  }
  strokeCurrentPath();
  penLoc = end;
}

// penLoc is kept in local coordinates; the offset is added only inside drawLine.
void CDrawContext::lineTo(const CPoint& point) { drawLine(penLoc, point); }

void CDrawContext::drawLines(const LineList& lines) {
  for (auto& l : lines) drawLine(l.first, l.second);
}

// Points are in local coordinates, and the path is closed back to the first point. A single point
// gives a path with no area.
void CDrawContext::drawPolygon(const std::vector<CPoint>& points, CDrawStyle style) {
  if (points.empty()) return;
  cairo_new_path(cr);
  cairo_move_to(cr, points[0].x + state.offset.x, points[0].y + state.offset.y);
  for (size_t i = 1; i < points.size(); ++i)
    cairo_line_to(cr, points[i].x + state.offset.x, points[i].y + state.offset.y);
  cairo_close_path(cr);
  if (style != kDrawStroked) {
    cairo_set_antialias(cr, (state.drawMode & 0xF) == kAliasing ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    setSource(cr, state.fillColor, state.globalAlpha);
    // fill_preserve keeps the path, so the stroke that follows outlines the same shape. A plain
    // fill consumes the path.
    if (style == kDrawFilledAndStroked)
      cairo_fill_preserve(cr);
    else
      cairo_fill(cr);
  }
  if (style != kDrawFilled) strokeCurrentPath();
}

void CDrawContext::drawRect(const CRect& rectIn, CDrawStyle style) {
  CRect r = rectIn;
  // normalize swaps reversed edges, so a rect given right-to-left or bottom-to-top draws the same
  // as its ordered form.
  r.normalize();
  r.offset(state.offset);
  const bool aliased = (state.drawMode & 0xF) == kAliasing;
  if (style != kDrawStroked) {
    cairo_new_path(cr);
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_set_antialias(cr, aliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    setSource(cr, state.fillColor, state.globalAlpha);
    cairo_fill(cr);
  }
  if (style != kDrawFilled) {
    // The outline lies inside the rectangle.
    const double h = state.lineWidth / 2.;
    cairo_new_path(cr);
    // The path is inset by half the line width so the ink ends at the rect's edge. For example,
    // rect 0,0,10,10 with width 2 strokes an 8x8 path at (1,1), and ink spans 0 to 10. max keeps a
    // rect thinner than the line from getting a negative size.
    cairo_rectangle(cr, r.left + h, r.top + h, std::max(0., r.getWidth() - 2 * h), std::max(0., r.getHeight() - 2 * h));
    cairo_set_antialias(cr, aliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_width(cr, state.lineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    setSource(cr, state.frameColor, state.globalAlpha);
    cairo_stroke(cr);
  }
}

void CDrawContext::drawEllipse(const CRect& rectIn, CDrawStyle style) {
  CRect r = rectIn;
  r.normalize();
  r.offset(state.offset);
  // An empty rect, after normalizing, draws nothing.
  if (r.isEmpty()) return;
  cairo_new_path(cr);
  // The unit circle is built in a scaled coordinate space. Restoring before stroking keeps the
  // line width unscaled, so an elongated ellipse still gets an even outline, while the path stays
  // where it was built.
  cairo_save(cr);
  cairo_translate(cr, r.left + r.getWidth() / 2., r.top + r.getHeight() / 2.);
  cairo_scale(cr, r.getWidth() / 2., r.getHeight() / 2.);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  // Ellipses are always antialiased, whatever drawMode says.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  if (style != kDrawStroked) {
    setSource(cr, state.fillColor, state.globalAlpha);
    if (style == kDrawFilledAndStroked)
      cairo_fill_preserve(cr);
    else
      cairo_fill(cr);
  }
  if (style != kDrawFilled) {
    cairo_set_line_width(cr, state.lineWidth);
    setSource(cr, state.frameColor, state.globalAlpha);
    cairo_stroke(cr);
  }
}

// Fills exactly one pixel at the floored position, ignoring line width and drawMode. The colour
// comes from the argument, but global alpha still applies. For example, (2.7, 3.2) with offset 0
// fills pixel (2,3).
void CDrawContext::drawPoint(const CPoint& p, const CColor& color) {
  cairo_new_path(cr);
  cairo_rectangle(cr, std::floor(p.x + state.offset.x), std::floor(p.y + state.offset.y), 1, 1);
  setSource(cr, color, state.globalAlpha);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_fill(cr);
}

// The CLEAR operator makes the rect fully transparent whatever the source is. The save and restore
// keep that operator from affecting later drawing. The current clip still limits the area.
void CDrawContext::clearRect(const CRect& rectIn) {
  CRect r = rectIn;
  r.offset(state.offset);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
  cairo_fill(cr);
  cairo_restore(cr);
}

// Takes the face from the shared cache, and a size of 0 or less falls back to 12. The options set
// here persist on cr, so callers wrap this in save and restore.
static void selectFont(cairo_t* cr, const CFontDesc& font, bool antialias) {
  cairo_set_font_face(cr, fontFace(font.getName().getString(), font.getStyle()));
  cairo_set_font_size(cr, font.getSize() > 0 ? font.getSize() : 12);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// Measures with antialiasing on and returns x_advance, the pen advance including trailing spaces,
// rather than the inked width. A null or empty string measures 0.
CCoord CDrawContext::getStringWidth(UTF8StringPtr string) {
  if (!string || !*string) return 0;
  cairo_save(cr);
  selectFont(cr, state.font, true);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, string, &ext);
  cairo_restore(cr);
  return ext.x_advance;
}

// Clips the text to the rect and centres the line box (ascent + descent) vertically, with the
// baseline one ascent below the box top. For example, top 0, height 20, ascent 10 and descent 4
// give y = 3 + 10 = 13. Any alignment other than centre or right is treated as left.
void CDrawContext::drawString(UTF8StringPtr string, const CRect& rectIn, CHoriTxtAlign hAlign, bool antialias) {
  if (!string || !*string) return;
  CRect r = rectIn;
  r.offset(state.offset);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
  cairo_clip(cr);
  selectFont(cr, state.font, antialias);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, string, &te);
  double x = r.left;
  if (hAlign == kCenterText)
    x = r.left + (r.getWidth() - te.x_advance) / 2.;
  else if (hAlign == kRightText)
    x = r.right - te.x_advance;
  const double y = r.top + (r.getHeight() - (fe.ascent + fe.descent)) / 2. + fe.ascent;
  // The pen position is rounded to whole pixels so glyphs start on the pixel grid.
  cairo_move_to(cr, std::round(x), std::round(y));
  setSource(cr, state.fontColor, state.globalAlpha);
  cairo_show_text(cr, string);
  cairo_restore(cr);
}

// point is the baseline origin, not the top of the text. The text is neither clipped nor rounded.
void CDrawContext::drawString(UTF8StringPtr string, const CPoint& point, bool antialias) {
  if (!string || !*string) return;
  cairo_save(cr);
  selectFont(cr, state.font, antialias);
  cairo_move_to(cr, point.x + state.offset.x, point.y + state.offset.y);
  setSource(cr, state.fontColor, state.globalAlpha);
  cairo_show_text(cr, string);
  cairo_restore(cr);
}

// offset picks the bitmap point shown at dest's top-left corner, and the clip cuts off the rest.
// For example, offset (0,20) shows bitmap rows from 20 down. A missing bitmap or surface, or an
// empty dest, draws nothing.
void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& destIn, const CPoint& offset, float alpha) {
  if (!bitmap || !bitmap->getSurface()) return;
  CRect d = destIn;
  d.offset(state.offset);
  if (d.isEmpty()) return;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, d.left, d.top, d.getWidth(), d.getHeight());
  cairo_clip(cr);
  cairo_set_source_surface(cr, bitmap->getSurface(), d.left - offset.x, d.top - offset.y);
  // Nearest filtering copies source pixels without smoothing, even at fractional positions.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  // The product of both alphas is clamped to the 0..1 range cairo accepts.
  cairo_paint_with_alpha(cr, std::clamp(alpha * state.globalAlpha, 0.f, 1.f));
  cairo_restore(cr);
}

//------------------------------------------------------------------------
COffscreenContext::COffscreenContext(cairo_t* cr_, cairo_surface_t* surface_, const CRect& rect)
    : CDrawContext(cr_, rect), surface(surface_) {}

// Negative, NaN and over-limit sizes return nullptr.
COffscreenContext* COffscreenContext::create(CCoord width, CCoord height) {
  // Image sizes beyond what any editor needs are refused rather than attempted.
  constexpr double kMaxSide = 16384.;
  if (!(width >= 0 && width <= kMaxSide && height >= 0 && height <= kMaxSide)) return nullptr;
  // Sizes are rounded up to whole pixels and are at least 1. For example, 10.2 x 0 gives an 11 x 1
  // surface, and the context rect uses that rounded size.
  const int w = std::max(1, static_cast<int>(std::ceil(width)));
  const int h = std::max(1, static_cast<int>(std::ceil(height)));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  auto* ctx = new COffscreenContext(cr, s, CRect(0, 0, w, h));
  cairo_destroy(cr);  // the context holds its own reference
  return ctx;
}

// This releases the reference taken in create. cairo_create keeps its own reference to the
// surface, and the base destructor releases cr afterwards.
COffscreenContext::~COffscreenContext() noexcept {
  if (surface) cairo_surface_destroy(surface);
}

// Flushes so that pending drawing reaches the pixel data before reading. Coordinates outside the
// surface return transparent.
CColor COffscreenContext::getPixel(int32 x, int32 y) const {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  if (x < 0 || y < 0 || x >= w || y >= h) return kTransparentCColor;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // ARGB32 stores premultiplied colour in a native-endian 32-bit word with alpha in the top byte.
  const uint32 px = *reinterpret_cast<const uint32*>(data + y * stride + x * 4);
  const uint8 a = static_cast<uint8>(px >> 24);
  // Undoes the premultiplication with rounding. For example, a = 128 and stored c = 64 give (16320
  // + 64) / 128 = 128. The cap at 255 guards stored values above alpha, and a = 0 gives 0.
  auto un = [a](uint32 c) -> uint8 {
    return a == 0 ? 0 : static_cast<uint8>(std::min<uint32>(255, (c * 255 + a / 2) / a));
  };
  return CColor(un((px >> 16) & 0xFF), un((px >> 8) & 0xFF), un(px & 0xFF), a);
}

// Flushes pending drawing first. Any cairo write error returns false.
bool COffscreenContext::savePNG(const std::string& path) const {
  cairo_surface_flush(surface);
  return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace VSTGUI
