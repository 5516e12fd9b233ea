// The level view of the compressor and the limiter: three traces that scroll together,
// the input (which paces the scrolling), the output drawn as bars with an outline, and
// the gain as a line one pixel above its rows. Display 0 draws the traces, 1 the
// plug-in's curve (none unless it draws one); the background bitmap goes over either.
//
// Every input push writes the newest column and counts; on the push that makes the
// counter exceed the divisor the view scrolls, writes the newest input column again and
// scrolls once more. Output and gain pushes only write the newest column. The columns
// start empty: input and output on row 100 (below the view), gain on row 0.
//
// A plug-in's view adds its setters, what it draws over the traces (drawTraces calls
// drawTraceColumns) and its curve, and may change the values it is pushed before they
// reach these (the limiter holds its levels at 1).
#pragma once

#include <cstdint>

#include "framework/display/level_view.h"
#include "vstgui/vstgui.h"

namespace qx {

class ScrollingLevelView : public LevelView {
 public:
  // ---- the controller's members ----
  void pushInputLevel(float v) override;
  void pushOutputLevel(float v) override;
  void pushGainLevel(float v) override;
  void setDisplay(float v);
  // Every column takes the next one's value; the newest keep theirs.
  void scroll();

  // The mode's picture, then the background bitmap.
  void draw(VSTGUI::CDrawContext* context) override;

  // ---- state, for the editor and tests ----
  float getDisplay() const { return display; }
  const Columns& inputColumns() const { return inColumns; }
  const Columns& outputColumns() const { return outColumns; }
  const Columns& gainColumns() const { return gainCols; }

 protected:
  // `barBottom`: the row of the view the output bars rise from. Divisor 4 to start, the
  // click cycle 1, 2, 4, 0.
  ScrollingLevelView(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, VSTGUI::int32 tag,
                     VSTGUI::CBitmap* background, std::int32_t barBottom);

  // Display 0: the columns; a view that draws more over them calls drawTraceColumns first.
  virtual void drawTraces(VSTGUI::CDrawContext* context) { drawTraceColumns(context); }
  // Display 1: nothing here.
  virtual void drawCurve(VSTGUI::CDrawContext* /*context*/) {}

  // The output bars, their outline and the gain line over columns 0 to 98, in the
  // parent's coordinates with the view's top-left corner as the origin of rows and
  // columns.
  void drawTraceColumns(VSTGUI::CDrawContext* context);

 private:
  std::int32_t barBottom;
  float display = 0;
  Columns inColumns{};
  Columns outColumns{};
  Columns gainCols{};
};

}  // namespace qx
