// Controls.
#include "vstgui/lib/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace VSTGUI {

namespace {
// A NaN input passes through unchanged because both comparisons are false; callers check for NaN
// themselves.
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Frame k of n for a value 0..1, to the nearest frame.
int32 frameFor(float normalized, int32 n) {
  // Rounds to the nearest frame. With n = 5, the value 0.6 gives floor(2.9) = 2 and 0.65 gives
  // floor(3.1) = 3. The self-comparison catches NaN.
  if (n <= 1) return 0;
  if (!(normalized == normalized)) normalized = 0.f;
  const double k = std::floor(static_cast<double>(clampf(normalized, 0.f, 1.f)) * (n - 1) + 0.5);
  return std::clamp(static_cast<int32>(k), 0, n - 1);
}

int32 stripCount(int32 stated, const CBitmap* bitmap, CCoord frameHeight) {
  // A stated count wins. Otherwise the bitmap height is divided by the frame height and floored,
  // e.g. 640 / 32 = 20. A missing bitmap or a frame height under 1 gives one frame.
  if (stated > 0) return stated;
  if (bitmap && frameHeight >= 1) {
    const double n = std::floor(bitmap->getHeight() / frameHeight);
    return static_cast<int32>(std::clamp(n, 1., 1e6));
  }
  return 1;
}

// Zone k of n along a span: floor(offset * n / length), kept within 0..n-1.
int32 zoneAt(double offset, double length, int32 n) {
  // With offset 35, length 100 and n = 4, floor(1.4) = 1. An offset of 100 gives 4, clamped to 3,
  // and negative offsets give 0.
  if (!(length > 0) || n <= 1) return 0;
  const double k = std::floor(offset * n / length);
  if (!(k == k)) return 0;
  return static_cast<int32>(std::clamp(k, 0., static_cast<double>(n - 1)));
}
}  // namespace

//------------------------------------------------------------------------
CControl::CControl(const CRect& size_, IControlListener* listener_, int32 tag_, CBitmap* background_)
    : CView(size_), listener(listener_), tag(tag_) {
  if (background_) setBackground(background_);
  // Cleared after the background is set, so construction leaves the control not dirty whatever
  // setBackground did.
  dirty = false;
}

CControl::CControl(const CControl& o)
    : CView(o),
      listener(o.listener),
      tag(o.tag),
      value(o.value),
      oldValue(o.oldValue),
      vmin(o.vmin),
      vmax(o.vmax),
      defaultValue(o.defaultValue),
      wheelInc(o.wheelInc),
      editing(0),
      backOffset(o.backOffset) {}

CControl::~CControl() noexcept = default;

void CControl::setValue(float val) {
  if (!(val == val)) return;  // not a number: keep the value
  // The value is clamped only when vmin <= vmax; with an inverted range it is stored as given.
  if (vmin <= vmax) val = clampf(val, vmin, vmax);
  value = val;
}

void CControl::setValueNormalized(float val) {
  if (!(val == val)) return;
  val = clampf(val, 0.f, 1.f);
  // Maps 0..1 onto vmin..vmax: with 20..100, an input of 0.25 gives 40.
  setValue(vmin + val * (vmax - vmin));
}

float CControl::getValueNormalized() const {
  const float range = vmax - vmin;
  // A zero range answers 0. An inverted range still maps: vmin 1, vmax 0 and value 0.25 give 0.75.
  if (range == 0.f) return 0.f;
  return clampf((value - vmin) / range, 0.f, 1.f);
}

void CControl::bounceValue() {
  if (vmin <= vmax) value = clampf(value, vmin, vmax);
}

bool CControl::checkDefaultValue(CButtonState button) {
  // Control-click restores the default value.
  if (button.isLeftButton() && button.getModifierState() == kControl) {
    beginEdit();
    const float old = value;
    setValue(defaultValue);
    if (value != old) invalid();
    valueChanged();
    endEdit();
    return true;
  }
  return false;
}

void CControl::setTag(int32 val) {
  // The listener hears about the change both before and after the new tag is stored.
  if (listener) listener->controlTagWillChange(this);
  tag = val;
  if (listener) listener->controlTagDidChange(this);
}

void CControl::beginEdit() {
  // Edits nest. Only the outermost beginEdit reaches the listener, so a wheel step during a drag
  // adds no second begin.
  if (editing++ == 0 && listener) listener->controlBeginEdit(this);
}

