// Controls: a value with a range and an edit state, reported to a listener.
#pragma once

#include <functional>
#include <string>

#include "vstgui/lib/cview.h"

namespace VSTGUI {

class CControl;

// Listener a control reports to: valueChanged is the only pure hook, and every other hook has an
// empty or zero-returning default, so a listener overrides only the ones it needs.
class IControlListener {
 public:
  virtual ~IControlListener() noexcept = default;
  virtual void valueChanged(CControl* control) = 0;
  // The default ignores the click and returns 0.
  virtual int32 controlModifierClicked(CControl* /*control*/, CButtonState /*button*/) { return 0; }
  virtual void controlBeginEdit(CControl* /*control*/) {}
  virtual void controlEndEdit(CControl* /*control*/) {}
  // The tag hooks come as a before/after pair; both do nothing by default.
  virtual void controlTagWillChange(CControl* /*control*/) {}
  virtual void controlTagDidChange(CControl* /*control*/) {}
};

// A film strip: frames of equal height stacked vertically in one bitmap.
class IMultiBitmapControl {
 public:
  // Mixed into CAnimKnob, CSwitchBase and CMovieBitmap next to their CControl base, so the virtual
  // destructor lets an object be deleted through this interface too.
  virtual ~IMultiBitmapControl() noexcept = default;
  virtual void setHeightOfOneImage(const CCoord& height) { heightOfOneImage = height; }
  virtual CCoord getHeightOfOneImage() const { return heightOfOneImage; }
  // Stores the count as given, with no check against the bitmap; 0 is the initial value.
  virtual void setNumSubPixmaps(int32 n) { subPixmaps = n; }
  // The stated count, or the bitmap's height over the frame height.
  virtual int32 getNumSubPixmaps() const { return subPixmaps; }
  // Does nothing here; a film-strip control may override it to derive the frame height from its
  // bitmap.
  virtual void autoComputeHeightOfOneImage() {}

 protected:
  // Zero until a constructor or setter gives a height.
  CCoord heightOfOneImage{0};
  int32 subPixmaps{0};
};

//------------------------------------------------------------------------
class CControl : public CView {
 public:
  // Tag defaults to -1 and both listener and background may be null.
  CControl(const CRect& size, IControlListener* listener = nullptr, int32 tag = -1, CBitmap* background = nullptr);
  CControl(const CControl& other);
  ~CControl() noexcept override;

  // Value, clamped to [min, max] by setValue.
  virtual void setValue(float val);
  virtual float getValue() const { return value; }
  virtual void setValueNormalized(float val);
  virtual float getValueNormalized() const;
  // setMin and setMax only store the bound: they neither reorder the pair nor re-clamp the current
  // value.
  virtual void setMin(float val) { vmin = val; }
  virtual float getMin() const { return vmin; }
  virtual void setMax(float val) { vmax = val; }
  virtual float getMax() const { return vmax; }
  // Plain difference with no check, e.g. min -12 and max 12 give 24; equal bounds give 0.
  float getRange() const { return vmax - vmin; }
  // Starts at 1 while value starts at 0, so the two differ before the first change.
  virtual void setOldValue(float val) { oldValue = val; }
  virtual float getOldValue() const { return oldValue; }
  virtual void setDefaultValue(float val) { defaultValue = val; }
  virtual float getDefaultValue() const { return defaultValue; }
  // Step per wheel unit, 0.1 by default, a tenth of the default 0..1 range.
  virtual void setWheelInc(float val) { wheelInc = val; }
  virtual float getWheelInc() const { return wheelInc; }
  virtual void bounceValue();
  virtual bool checkDefaultValue(CButtonState button);

  // Not inline, unlike the other setters.
  virtual void setTag(int32 val);
  virtual int32 getTag() const { return tag; }

  // Edit state: an edit is in progress between beginEdit and endEdit (nesting counts).
  virtual void beginEdit();
  virtual void endEdit();
  bool isEditing() const { return editing > 0; }

