// Drawing: fonts, bitmaps and the drawing context (cairo underneath).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vstgui/lib/vstguibase.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CDrawContext;

enum CTxtFace {
  kNormalFace = 0,
  kBoldFace = 1 << 1,
  kItalicFace = 1 << 2,
  kUnderlineFace = 1 << 3,
  kStrikethroughFace = 1 << 4
};

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };

enum CDrawModeFlags : int32 { kAliasing = 0, kAntiAliasing = 1, kNonIntegralMode = 0xF000000 };

enum CLineStyleKind { kLineSolid = 0, kLineOnOffDash };

//------------------------------------------------------------------------
// A font: family name (resolved through fontconfig), size in pixels and style bits.
class CFontDesc : public CBaseObject {
 public:
  CFontDesc(UTF8StringPtr name = "", CCoord size = 0, int32 style = kNormalFace)
      : name(name ? name : ""), size(size), style(style) {}
  CFontDesc(const CFontDesc&) = default;

  const UTF8String& getName() const { return name; }
  CCoord getSize() const { return size; }
  int32 getStyle() const { return style; }
  void setName(UTF8StringPtr n) { name = UTF8String(n); }
  void setSize(CCoord s) { size = s; }
  void setStyle(int32 s) { style = s; }
  CBaseObject* newCopy() const override { return new CFontDesc(*this); }

 private:
  UTF8String name;
  CCoord size;
  int32 style;
};
using CFontRef = CFontDesc*;

// Module-wide default fonts (Arial as the toolkit's sans face).
extern CFontRef kSystemFont;
extern CFontRef kNormalFont;

// The family fontconfig draws for a font name and style (e.g. "Liberation Sans" for "Arial"
// where only its metric-compatible substitute is installed); empty when nothing matches.
std::string resolveFontFamily(const std::string& name, int32 style = kNormalFace);

//------------------------------------------------------------------------
// Names a resource: a file name inside the module's resource folder, or an integer id.
class CResourceDescription {
 public:
  enum Type : uint32 { kUnknownType = 0, kIntegerType, kStringType };
  CResourceDescription() = default;
  CResourceDescription(int32 id) : type(kIntegerType), id(id) {}
  CResourceDescription(UTF8StringPtr name) : type(kStringType), name(name ? name : "") {}
  CResourceDescription(const std::string& name) : type(kStringType), name(name) {}

  Type type{kUnknownType};
  int32 id{0};
  std::string name;
  UTF8StringPtr getName() const { return name.c_str(); }
};

//------------------------------------------------------------------------
// A PNG picture. Pixels live in a cairo image surface (premultiplied ARGB).
class CBitmap : public CBaseObject {
 public:
  // Loads the named PNG from the module's resource folder. Check isLoaded().
  explicit CBitmap(const CResourceDescription& desc);
  // An empty (transparent) picture of the given size.
  CBitmap(CCoord width, CCoord height);
  ~CBitmap() noexcept override;
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // Draws the part of the picture that starts at `offset` into `destRect`, clipped to it.
  virtual void draw(CDrawContext* context, const CRect& destRect, const CPoint& offset = CPoint(0, 0),
                    float alpha = 1.f);

  CCoord getWidth() const { return width; }
  CCoord getHeight() const { return height; }
  bool isLoaded() const { return surface != nullptr; }
  const CResourceDescription& getResourceDescription() const { return resourceDesc; }

  // Toolkit internal: the cairo surface, or null.
  cairo_surface_t* getSurface() const { return surface; }

  // Loads a PNG from a file path (not through the resource folder). Null when it fails.
  static CBitmap* loadFromFile(const std::string& path);

 private:
  CBitmap() = default;
  CResourceDescription resourceDesc;
  cairo_surface_t* surface{nullptr};
  CCoord width{0};
  CCoord height{0};
};

//------------------------------------------------------------------------
// Draws into a cairo target. Coordinates given to the drawing calls are offset by getOffset(),
// so a view draws in its parent's coordinates.
class CDrawContext : public CBaseObject {
 public:
  using LinePair = std::pair<CPoint, CPoint>;
  using LineList = std::vector<LinePair>;

