// The compressor editor's level display: in trace mode the scrolling output level as
// bars with an outline, the gain as a line and the threshold as a red line; in curve
// mode the static transfer curve, cyan up to the current input level and red beyond.
//
// The traces, their scrolling and the display mode are the scrolling level view's;
// timer, dirty flag, click cycle (divisors 1, 2, 4, 0), scroll counter and the trace
// feed the level view base's. Everything here runs on the UI thread: trace values come
// from the controller's setParamNormalized route (301 to 303) or from the feed, which
// the base's timer drains.
#pragma once

#include "framework/display/scrolling_level_view.h"
#include "vstgui/uidescription/iviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"
#include "vstgui/vstgui.h"

class DiagramCompressView : public qx::ScrollingLevelView {
 public:
  DiagramCompressView(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                      VSTGUI::CBitmap* background);

  // ---- the controller's members ----
  void setGain(float v);
  // Asks for a redraw at once rather than on the timer.
  void setLimit(float v);
  void setRatio(float v);

  // ---- state, for the editor and tests ----
  float getGainLevel() const { return gainLevel; }
  float getLimitLevel() const { return limitLevel; }
  float getRatio() const { return ratio; }

 private:
  // The columns with the threshold line over them.
  void drawTraces(VSTGUI::CDrawContext* context) override;
  void drawCurve(VSTGUI::CDrawContext* context) override;

  float gainLevel = 0;
  float limitLevel = -6;
  float ratio = 2;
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
