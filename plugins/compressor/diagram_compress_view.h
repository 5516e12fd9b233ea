// The compressor editor's level display: in trace mode the scrolling output level as
// bars with an outline, the gain as a line and the threshold as a red line; in curve
// mode the static transfer curve, cyan up to the current input level and red beyond.
//
// Timer, dirty flag, click cycle (divisors 1, 2, 4, 0), scroll counter and the trace
// feed are the level view base's. Everything here runs on the UI thread: trace values
// come from the controller's setParamNormalized route (301 to 303) or from the feed,
// which the base's timer drains.
#pragma once

#include <cstdint>

#include "framework/display/level_view.h"
#include "vstgui/uidescription/iviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"
#include "vstgui/vstgui.h"

class DiagramCompressView : public qx::LevelView {
 public:
  DiagramCompressView(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                      VSTGUI::CBitmap* background);

  // ---- the controller's members ----
  void pushInputLevel(float v) override;
  void pushOutputLevel(float v) override;
  void pushGainLevel(float v) override;
  void setDisplay(float v);
  void setGain(float v);
  void setLimit(float v);
  void setRatio(float v);
  void scroll();

  void draw(VSTGUI::CDrawContext* context) override;

  // ---- state, for the editor and tests ----
  float getDisplay() const { return display; }
  float getGainLevel() const { return gainLevel; }
  float getLimitLevel() const { return limitLevel; }
  float getRatio() const { return ratio; }
  const Columns& inputColumns() const { return inColumns; }
  const Columns& outputColumns() const { return outColumns; }
  const Columns& gainColumns() const { return gainCols; }

 private:
  void drawTraces(VSTGUI::CDrawContext* context);
  void drawCurve(VSTGUI::CDrawContext* context);

  float display = 0;
  float gainLevel = 0;
  float limitLevel = -6;
  float ratio = 2;
  Columns inColumns{};
  Columns outColumns{};
  Columns gainCols{};
};

// class="DiagramCompressView" in the UI description; base view "CControl".
class DiagramCompressViewCreator : public VSTGUI::ViewCreatorAdapter {
 public:
  DiagramCompressViewCreator() { VSTGUI::UIViewFactory::registerViewCreator(*this); }
  VSTGUI::IdStringPtr getViewName() const override { return "DiagramCompressView"; }
  VSTGUI::IdStringPtr getBaseViewName() const override { return "CControl"; }
  VSTGUI::UTF8StringPtr getDisplayName() const override { return "Diagram Compress View"; }
  VSTGUI::CView* create(const VSTGUI::UIAttributes& attributes,
                        const VSTGUI::IUIDescription* description) const override;
};