void CControl::endEdit() {
  // An unmatched endEdit is ignored, so the count cannot wrap below zero.
  if (editing == 0) return;  // no edit in progress
  if (--editing == 0 && listener) listener->controlEndEdit(this);
}

void CControl::valueChanged() {
  if (listener) listener->valueChanged(this);
}

bool CControl::isDirty() const { return CView::isDirty(); }
void CControl::setDirty(bool val) { CView::setDirty(val); }

//------------------------------------------------------------------------
CKnobBase::CKnobBase(const CRect& size_, IControlListener* l, int32 t, CBitmap* b) : CControl(size_, l, t, b) {}

CMouseEventResult CKnobBase::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  // A control-click is handled completely by the reset, so no move or up events are requested.
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  // Opens the edit that onMouseUp or onMouseCancel closes. entryValue is kept for a cancel.
  beginEdit();
  firstPoint = where;
  entryValue = getValueNormalized();
  entryButtons = buttons;
  dragging = true;
  return kMouseEventHandled;
}

CMouseEventResult CKnobBase::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!dragging) return kMouseEventNotHandled;
  // Upwards raises the value; Shift drags ten times finer.
  const double range = (buttons.getModifierState() & kShift) ? kDragRange * 10. : kDragRange;
  const float before = value;
  // Movement is relative: each event adds the pixel delta since the previous event, divided by the
  // range. Moving up by the full range raises the normalised value by 1, and with Shift by 10
  // ranges.
  const float v = clampf(static_cast<float>(getValueNormalized() + (firstPoint.y - where.y) / range), 0.f, 1.f);
  firstPoint = where;
  setValueNormalized(v);
  if (value != before) {
    invalid();
    valueChanged();
  }
  return kMouseEventHandled;
}

CMouseEventResult CKnobBase::onMouseUp(CPoint&, const CButtonState&) {
  if (!dragging) return kMouseEventNotHandled;
  dragging = false;
  endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CKnobBase::onMouseCancel() {
  if (!dragging) return kMouseEventNotHandled;
  dragging = false;
  // The value at mouse-down is restored, and the listener is always told.
  setValueNormalized(entryValue);
  invalid();
  valueChanged();
  endEdit();
  return kMouseEventHandled;
}

bool CKnobBase::onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState& buttons) {
  // Each unit of wheel distance moves the value by wheelInc in normalised terms, or by a tenth of
  // that with Shift, inside its own edit.
  const float step = wheelInc * ((buttons.getModifierState() & kShift) ? 0.1f : 1.f);
  const float before = value;
  beginEdit();
  setValueNormalized(getValueNormalized() + distance * step);
  if (value != before) {
    invalid();
    valueChanged();
  }
  endEdit();
  return true;
}

int32 CKnobBase::onKeyDown(VstKeyCode& key) {
  float dir = 0.f;
  switch (key.virt) {
    case VKEY_UP:
    case VKEY_RIGHT:
      dir = 1.f;
      break;
    case VKEY_DOWN:
    case VKEY_LEFT:
      dir = -1.f;
      break;
    default:
      // -1 tells the caller the key was not used, so it can be handled elsewhere. 1 means handled.
      return -1;
  }
  const float step = wheelInc * ((key.modifier & MODIFIER_SHIFT) ? 0.1f : 1.f);
  const float before = value;
  beginEdit();
  setValueNormalized(getValueNormalized() + dir * step);
  if (value != before) {
    invalid();
    valueChanged();
  }
  endEdit();
  return 1;
}

//------------------------------------------------------------------------
CKnob::CKnob(const CRect& size_, IControlListener* l, int32 t, CBitmap* b, CBitmap* /*handle*/, const CPoint& offset)
    : CKnobBase(size_, l, t, b) {
  backOffset = offset;
}

void CKnob::draw(CDrawContext* context) {
  if (background) background->draw(context, size, backOffset);
  // A simple pointer line from the centre.
  const double a = (startAngle + getValueNormalized() * rangeAngle) * M_PI / 180.;
  const CPoint c = size.getCenter();
  // The pointer runs from the centre to half the shorter side, minus inset.
  const double r = std::min(size.getWidth(), size.getHeight()) / 2. - inset;
  context->setFrameColor(colorHandle);
  context->setDrawMode(kAntiAliasing);
  context->drawLine(c, CPoint(c.x + std::cos(a) * r, c.y + std::sin(a) * r));
  // Anti-aliasing is switched on only for the pointer line and turned off again afterwards.
  context->setDrawMode(kAliasing);
  setDirty(false);
}

