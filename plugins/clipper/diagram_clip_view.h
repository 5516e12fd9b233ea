// The clipper editor's diagram: either the scrolling input and output levels as bars
// rising from the bottom with their outlines and a red line at the clip limit, or the
// knee_clip curve of the current Limit and Soft for inputs from 0 to 1, cyan up to the
// newest input level and red beyond.
//
// The timer, the dirty flag, the feed of "Process Data" slots and the click cycle
// (divisors 1, 2, 4, 0, starting from 2) are the level view base's. A new view holds
// defined values before the controller sets any: level display, empty traces, Limit and
// Soft 1.0, no input level, and the curve of those settings.
#pragma once

#include <array>
#include <cstdint>

#include "framework/display/level_view.h"
#include "vstgui/uidescription/iviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"

class DiagramClipView : public qx::LevelView {
 public:
  DiagramClipView(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                  VSTGUI::CBitmap* background);

  // ---- the controller's members ----
  // Takes effect at once (a redraw is asked for without waiting for the timer).
  void setDisplay(float value);
  // The level before the gain; at most 1. Counts towards the next scroll.
  void pushInputLevel(float v) override;
  // The output level of the same slot; at most 1.
  void pushOutputLevel(float v) override;
  // The normalised Limit: the curve's ceiling is 0.8 x value + 0.2.
  void setLimit(float value);
  // The normalised Soft: the knee width.
  void setSoft(float value);
  void setSpare(float value);
  void scroll();

  // ---- CView ----
  void draw(VSTGUI::CDrawContext* context) override;

  // ---- state, for the editor and tests ----
  float getDisplay() const { return display; }
  float getSpare() const { return spare; }
  float getLimit() const { return limit; }
  float getSoft() const { return soft; }
  float getNewestInput() const { return newestInput; }
  float getNewestOutput() const { return newestOutput; }
  const Columns& inputColumns() const { return inColumns; }
  const Columns& outputColumns() const { return outColumns; }
  // Curve positions in pixels below the top row, for columns 0 to 98.
  const Columns& curveRows() const { return curve; }

 private:
  void computeCurve();

  float display = 0.0f;
  float spare = 0.0f;
  float limit = 1.0f;
  float soft = 1.0f;
  float newestInput = 0.0f;
  float newestOutput = 0.0f;
  Columns inColumns{};
  Columns outColumns{};
  Columns curve{};
};

// class="DiagramClipView" in the UI description; base view "CControl".
class DiagramClipViewCreator : public VSTGUI::ViewCreatorAdapter {
 public:
  DiagramClipViewCreator() { VSTGUI::UIViewFactory::registerViewCreator(*this); }
  VSTGUI::IdStringPtr getViewName() const override { return "DiagramClipView"; }
  VSTGUI::IdStringPtr getBaseViewName() const override { return "CControl"; }
  VSTGUI::UTF8StringPtr getDisplayName() const override { return "Diagram Clip View"; }
  VSTGUI::CView* create(const VSTGUI::UIAttributes& attributes,
                        const VSTGUI::IUIDescription* description) const override;
};
