// The limiter editor's level display: the scrolling output level as bars with an
// outline and the gain as a line, on a linear scale (the slots arrive unconverted, so a
// level of 0.5 sits at mid-height and 1.0 on the top row). No threshold line, no curve.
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

class DiagramLimitView : public qx::ScrollingLevelView {
 public:
  DiagramLimitView(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                   VSTGUI::CBitmap* background);

  // ---- the controller's members ----
  // Input and output levels above 1 are drawn at 1; gains are not held (above 1 their
  // rows lie above the view). Display 0 draws the traces; any other value only the bitmap.
  void pushInputLevel(float v) override;
  void pushOutputLevel(float v) override;
  // Kept; nothing draws it.
  void setLimit(float v);

  // ---- state, for the editor and tests ----
  float getLimit() const { return limit; }

 private:
  float limit = 0;
};

// class="DiagramLimitView" in the UI description; base view "CControl".
class DiagramLimitViewCreator : public VSTGUI::ViewCreatorAdapter {
 public:
  DiagramLimitViewCreator() { VSTGUI::UIViewFactory::registerViewCreator(*this); }
  VSTGUI::IdStringPtr getViewName() const override { return "DiagramLimitView"; }
  VSTGUI::IdStringPtr getBaseViewName() const override { return "CControl"; }
  VSTGUI::UTF8StringPtr getDisplayName() const override { return "Diagram Limit View"; }
  VSTGUI::CView* create(const VSTGUI::UIAttributes& attributes,
                        const VSTGUI::IUIDescription* description) const override;
};