  // Tells the listener that the value changed.
  virtual void valueChanged();

  // Only replaces the pointer; with null the control has no listener to tell.
  virtual void setListener(IControlListener* l) { listener = l; }
  IControlListener* getListener() const { return listener; }

  void setBackOffset(const CPoint& offset) { backOffset = offset; }
  const CPoint& getBackOffset() const { return backOffset; }

  bool isDirty() const override;
  void setDirty(bool val = true) override;

 protected:
  // Raw pointer to the listener, null when none is set.
  IControlListener* listener;
  // Copied from the constructor argument, -1 by default.
  int32 tag;
  float value{0.f};
  float oldValue{1.f};
  float vmin{0.f};
  float vmax{1.f};
  float defaultValue{0.5f};
  float wheelInc{0.1f};
  // Counter of begin/end pairs; isEditing tests it for being above zero.
  int32 editing{0};
  // Stored through setBackOffset and returned as given.
  CPoint backOffset;
};

//------------------------------------------------------------------------
// Knob base: vertical drag changes the value, the wheel and the arrow keys step it.
class CKnobBase : public CControl {
 public:
  // Unlike CControl, the listener, tag and background have no defaults here.
  CKnobBase(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background);
  CKnobBase(const CKnobBase&) = default;

  // The mouse handlers share firstPoint, entryValue, entryButtons and dragging, declared below.
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  int32 onKeyDown(VstKeyCode& keyCode) override;

  // With the defaults, an arc that starts at 135 and spans 270 ends at 405.
  void setStartAngle(float val) { startAngle = val; }
  float getStartAngle() const { return startAngle; }
  void setRangeAngle(float val) { rangeAngle = val; }
  float getRangeAngle() const { return rangeAngle; }
  // Stored only; 1.5 by default.
  void setZoomFactor(float val) { zoomFactor = val; }
  float getZoomFactor() const { return zoomFactor; }
  // Stored only; 3 by default.
  void setInsetValue(CCoord val) { inset = val; }
  CCoord getInsetValue() const { return inset; }
  void setDrawStyle(int32 style) { drawStyle = style; }
  int32 getDrawStyle() const { return drawStyle; }

  // Pixels of vertical drag for the whole range.
  static constexpr CCoord kDragRange = 200.;

 protected:
  float startAngle{135.f};
  float rangeAngle{270.f};
  float zoomFactor{1.5f};
  CCoord inset{3};
  int32 drawStyle{0};
  // Where the current mouse press started, kept for measuring the drag; at kDragRange 200, a 50
  // pixel drag covers a quarter of the range.
  CPoint firstPoint;
  // Value when the press began.
  float entryValue{0.f};
  CButtonState entryButtons;
  // True while a mouse drag is in progress.
  bool dragging{false};
};

// Knob drawn with a handle bitmap and colorHandle; the default copy constructor copies every
// field, raw pointers included.
class CKnob : public CKnobBase {
 public:
  CKnob(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background, CBitmap* handle,
        const CPoint& offset = CPoint(0, 0));
  CKnob(const CKnob&) = default;
  void draw(CDrawContext* context) override;
  // Copies through the copy constructor, so the copy keeps the CKnob type.
  CBaseObject* newCopy() const override { return new CKnob(*this); }
  void setColorHandle(const CColor& c) { colorHandle = c; }

 private:
  CColor colorHandle{kWhiteCColor};
};

// A knob drawn as one frame of a film strip.
class CAnimKnob : public CKnobBase, public IMultiBitmapControl {
 public:
  // The short form takes only a background; the long form states the frame count and frame height
  // itself.
  CAnimKnob(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
            const CPoint& offset = CPoint(0, 0));
  CAnimKnob(const CRect& size, IControlListener* listener, int32 tag, int32 subPixmaps, CCoord heightOfOneImage,
            CBitmap* background, const CPoint& offset = CPoint(0, 0));
  CAnimKnob(const CAnimKnob&) = default;

