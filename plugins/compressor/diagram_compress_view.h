// The compressor editor's level display: in trace mode the scrolling output level as
// bars with an outline, the gain as a line and the threshold as a red line; in curve
// mode the static transfer curve, cyan up to the current input level and red beyond.
//
// Everything here runs on the UI thread. Trace values reach the view in two ways: the
// controller's setParamNormalized route (301 to 303) calls the push members directly,
// and the slots of "Process Data" messages, which may arrive on the audio thread, wait
// in the controller's TraceFeed until the view's 50 ms timer takes them out and pushes
// them in order. So the column arrays and the dirty flag have one thread only.
#pragma once

#include <array>
#include <cstdint>

#include "plugins/compressor/trace_feed.h"
#include "vstgui/uidescription/iviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"
#include "vstgui/vstgui.h"

namespace qx {

class DiagramCompressView : public VSTGUI::CControl {
 public:
  static constexpr int kColumns = 100;
  static constexpr VSTGUI::uint32 kTimerMilliseconds = 50;

  DiagramCompressView(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                      VSTGUI::CBitmap* background);
  ~DiagramCompressView() noexcept override;

  // Row of a value: 98 - trunc(98 v); 1 is the top row, 0 row 98. Values outside 0..1
  // give rows outside the view (not clamped); beyond a million rows they are held
  // there, and NaN counts as 0.
  static std::int32_t column(float v);

  // ---- the controller's members ----
  void pushInputLevel(float v);
  void pushOutputLevel(float v);
  void pushGainLevel(float v);
  void setDisplay(float v);
  void setGain(float v);
  void setLimit(float v);
  void setRatio(float v);
  void setScrollDivisor(std::int32_t d) { scrollDivisor = d; }
  void scroll();

  // Takes the slots of "Process Data" from `feed` from now on (null: none). The feed
  // is opened for this view, which takes it from any earlier view; the view closes it
  // when it gets another feed or is destroyed.
  void setFeed(TraceFeed* feed);
  TraceFeed* getFeed() const { return feed; }
  // Pushes every slot waiting in the feed (input, output, gain per slot). The timer
  // does this before it looks at the dirty flag.
  void takeFeed();

  // ---- CBaseObject / CView ----
  VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;
  VSTGUI::CBaseObject* newCopy() const override { return nullptr; }
  void draw(VSTGUI::CDrawContext* context) override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

  // ---- state, for the editor and tests ----
  float getDisplay() const { return display; }
  float getGainLevel() const { return gainLevel; }
  float getLimitLevel() const { return limitLevel; }
  float getRatio() const { return ratio; }
  const std::array<std::int32_t, kColumns>& inputColumns() const { return inColumns; }
  const std::array<std::int32_t, kColumns>& outputColumns() const { return outColumns; }
  const std::array<std::int32_t, kColumns>& gainColumns() const { return gainCols; }
  std::int32_t getClickMode() const { return clickMode; }
  std::int32_t getScrollCounter() const { return scrollCounter; }
  std::int32_t getScrollDivisor() const { return scrollDivisor; }
  std::int32_t isDataDirty() const { return dirty; }
  VSTGUI::CVSTGUITimer* getTimer() const { return timer; }

 private:
  void drawTraces(VSTGUI::CDrawContext* context);
  void drawCurve(VSTGUI::CDrawContext* context);

  float display = 0;
  float gainLevel = 0;
  float limitLevel = -6;
  float ratio = 2;
  std::array<std::int32_t, kColumns> inColumns{};
  std::array<std::int32_t, kColumns> outColumns{};
  std::array<std::int32_t, kColumns> gainCols{};
  std::int32_t clickMode = 0;
  std::int32_t scrollCounter = 0;
  std::int32_t scrollDivisor = 4;
  std::int32_t dirty = 0;
  VSTGUI::CVSTGUITimer* timer = nullptr;
  TraceFeed* feed = nullptr;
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

}  // namespace qx
