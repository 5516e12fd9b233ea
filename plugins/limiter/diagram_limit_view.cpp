#include "plugins/limiter/diagram_limit_view.h"

using namespace VSTGUI;

namespace {

// Levels above full scale are drawn at the top row.
float held_at_one(float v) { return v > 1.0f ? 1.0f : v; }

}  // namespace

// The bars start one row above the view's bottom.
DiagramLimitView::DiagramLimitView(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background)
    : ScrollingLevelView(size, listener, tag, background, 99) {}

void DiagramLimitView::pushInputLevel(float v) { ScrollingLevelView::pushInputLevel(held_at_one(v)); }

void DiagramLimitView::pushOutputLevel(float v) { ScrollingLevelView::pushOutputLevel(held_at_one(v)); }

void DiagramLimitView::setLimit(float v) {
  limit = v;
  markDirty();
}

CView* DiagramLimitViewCreator::create(const UIAttributes& /*attributes*/,
                                       const IUIDescription* /*description*/) const {
  return new DiagramLimitView(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
}
