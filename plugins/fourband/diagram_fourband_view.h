// The four-band clipper editor's diagram (class "DiagramClipView" in its UI description):
// either the scrolling levels before and after clipping (the part clipping removed, the
// output bars and the output's outline), or four vertical band meters with a red mark at
// each band's limit.
//
// The timer, the dirty flag, the feed of "Process Data" slots and the click cycle
// (divisors 1, 2, 4, 0, starting from 2) are the level view base's. A new view holds
// defined values before the controller sets any: level display, empty traces, band
// limits and soft 1.0, band levels 0, and the curve of those settings.
#pragma once

#include <cstdint>

#include "framework/display/level_view.h"
#include "vstgui/uidescription/iviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"

class DiagramFourBandView : public qx::LevelView {
 public:
  static constexpr int kBands = 4;

  DiagramFourBandView(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                      VSTGUI::CBitmap* background);

  // ---- the controller's members ----
  // 0: level display; 1: band meters; any other value: only the bitmap.
  void setDisplay(float value);
  // The level before clipping (0 to 1; higher counts as 1, below 0 or NaN as 0). Counts
  // towards the next scroll.
  void pushInputLevel(float v) override;
  // The output level of the same slot, held alike.
  void pushOutputLevel(float v) override;
  // The peak of band k (1 to 4), held within 0..1; another k stores nothing.
  void setBandLevel(std::int32_t band, float level);
  // The normalised limit of band k (1 to 4): its clip level 0.8 x value + 0.2.
  void setBandLimit(std::int32_t band, float value);
  // The knee width of the curve table.
  void setSoft(float value);
  // The normalised limit of the curve table: 0.8 x value + 0.2.
  void setLimit(float value);
  void setSpare(float value);
  void scroll();

  // ---- CView ----
  void draw(VSTGUI::CDrawContext* context) override;

  // ---- state, for the editor and tests ----
  float getDisplay() const { return display; }
  float getSpare() const { return spare; }
  float getLimit() const { return limit; }
  float getSoft() const { return soft; }
  float getBandLevel(std::int32_t band) const;
  float getBandLimit(std::int32_t band) const;
  float getNewestInput() const { return newestInput; }
  float getNewestOutput() const { return newestOutput; }
  const Columns& inputColumns() const { return inColumns; }
  const Columns& outputColumns() const { return outColumns; }
  // 98 - the curve's height at inputs i / 98, i = 0 to 98; kept up to date, not drawn.
  const Columns& curveRows() const { return curve; }

  // The x range of band k's meter: with the view at x = 15, 16 to 38, 41 to 63, 66 to 88
  // and 91 to 113.
  VSTGUI::CCoord meterLeft(std::int32_t band) const { return getViewSize().left + 1 + 25 * (band - 1); }
  VSTGUI::CCoord meterRight(std::int32_t band) const { return getViewSize().left + 23 + 25 * (band - 1); }

 private:
  void computeCurve();
  void drawLevels(VSTGUI::CDrawContext* context);
  void drawMeters(VSTGUI::CDrawContext* context);

  float display = 0.0f;
  float spare = 0.0f;
  float limit = 1.0f;
  float bandLimit[kBands] = {1.0f, 1.0f, 1.0f, 1.0f};
  float soft = 1.0f;
  float newestInput = 0.0f;
  float bandLevel[kBands] = {};
  float newestOutput = 0.0f;
  Columns inColumns{};
  Columns outColumns{};
  Columns curve{};
};

// Registers DiagramFourBandView under the view name "DiagramClipView" (display name "Diagram
// Clip View", base view "CControl"): the name the UI description uses.
class DiagramFourBandViewCreator : public VSTGUI::ViewCreatorAdapter {
 public:
  DiagramFourBandViewCreator() { VSTGUI::UIViewFactory::registerViewCreator(*this); }
  VSTGUI::IdStringPtr getViewName() const override { return "DiagramClipView"; }
  VSTGUI::IdStringPtr getBaseViewName() const override { return "CControl"; }
  VSTGUI::UTF8StringPtr getDisplayName() const override { return "Diagram Clip View"; }
  VSTGUI::CView* create(const VSTGUI::UIAttributes& attributes,
                        const VSTGUI::IUIDescription* description) const override;
};