//------------------------------------------------------------------------
CAnimKnob::CAnimKnob(const CRect& size_, IControlListener* l, int32 t, CBitmap* b, const CPoint& offset)
    : CKnobBase(size_, l, t, b) {
  backOffset = offset;
  // By default one frame is as tall as the control.
  heightOfOneImage = size_.getHeight();
}

CAnimKnob::CAnimKnob(const CRect& size_, IControlListener* l, int32 t, int32 sub, CCoord hOne, CBitmap* b,
                     const CPoint& offset)
    : CKnobBase(size_, l, t, b) {
  backOffset = offset;
  subPixmaps = sub;
  heightOfOneImage = hOne;
}

void CAnimKnob::setBackground(CBitmap* b) { CView::setBackground(b); }

int32 CAnimKnob::getNumSubPixmaps() const {
  // Without a stated frame height, the control height is used to count frames.
  return stripCount(subPixmaps, background, heightOfOneImage > 0 ? heightOfOneImage : size.getHeight());
}

int32 CAnimKnob::getCurrentFrame() const {
  float v = getValueNormalized();
  // The knob inverts the value before choosing a frame, while the switch below inverts the chosen
  // frame index.
  if (inverseBitmap) v = 1.f - v;
  return frameFor(v, getNumSubPixmaps());
}

void CAnimKnob::draw(CDrawContext* context) {
  if (background) {
    const CCoord h = heightOfOneImage > 0 ? heightOfOneImage : size.getHeight();
    // The source is shifted down by whole frames: frame 3 of 32-pixel frames reads from
    // backOffset.y + 96.
    background->draw(context, size, CPoint(backOffset.x, backOffset.y + getCurrentFrame() * h));
  }
  setDirty(false);
}

//------------------------------------------------------------------------
CSwitchBase::CSwitchBase(const CRect& size_, IControlListener* l, int32 t, CBitmap* b, const CPoint& offset)
    : CControl(size_, l, t, b) {
  backOffset = offset;
  heightOfOneImage = size_.getHeight();
}

CSwitchBase::CSwitchBase(const CRect& size_, IControlListener* l, int32 t, int32 sub, CCoord hOne,
                         int32 /*maxPositions*/, CBitmap* b, const CPoint& offset)
    : CControl(size_, l, t, b) {
  backOffset = offset;
  subPixmaps = sub;
  heightOfOneImage = hOne;
}

void CSwitchBase::setBackground(CBitmap* b) { CView::setBackground(b); }

int32 CSwitchBase::getNumSubPixmaps() const {
  return stripCount(subPixmaps, background, heightOfOneImage > 0 ? heightOfOneImage : size.getHeight());
}

int32 CSwitchBase::getCurrentFrame() const {
  const int32 n = getNumSubPixmaps();
  const int32 k = frameFor(getValueNormalized(), n);
  // With 5 frames, frame 1 is drawn as frame 3 when inverseBitmap is set.
  return inverseBitmap ? n - 1 - k : k;
}

void CSwitchBase::draw(CDrawContext* context) {
  if (background) {
    const CCoord h = heightOfOneImage > 0 ? heightOfOneImage : size.getHeight();
    background->draw(context, size, CPoint(backOffset.x, backOffset.y + getCurrentFrame() * h));
  }
  setDirty(false);
}

void CSwitchBase::selectPosition(int32 k) {
  const int32 n = getNumSubPixmaps();
  // k is clamped to the valid positions, and n - 1 is kept at least 0 so that clamp never receives
  // hi < lo.
  k = std::clamp(k, 0, std::max(0, n - 1));
  const float before = value;
  // Position k of n becomes k / (n - 1): with n = 4, position 2 gives 0.667. The listener is told
  // only when the value actually changes.
  setValueNormalized(n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 0.f);
  if (value != before) {
    invalid();
    valueChanged();
  }
}