  // Takes a reference to `cr` (cairo_reference) and releases it when done.
  explicit CDrawContext(cairo_t* cr, const CRect& surfaceRect);
  ~CDrawContext() noexcept override;

  void setLineWidth(CCoord width);
  CCoord getLineWidth() const { return state.lineWidth; }
  void setLineStyle(CLineStyleKind style) { state.lineStyle = style; }
  void setDrawMode(int32 mode) { state.drawMode = mode; }
  int32 getDrawMode() const { return state.drawMode; }

  void setFrameColor(const CColor& color) { state.frameColor = color; }
  CColor getFrameColor() const { return state.frameColor; }
  void setFillColor(const CColor& color) { state.fillColor = color; }
  CColor getFillColor() const { return state.fillColor; }
  void setFontColor(const CColor& color) { state.fontColor = color; }
  CColor getFontColor() const { return state.fontColor; }
  void setFont(const CFontDesc* font, CCoord size = 0, int32 style = -1);
  const CFontDesc* getFont() const { return &state.font; }

  void setGlobalAlpha(float alpha) { state.globalAlpha = alpha; }
  float getGlobalAlpha() const { return state.globalAlpha; }

  // Clip rectangle in the coordinates of the drawing calls (the current offset applies).
  void setClipRect(const CRect& clip);
  CRect& getClipRect(CRect& clip) const;
  void resetClipRect();

  void setOffset(const CPoint& offset) { state.offset = offset; }
  const CPoint& getOffset() const { return state.offset; }

  void saveGlobalState();
  void restoreGlobalState();

  // Lines: with line width 1 in aliased mode a line covers the pixels from its start
  // to its end, both included.
  void moveTo(const CPoint& point) { penLoc = point; }
  void lineTo(const CPoint& point);
  void drawLine(const CPoint& start, const CPoint& end);
  void drawLine(const LinePair& line) { drawLine(line.first, line.second); }
  void drawLines(const LineList& lines);
  void drawPolygon(const std::vector<CPoint>& points, CDrawStyle style = kDrawStroked);
  void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
  void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
  void drawPoint(const CPoint& point, const CColor& color);
  void clearRect(const CRect& rect);

  // Text in the current font and font colour, vertically centred in `rect`.
  void drawString(UTF8StringPtr string, const CRect& rect, CHoriTxtAlign hAlign = kCenterText, bool antialias = true);
  // Baseline-anchored text.
  void drawString(UTF8StringPtr string, const CPoint& point, bool antialias = true);
  CCoord getStringWidth(UTF8StringPtr string);

  void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0), float alpha = 1.f);

  // Toolkit internal.
  cairo_t* getCairo() const { return cr; }
  const CRect& getSurfaceRect() const { return surfaceRect; }

 private:
  struct State {
    CCoord lineWidth{1};
    CLineStyleKind lineStyle{kLineSolid};
    int32 drawMode{kAliasing};
    CColor frameColor{kBlackCColor};
    CColor fillColor{kWhiteCColor};
    CColor fontColor{kBlackCColor};
    CFontDesc font{"Arial", 12, kNormalFace};
    float globalAlpha{1.f};
    CPoint offset;
    CRect clip;
  };
  void applyClip();
  void strokeCurrentPath();

  cairo_t* cr{nullptr};
  CRect surfaceRect;
  State state;
  std::vector<State> stack;
  CPoint penLoc;
};

//------------------------------------------------------------------------
// An offscreen ARGB image with a drawing context; saves PNGs.
class COffscreenContext : public CDrawContext {
 public:
  static COffscreenContext* create(CCoord width, CCoord height);
  ~COffscreenContext() noexcept override;

  cairo_surface_t* getSurface() const { return surface; }
  // Straight (not premultiplied) colour of one pixel.
  CColor getPixel(int32 x, int32 y) const;
  bool savePNG(const std::string& path) const;

 private:
  COffscreenContext(cairo_t* cr, cairo_surface_t* surface, const CRect& rect);
  cairo_surface_t* surface;
};

}  // namespace VSTGUI