  void draw(CDrawContext* context) override;
  void setInverseBitmap(bool val) { inverseBitmap = val; }
  bool getInverseBitmap() const { return inverseBitmap; }
  int32 getNumSubPixmaps() const override;
  void setBackground(CBitmap* b) override;
  // The frame shown for the current value: round(v * (n - 1)).
  int32 getCurrentFrame() const;
  CBaseObject* newCopy() const override { return new CAnimKnob(*this); }

 private:
  // Off by default; the flag is stored and returned as given.
  bool inverseBitmap{false};
};

//------------------------------------------------------------------------
// A switch of n positions. Value k / (n - 1) shows frame k (frames stacked vertically).
class CSwitchBase : public CControl, public IMultiBitmapControl {
 public:
  // The long form takes a position count separate from the frame count, so the two need not match.
  CSwitchBase(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
              const CPoint& offset = CPoint(0, 0));
  CSwitchBase(const CRect& size, IControlListener* listener, int32 tag, int32 subPixmaps, CCoord heightOfOneImage,
              int32 iMaxPositions, CBitmap* background, const CPoint& offset = CPoint(0, 0));
  CSwitchBase(const CSwitchBase&) = default;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  int32 onKeyDown(VstKeyCode& keyCode) override;
  int32 getNumSubPixmaps() const override;
  void setBackground(CBitmap* b) override;
  void setInverseBitmap(bool val) { inverseBitmap = val; }
  bool getInverseBitmap() const { return inverseBitmap; }
  int32 getCurrentFrame() const;

 protected:
  // Position (0..n-1) under the point, along the switch's axis.
  virtual int32 positionAt(const CPoint& where) const = 0;
  // Shared by the mouse, wheel and key handlers to move to position k.
  void selectPosition(int32 k);
  bool inverseBitmap{false};
  // Value when tracking began.
  float entryValue{0.f};
  // True while a mouse press is being followed.
  bool tracking{false};
};

// Differs from CSwitchBase only in positionAt and newCopy; the using declaration gives it every
// base constructor.
class CVerticalSwitch : public CSwitchBase {
 public:
  using CSwitchBase::CSwitchBase;
  // Returns a heap copy of the same dynamic type; each subclass overrides newCopy for that reason.
  CBaseObject* newCopy() const override { return new CVerticalSwitch(*this); }

 protected:
  int32 positionAt(const CPoint& where) const override;
};

// Same as CVerticalSwitch except that positionAt measures along the other axis.
class CHorizontalSwitch : public CSwitchBase {
 public:
  using CSwitchBase::CSwitchBase;
  CBaseObject* newCopy() const override { return new CHorizontalSwitch(*this); }

 protected:
  int32 positionAt(const CPoint& where) const override;
};

//------------------------------------------------------------------------
// Display only: the frame follows the value, round(v * (n - 1)); values above the maximum
// show the last frame.
class CMovieBitmap : public CControl, public IMultiBitmapControl {
 public:
  CMovieBitmap(const CRect& size, IControlListener* listener, int32 tag, CBitmap* background,
               const CPoint& offset = CPoint(0, 0));
  CMovieBitmap(const CRect& size, IControlListener* listener, int32 tag, int32 subPixmaps, CCoord heightOfOneImage,
               CBitmap* background, const CPoint& offset = CPoint(0, 0));
  CMovieBitmap(const CMovieBitmap&) = default;
  void draw(CDrawContext* context) override;
  int32 getNumSubPixmaps() const override;
  void setBackground(CBitmap* b) override;
  int32 getCurrentFrame() const;
  CBaseObject* newCopy() const override { return new CMovieBitmap(*this); }
};

// Two frames (off above, on below); a left click toggles between min and max.
class COnOffButton : public CControl {
 public:
  COnOffButton(const CRect& size, IControlListener* listener = nullptr, int32 tag = -1, CBitmap* background = nullptr,
               int32 style = 0);
  COnOffButton(const COnOffButton&) = default;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  int32 onKeyDown(VstKeyCode& keyCode) override;
  // Overrides CView::sizeToFit, which only returns false.
  bool sizeToFit() override;
  CBaseObject* newCopy() const override { return new COnOffButton(*this); }

