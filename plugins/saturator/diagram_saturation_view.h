// The saturator editor's diagram: either the scrolling input and output levels as bars
// mirrored around the centre line, or the transfer curve of the current Mode and Limit,
// cyan over the inputs from -newest input level to +newest input level and red beyond.
//
// The timer, the dirty flag, the feed of "Process Data" slots and the click cycle (here
// divisors 1, 2, 0, starting from 4) are the level view base's. A new view holds defined
// values before the controller sets any: level display, empty traces, Limit 1.0, Mode 0,
// no input level, and the curve of those settings (the diagonal).
#pragma once

#include <array>
#include <cstdint>

#include "framework/display/level_view.h"
#include "vstgui/uidescription/iviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"

class DiagramSaturationView : public qx::LevelView {
 public:
  DiagramSaturationView(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                        VSTGUI::CBitmap* background);

  // ---- the controller's members ----
  void setDisplay(float value);
  // The level before the gain; at most 1. Counts towards the next scroll.
  void pushInputLevel(float v) override;
  // The output level of the same slot; at most 1.
  void pushOutputLevel(float v) override;
  void setLimit(float L);
  // 1.0 draws sine_saturate, any other value asym_soft_clip.
  void setMode(float value);
  void scroll();

  // Half-height of a bar for a level: trunc(v x 49 + 0.5), held within +/-1e6.
  static std::int32_t halfHeight(float v);

  // ---- CView ----
  void draw(VSTGUI::CDrawContext* context) override;

  // ---- state, for the editor and tests ----
  float getDisplay() const { return display; }
  float getLimit() const { return limit; }
  float getMode() const { return mode; }
  float getNewestInput() const { return newestInput; }
  float getNewestOutput() const { return newestOutput; }
  const Columns& inputColumns() const { return inColumns; }
  const Columns& outputColumns() const { return outColumns; }
  // Curve heights in pixels above the bottom row, for columns 0 to 98.
  const Columns& curveHeights() const { return curve; }

 private:
  void computeCurve();

  float display = 0.0f;
  float limit = 1.0f;
  float mode = 0.0f;
  float newestInput = 0.0f;
  float newestOutput = 1.0f;
  Columns inColumns{};
  Columns outColumns{};
  Columns curve{};
};

// class="DiagramSaturationView" in the UI description; base view "CControl".
class DiagramSaturationViewCreator : public VSTGUI::ViewCreatorAdapter {
 public:
  DiagramSaturationViewCreator() { VSTGUI::UIViewFactory::registerViewCreator(*this); }
  VSTGUI::IdStringPtr getViewName() const override { return "DiagramSaturationView"; }
  VSTGUI::IdStringPtr getBaseViewName() const override { return "CControl"; }
  VSTGUI::UTF8StringPtr getDisplayName() const override { return "Diagram Saturation View"; }
  VSTGUI::CView* create(const VSTGUI::UIAttributes& attributes,
                        const VSTGUI::IUIDescription* description) const override;
};
