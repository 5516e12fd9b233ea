// The base of the level displays' views: what the diagram views of the compressor,
// limiter, saturator, clipper and four-band clipper share.
//
// - A 50 ms timer of its own, started at once, notifying the view. On each tick the view
//   first takes every slot waiting in its trace feed, oldest first, pushing the slot's
//   input, output and gain values (pushInputLevel, pushOutputLevel, pushGainLevel); then
//   the timer rule: when the dirty flag is set, the view asks for a redraw and clears it.
// - The dirty flag, set by every change a derived view makes (markDirty).
// - The click cycle: a click with any button anywhere moves clickMode to the next step of
//   the view's cycle, and the scroll divisor takes the new step's value. A clickMode that
//   is no step of the cycle stays, and the divisor takes its value.
// - The scroll counter: countScroll() counts one input push and tells the view to scroll
//   on the push that makes the counter exceed the scroll divisor.
// - No copies (newCopy gives null), mouse-up handled, every message but the timer's
//   unknown (the base is not asked).
//
// Derived views add their fields, pushes, setters, scrolling and drawing. Everything here
// runs on the UI thread: slots of "Process Data" (which hosts may deliver on the audio
// thread) reach the view only through the feed, on the view's own timer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/display/trace_feed.h"
#include "vstgui/vstgui.h"

namespace qx {

class LevelView : public VSTGUI::CControl {
 public:
  static constexpr int kColumns = 100;
  using Columns = std::array<std::int32_t, kColumns>;
  static constexpr VSTGUI::uint32 kTimerMilliseconds = 50;

  // The click cycle's steps, starting from 0: each click moves to the next, the last
  // goes back to the first.
  struct ClickCycle {
    std::array<std::int32_t, 4> steps;
    std::size_t count;
  };
  // Divisors 1, 2, 4, 0 (compressor, limiter and both clippers).
  static constexpr ClickCycle kClickCycle1240{{0, 1, 2, 4}, 4};
  // Divisors 1, 2, 0 (saturator).
  static constexpr ClickCycle kClickCycle120{{0, 1, 2, 0}, 3};

  LevelView(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
            VSTGUI::CBitmap* background, std::int32_t initialScrollDivisor, ClickCycle cycle = kClickCycle1240);
  ~LevelView() noexcept override;

  // ---- hooks a derived view overrides: one slot's values, in this order ----
  virtual void pushInputLevel(float v) = 0;
  virtual void pushOutputLevel(float v) = 0;
  // Views without a gain trace keep this one, which ignores the value.
  virtual void pushGainLevel(float /*v*/) {}

  void setScrollDivisor(std::int32_t d) { scrollDivisor = d; }

  // Takes the slots of "Process Data" from `feed` from now on (null: none). The feed is
  // opened for this view and closed when the view gets another feed or is destroyed.
  void setFeed(TraceFeed* feed);
  TraceFeed* getFeed() const { return feed; }
  // Pushes every slot waiting in the feed (input, output, gain per slot). The timer does
  // this before it looks at the dirty flag.
  void takeFeed();

  // ---- CBaseObject / CView ----
  VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;
  VSTGUI::CBaseObject* newCopy() const override { return nullptr; }
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

  // ---- state, for editors and tests ----
  std::int32_t getClickMode() const { return clickMode; }
  std::int32_t getScrollCounter() const { return scrollCounter; }
  std::int32_t getScrollDivisor() const { return scrollDivisor; }
  std::int32_t isDataDirty() const { return dirty; }
  VSTGUI::CVSTGUITimer* getTimer() const { return timer; }

  // ---- helpers for derived views ----

  // trunc(x) as an integer; values beyond +/-1e6 are held there and NaN gives 0, so that
  // rows and pixel offsets stay defined whatever values reach a view.
  static std::int32_t truncated(double x);
  // Row of a linear value on a 98-pixel scale: 98 - trunc(98 v); 1 is the top row, 0
  // row 98; values outside 0..1 give rows outside the view (held as truncated does).
  static std::int32_t column(float v);
  // Height in pixels of a level on the same scale, rounded: trunc(v x 98 + 0.5), the
  // multiply-add in float, held as truncated does (the clippers' bars and curves).
  static std::int32_t barHeight(float v);
  // Every column takes the value of the next one; the newest (99) keeps its value.
  static void shiftColumns(Columns& columns);
  static void line(VSTGUI::CDrawContext* context, VSTGUI::CCoord x0, VSTGUI::CCoord y0, VSTGUI::CCoord x1,
                   VSTGUI::CCoord y1);

 protected:
  // Counts one input push. True on the push that makes the counter exceed the scroll
  // divisor, which also sets the counter back to 0: the view scrolls then.
  bool countScroll();
  void markDirty() { dirty = 1; }
  // The background bitmap, when the view has one, over the view at offset (0, 0) and
  // alpha 1.0.
  void drawBackgroundBitmap(VSTGUI::CDrawContext* context);

 private:
  ClickCycle cycle;
  std::int32_t clickMode = 0;
  std::int32_t scrollCounter = 0;
  std::int32_t scrollDivisor;
  std::int32_t dirty = 0;
  VSTGUI::CVSTGUITimer* timer = nullptr;
  TraceFeed* feed = nullptr;
};

}  // namespace qx