CMouseEventResult CSwitchBase::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  beginEdit();
  entryValue = value;
  tracking = true;
  // The position under the pointer is selected at once, without waiting for a move.
  selectPosition(positionAt(where));
  return kMouseEventHandled;
}

CMouseEventResult CSwitchBase::onMouseMoved(CPoint& where, const CButtonState&) {
  if (!tracking) return kMouseEventNotHandled;
  selectPosition(positionAt(where));
  return kMouseEventHandled;
}

CMouseEventResult CSwitchBase::onMouseUp(CPoint&, const CButtonState&) {
  if (!tracking) return kMouseEventNotHandled;
  tracking = false;
  endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CSwitchBase::onMouseCancel() {
  if (!tracking) return kMouseEventNotHandled;
  tracking = false;
  if (value != entryValue) {
    // The raw value from mouse-down is put back, and the listener is told only if it differs.
    setValue(entryValue);
    invalid();
    valueChanged();
  }
  endEdit();
  return kMouseEventHandled;
}

bool CSwitchBase::onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState&) {
  // One position per notch.
  if (distance == 0.f) return true;
  const int32 n = getNumSubPixmaps();
  const int32 k = frameFor(getValueNormalized(), n);
  beginEdit();
  selectPosition(k + (distance > 0 ? 1 : -1));
  endEdit();
  return true;
}

int32 CSwitchBase::onKeyDown(VstKeyCode& key) {
  int32 dir = 0;
  switch (key.virt) {
    case VKEY_UP:
    case VKEY_LEFT:
      // For switches, Up and Left step to lower positions, unlike the knob, where Up raises the
      // value.
      dir = -1;
      break;
    case VKEY_DOWN:
    case VKEY_RIGHT:
      dir = 1;
      break;
    default:
      return -1;
  }
  const int32 k = frameFor(getValueNormalized(), getNumSubPixmaps());
  beginEdit();
  selectPosition(k + dir);
  endEdit();
  return 1;
}

int32 CVerticalSwitch::positionAt(const CPoint& where) const {
  // Zones run from the top of the control, so position 0 is the topmost.
  return zoneAt(where.y - size.top, size.getHeight(), getNumSubPixmaps());
}

int32 CHorizontalSwitch::positionAt(const CPoint& where) const {
  return zoneAt(where.x - size.left, size.getWidth(), getNumSubPixmaps());
}

//------------------------------------------------------------------------
CMovieBitmap::CMovieBitmap(const CRect& size_, IControlListener* l, int32 t, CBitmap* b, const CPoint& offset)
    : CControl(size_, l, t, b) {
  backOffset = offset;
  heightOfOneImage = size_.getHeight();
}

CMovieBitmap::CMovieBitmap(const CRect& size_, IControlListener* l, int32 t, int32 sub, CCoord hOne, CBitmap* b,
                           const CPoint& offset)
    : CControl(size_, l, t, b) {
  backOffset = offset;
  subPixmaps = sub;
  heightOfOneImage = hOne;
}

void CMovieBitmap::setBackground(CBitmap* b) { CView::setBackground(b); }

int32 CMovieBitmap::getNumSubPixmaps() const {
  return stripCount(subPixmaps, background, heightOfOneImage > 0 ? heightOfOneImage : size.getHeight());
}

// The frame follows the value directly; there is no inverse option here.
int32 CMovieBitmap::getCurrentFrame() const { return frameFor(getValueNormalized(), getNumSubPixmaps()); }

void CMovieBitmap::draw(CDrawContext* context) {
  if (background) {
    const CCoord h = heightOfOneImage > 0 ? heightOfOneImage : size.getHeight();
    background->draw(context, size, CPoint(backOffset.x, backOffset.y + getCurrentFrame() * h));
  }
  setDirty(false);
}

//------------------------------------------------------------------------
COnOffButton::COnOffButton(const CRect& size_, IControlListener* l, int32 t, CBitmap* b, int32)
    : CControl(size_, l, t, b) {}

void COnOffButton::draw(CDrawContext* context) {
  if (background) {
    // The bitmap holds off above on. The lower half is drawn only when the value reaches vmax and
    // the range is non-empty.
    const CCoord off = value >= vmax && vmax > vmin ? size.getHeight() : 0;
    background->draw(context, size, CPoint(0, off));
  }
  setDirty(false);
}