 private:
  // Switches the value between min and max.
  void toggle();
};

//------------------------------------------------------------------------
// Shows the value as text (or a given text, in CTextLabel).
class CParamDisplay : public CControl {
 public:
  using ValueToStringFunction = std::function<bool(float value, std::string& result, CParamDisplay* display)>;

  // Takes no listener or tag, unlike most controls.
  CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32 style = 0);
  CParamDisplay(const CParamDisplay& other);
  ~CParamDisplay() noexcept override;

  // The one setter here that is not inline.
  void setFont(CFontRef font);
  CFontRef getFont() const { return font; }
  void setFontColor(const CColor& c) { fontColor = c; }
  CColor getFontColor() const { return fontColor; }
  void setBackColor(const CColor& c) { backColor = c; }
  CColor getBackColor() const { return backColor; }
  void setFrameColor(const CColor& c) { frameColor = c; }
  CColor getFrameColor() const { return frameColor; }
  void setShadowColor(const CColor& c) { shadowColor = c; }
  void setHoriAlign(CHoriTxtAlign a) { horiAlign = a; }
  CHoriTxtAlign getHoriAlign() const { return horiAlign; }
  void setAntialias(bool a) { antialias = a; }
  bool getAntialias() const { return antialias; }
  void setStyle(int32 s) { style = s; }
  int32 getStyle() const { return style; }
  // Stored as given; 2 by default.
  void setPrecision(uint8 p) { precision = p; }
  // Moves the function in; an empty function can be stored.
  void setValueToStringFunction(ValueToStringFunction f) { valueToString = std::move(f); }

  void draw(CDrawContext* context) override;
  CBaseObject* newCopy() const override { return new CParamDisplay(*this); }

  // Style bits.
  enum {
    // Flags combine with OR, e.g. k3DIn | kNoFrame = 1 | 32 = 33.
    k3DIn = 1 << 0,
    k3DOut = 1 << 1,
    kNoTextStyle = 1 << 2,
    kNoDrawStyle = 1 << 3,
    kRoundRectStyle = 1 << 4,
    kNoFrame = 1 << 5
  };

 protected:
  void drawBack(CDrawContext* context);
  virtual void drawPlatformText(CDrawContext* context, UTF8StringPtr text);

  // Null until setFont is called.
  CFontRef font{nullptr};
  CColor fontColor{kWhiteCColor};
  CColor backColor{kBlackCColor};
  CColor frameColor{kBlackCColor};
  CColor shadowColor{kRedCColor};
  CHoriTxtAlign horiAlign{kCenterText};
  // Has no default initializer, unlike the other fields; the constructor's style argument, 0 by
  // default, is there to set it.
  int32 style;
  uint8 precision{2};
  bool antialias{true};
  ValueToStringFunction valueToString;
};

// Shows a stored string through the CParamDisplay machinery instead of the value.
class CTextLabel : public CParamDisplay {
 public:
  CTextLabel(const CRect& size, UTF8StringPtr txt = nullptr, CBitmap* background = nullptr, int32 style = 0);
  CTextLabel(const CTextLabel&) = default;

  // Virtual, so a subclass can react when the text changes.
  virtual void setText(const UTF8String& txt);
  const UTF8String& getText() const { return text; }
  void draw(CDrawContext* context) override;
  CBaseObject* newCopy() const override { return new CTextLabel(*this); }

 private:
  // Empty when the constructor receives null text.
  UTF8String text;
};

}  // namespace VSTGUI