void COnOffButton::toggle() {
  beginEdit();
  // Anything below vmax switches on, and vmax or above switches off. The listener is told every
  // time.
  setValue(value >= vmax ? vmin : vmax);
  invalid();
  valueChanged();
  endEdit();
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  toggle();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32 COnOffButton::onKeyDown(VstKeyCode& key) {
  // Only Return or Space without modifiers toggles.
  if ((key.virt == VKEY_RETURN || key.virt == VKEY_SPACE) && key.modifier == 0) {
    toggle();
    return 1;
  }
  return -1;
}

bool COnOffButton::sizeToFit() {
  if (!background) return false;
  CRect r = size;
  r.setWidth(background->getWidth());
  // Half the bitmap height, matching the two stacked states that draw selects between.
  r.setHeight(background->getHeight() / 2);
  setViewSize(r);
  return true;
}

//------------------------------------------------------------------------
CParamDisplay::CParamDisplay(const CRect& size_, CBitmap* b, int32 style_)
    : CControl(size_, nullptr, -1, b), style(style_) {
  // setFont retains the font, and the destructor releases it.
  setFont(kNormalFont);
  // The default value is 0.5, so a control-click resets to 0.5.
  defaultValue = 0.5f;
}

CParamDisplay::CParamDisplay(const CParamDisplay& o)
    : CControl(o),
      font(o.font),
      fontColor(o.fontColor),
      backColor(o.backColor),
      frameColor(o.frameColor),
      shadowColor(o.shadowColor),
      horiAlign(o.horiAlign),
      style(o.style),
      precision(o.precision),
      antialias(o.antialias),
      valueToString(o.valueToString) {
  // The copy shares the font pointer, so it takes its own reference to balance its destructor's
  // release.
  if (font) font->remember();
}

CParamDisplay::~CParamDisplay() noexcept {
  if (font) font->forget();
}

void CParamDisplay::setFont(CFontRef f) {
  // The new font is retained before the old one is released, so passing the current font cannot
  // free it.
  if (f == font) return;
  if (f) f->remember();
  if (font) font->forget();
  font = f;
}

void CParamDisplay::drawBack(CDrawContext* context) {
  // A bitmap background replaces the fill, the frame and the transparency check.
  if (background) {
    background->draw(context, size, backOffset);
    return;
  }
  if (transparent || (style & kNoDrawStyle)) return;
  context->setFillColor(backColor);
  context->drawRect(size, kDrawFilled);
  // A frame is drawn only when neither kNoFrame nor a 3D style is set.
  if (!(style & kNoFrame) && !(style & (k3DIn | k3DOut))) {
    context->setLineWidth(1);
    context->setFrameColor(frameColor);
    context->drawRect(size, kDrawStroked);
  }
}

void CParamDisplay::drawPlatformText(CDrawContext* context, UTF8StringPtr text) {
  // Null or empty text draws nothing; a missing font falls back to kNormalFont.
  if (!text || !*text) return;
  context->setFont(font ? font : kNormalFont);
  context->setFontColor(fontColor);
  context->drawString(text, size, horiAlign, antialias);
}

void CParamDisplay::draw(CDrawContext* context) {
  drawBack(context);
  if (!(style & kNoTextStyle)) {
    std::string text;
    // The valueToString callback may supply the text. If it is missing or returns false, the value
    // is printed with precision decimals: precision 2 and value 0.5 give "0.50".
    if (!valueToString || !valueToString(value, text, this)) {
      char buf[64];
      std::snprintf(buf, sizeof(buf), "%.*f", static_cast<int>(precision), static_cast<double>(value));
      text = buf;
    }
    drawPlatformText(context, text.c_str());
  }
  setDirty(false);
}

//------------------------------------------------------------------------
CTextLabel::CTextLabel(const CRect& size_, UTF8StringPtr txt, CBitmap* b, int32 style_)
    : CParamDisplay(size_, b, style_), text(txt) {}

void CTextLabel::setText(const UTF8String& txt) {
  // Setting the same text does not mark the label dirty.
  if (text == txt) return;
  text = txt;
  setDirty(true);
}

void CTextLabel::draw(CDrawContext* context) {
  drawBack(context);
  // The label draws its stored text instead of the control value.
  if (!(style & kNoTextStyle)) drawPlatformText(context, text.data());
  setDirty(false);
}

}  // namespace VSTGUI
