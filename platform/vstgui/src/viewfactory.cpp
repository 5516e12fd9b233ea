// The module's view-creator registry and the creators of the stock classes.
#include <map>
#include <sstream>

#include "vstgui/lib/controls.h"
#include "vstgui/uidescription/uiviewfactory.h"

namespace VSTGUI {

namespace {

using Registry = std::map<std::string, const IViewCreator*>;

void addBuiltins(Registry& r);

// Built on first use, so creators may register from any static constructor of the module;
// a creator that registers in its constructor is destroyed before the registry. The registry
// goes with the module when it is unloaded.
Registry& registry() {
  // Filled by the lambda on first call, so the stock creators are always in the map before any
  // external registration, and a later registration under the same name replaces them.
  static Registry r = [] {
    Registry reg;
    addBuiltins(reg);
    return reg;
  }();
  return r;
}

template <class T>
T* as(CView* v) {
  return dynamic_cast<T*>(v);
}

// With a description the value is looked up only as a named colour there and is never parsed as a
// literal; without one it is parsed by CColor::fromString. Returns false when the attribute is
// absent or the lookup or parse fails, leaving c unusable.
bool getColor(const UIAttributes& a, const char* name, const IUIDescription* d, CColor& c) {
  auto* s = a.getAttributeValue(name);
  if (!s) return false;
  if (d) return d->getColor(s->c_str(), c);
  return c.fromString(*s);
}

// A bitmap is only ever found through the description; an empty name, an absent attribute or a
// null description yields nullptr, which callers treat as "leave the current bitmap".
CBitmap* getBitmap(const UIAttributes& a, const char* name, const IUIDescription* d) {
  auto* s = a.getAttributeValue(name);
  if (!s || !d || s->empty()) return nullptr;
  return d->getBitmap(s->c_str());
}

//------------------------------------------------------------------------
class CViewCreator : public ViewCreatorAdapter {
 public:
  IdStringPtr getViewName() const override { return "CView"; }
  IdStringPtr getBaseViewName() const override { return ""; }
  CView* create(const UIAttributes&, const IUIDescription*) const override { return new CView(CRect(0, 0, 0, 0)); }
  bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override {
    CRect r = view->getViewSize();
    CPoint p;
    // origin moves the rect and keeps its size; size then resizes it from that origin, so the two
    // attributes combine in either order of appearance in the description.
    if (a.getPointAttribute("origin", p)) r.moveTo(p);
    if (a.getPointAttribute("size", p)) r.setSize(p);
    // The view is resized without invalidation, and the mouseable area is set to the same rect, in
    // the parent's coordinates.
    view->setViewSize(r, false);
    view->setMouseableArea(r);
    bool b;
    if (a.getBooleanAttribute("transparent", b)) view->setTransparency(b);
    if (a.getBooleanAttribute("mouse-enabled", b)) view->setMouseEnabled(b);
    if (a.getBooleanAttribute("wants-focus", b)) view->setWantsFocus(b);
    if (a.getBooleanAttribute("visible", b)) view->setVisible(b);
    double d2;
    if (a.getDoubleAttribute("opacity", d2)) view->setAlphaValue(static_cast<float>(d2));
    if (auto* bmp = getBitmap(a, "bitmap", d)) view->setBackground(bmp);
    if (auto* bmp = getBitmap(a, "disabled-bitmap", d)) view->setDisabledBackground(bmp);
    // The value is split on whitespace and matching words are ORed; unknown words are ignored. The
    // result replaces the view's flags rather than adding to them, so "left top" gives
    // kAutosizeLeft | kAutosizeTop and an empty or all-unknown value clears every flag.
    if (auto* s = a.getAttributeValue("autosize")) {
      int32 flags = 0;
      std::istringstream in(*s);
      std::string word;
      while (in >> word) {
        if (word == "left")
          flags |= kAutosizeLeft;
        else if (word == "top")
          flags |= kAutosizeTop;
        else if (word == "right")
          flags |= kAutosizeRight;
        else if (word == "bottom")
          flags |= kAutosizeBottom;
        else if (word == "row")
          flags |= kAutosizeRow;
        else if (word == "column")
          flags |= kAutosizeColumn;
      }
      view->setAutosizeFlags(flags);
    }
    return true;
  }
};

class CViewContainerCreator : public ViewCreatorAdapter {
 public:
  IdStringPtr getViewName() const override { return "CViewContainer"; }
  IdStringPtr getBaseViewName() const override { return "CView"; }
  CView* create(const UIAttributes&, const IUIDescription*) const override {
    return new CViewContainer(CRect(0, 0, 0, 0));
  }
  bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override {
    auto* c = as<CViewContainer>(view);
    if (!c) return false;
    CColor color;
    if (getColor(a, "background-color", d, color)) c->setBackgroundColor(color);
    CPoint p;
    if (a.getPointAttribute("background-offset", p)) c->setBackgroundOffset(p);
    return true;
  }
};

class CControlCreator : public ViewCreatorAdapter {
 public:
  IdStringPtr getViewName() const override { return "CControl"; }
  IdStringPtr getBaseViewName() const override { return "CView"; }
  CView* create(const UIAttributes&, const IUIDescription*) const override {
    return new CControl(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
  }
  bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override {
    auto* c = as<CControl>(view);
    if (!c) return false;
    if (auto* s = a.getAttributeValue("control-tag")) {
      // Only declared names bind; anything else leaves the control without a tag.
      const int32 tag = d ? d->getTagForName(s->c_str()) : -1;
      c->setTag(tag);
    }
    double v;
    if (a.getDoubleAttribute("min-value", v)) c->setMin(static_cast<float>(v));
    if (a.getDoubleAttribute("max-value", v)) c->setMax(static_cast<float>(v));
    if (a.getDoubleAttribute("default-value", v)) c->setDefaultValue(static_cast<float>(v));
    if (a.getDoubleAttribute("wheel-inc-value", v)) c->setWheelInc(static_cast<float>(v));
    CPoint p;
    if (a.getPointAttribute("background-offset", p)) c->setBackOffset(p);
    // Runs after all range attributes, so it works with the final min and max even when a control
    // tag was not given.
    c->bounceValue();
    return true;
  }
};

// Used by creators whose views may draw frames from one tall bitmap; a view without the
// multi-bitmap interface is skipped silently. Zero or negative height and sub-pixmap counts are
// ignored, so an attribute of 0 keeps the previous value.
void applyMultiBitmap(CView* view, const UIAttributes& a) {
  auto* m = dynamic_cast<IMultiBitmapControl*>(view);
  if (!m) return;
  double h;
  if (a.getDoubleAttribute("height-of-one-image", h) && h > 0) m->setHeightOfOneImage(h);
  int32 n;
  if (a.getIntegerAttribute("sub-pixmaps", n) && n > 0) m->setNumSubPixmaps(n);
}

class CKnobCreator : public ViewCreatorAdapter {
 public:
  IdStringPtr getViewName() const override { return "CKnob"; }
  // The apply step only needs the knob base type, so any view derived from it passes the cast even
  // if it was not created as a CKnob; views of any other type get nothing applied and the call
  // returns false.
  IdStringPtr getBaseViewName() const override { return "CControl"; }
  CView* create(const UIAttributes&, const IUIDescription*) const override {
    return new CKnob(CRect(0, 0, 0, 0), nullptr, -1, nullptr, nullptr);
  }
  bool apply(CView* view, const UIAttributes& a, const IUIDescription*) const override {
    auto* k = as<CKnobBase>(view);
    if (!k) return false;
    double v;
    if (a.getDoubleAttribute("angle-start", v)) k->setStartAngle(static_cast<float>(v));
    if (a.getDoubleAttribute("angle-range", v)) k->setRangeAngle(static_cast<float>(v));
    if (a.getDoubleAttribute("value-inset", v)) k->setInsetValue(v);
    if (a.getDoubleAttribute("zoom-factor", v)) k->setZoomFactor(static_cast<float>(v));
    return true;
  }
};

class CAnimKnobCreator : public ViewCreatorAdapter {
 public:
  IdStringPtr getViewName() const override { return "CAnimKnob"; }
  IdStringPtr getBaseViewName() const override { return "CKnob"; }
  CView* create(const UIAttributes&, const IUIDescription*) const override {
    return new CAnimKnob(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
  }
  bool apply(CView* view, const UIAttributes& a, const IUIDescription*) const override {
    auto* k = as<CAnimKnob>(view);
    if (!k) return false;
    applyMultiBitmap(view, a);
    bool b;
    if (a.getBooleanAttribute("inverse-bitmap", b)) k->setInverseBitmap(b);
    return true;
  }
};

// One template serves both switch orientations: create builds the given type, while apply casts
// only to the shared switch base, so the same attribute handling covers each.
template <class Switch>
class SwitchCreator : public ViewCreatorAdapter {
 public:
  explicit SwitchCreator(const char* name) : name(name) {}
  // The stored name is the registry key and is returned as is, so the pointer given to the
  // constructor must stay valid as long as this creator is registered; addBuiltins passes string
  // literals.
  IdStringPtr getViewName() const override { return name; }
  IdStringPtr getBaseViewName() const override { return "CControl"; }
  CView* create(const UIAttributes&, const IUIDescription*) const override {
    return new Switch(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
  }
  bool apply(CView* view, const UIAttributes& a, const IUIDescription*) const override {
    auto* s = as<CSwitchBase>(view);
    if (!s) return false;
    applyMultiBitmap(view, a);
    bool b;
    if (a.getBooleanAttribute("inverse-bitmap", b)) s->setInverseBitmap(b);
    return true;
  }

 private:
  const char* name;
};

class CMovieBitmapCreator : public ViewCreatorAdapter {
 public:
  IdStringPtr getViewName() const override { return "CMovieBitmap"; }
  IdStringPtr getBaseViewName() const override { return "CControl"; }
  CView* create(const UIAttributes&, const IUIDescription*) const override {
    return new CMovieBitmap(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
  }
  bool apply(CView* view, const UIAttributes& a, const IUIDescription*) const override {
    if (!as<CMovieBitmap>(view)) return false;
    applyMultiBitmap(view, a);
    return true;
  }
};

class COnOffButtonCreator : public ViewCreatorAdapter {
 public:
  IdStringPtr getViewName() const override { return "COnOffButton"; }
  IdStringPtr getBaseViewName() const override { return "CControl"; }
  CView* create(const UIAttributes&, const IUIDescription*) const override {
    return new COnOffButton(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
  }
};

class CParamDisplayCreator : public ViewCreatorAdapter {
 public:
  IdStringPtr getViewName() const override { return "CParamDisplay"; }
  IdStringPtr getBaseViewName() const override { return "CControl"; }
  CView* create(const UIAttributes&, const IUIDescription*) const override {
    return new CParamDisplay(CRect(0, 0, 0, 0));
  }
  bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override {
    auto* p = as<CParamDisplay>(view);
    if (!p) return false;
    // A font is set only when a description is present and knows the name; an unknown name leaves
    // the current font.
    if (auto* s = a.getAttributeValue("font"); s && d)
      if (auto* f = d->getFont(s->c_str())) p->setFont(f);
    CColor c;
    if (getColor(a, "font-color", d, c)) p->setFontColor(c);
    if (getColor(a, "back-color", d, c)) p->setBackColor(c);
    if (getColor(a, "frame-color", d, c)) p->setFrameColor(c);
    if (getColor(a, "shadow-color", d, c)) p->setShadowColor(c);
    // Only the exact words left, right and center are recognised; any other value leaves the
    // alignment unchanged.
    if (auto* s = a.getAttributeValue("text-alignment")) {
      if (*s == "left")
        p->setHoriAlign(kLeftText);
      else if (*s == "right")
        p->setHoriAlign(kRightText);
      else if (*s == "center")
        p->setHoriAlign(kCenterText);
    }
    bool b;
    if (a.getBooleanAttribute("font-antialias", b)) p->setAntialias(b);
    // Starts from the view's current style, so each style attribute only touches its own bit: true
    // sets it, false clears it, absent leaves it. For example a style holding k3DIn with
    // style-3D-in="false" ends without k3DIn, while other bits stay.
    int32 style = p->getStyle();
    auto flag = [&](const char* name, int32 bit) {
      bool on;
      if (a.getBooleanAttribute(name, on)) style = on ? (style | bit) : (style & ~bit);
    };
    flag("style-3D-in", CParamDisplay::k3DIn);
    flag("style-3D-out", CParamDisplay::k3DOut);
    flag("style-no-frame", CParamDisplay::kNoFrame);
    flag("style-no-text", CParamDisplay::kNoTextStyle);
    flag("style-no-draw", CParamDisplay::kNoDrawStyle);
    flag("style-round-rect", CParamDisplay::kRoundRectStyle);
    p->setStyle(style);
    int32 precision;
    // Precision outside 0 to 20 is ignored, which also keeps the narrowing cast to uint8 in range.
    if (a.getIntegerAttribute("value-precision", precision) && precision >= 0 && precision <= 20)
      p->setPrecision(static_cast<uint8>(precision));
    return true;
  }
};

class CTextLabelCreator : public ViewCreatorAdapter {
 public:
  IdStringPtr getViewName() const override { return "CTextLabel"; }
  IdStringPtr getBaseViewName() const override { return "CParamDisplay"; }
  CView* create(const UIAttributes&, const IUIDescription*) const override { return new CTextLabel(CRect(0, 0, 0, 0)); }
  bool apply(CView* view, const UIAttributes& a, const IUIDescription*) const override {
    auto* l = as<CTextLabel>(view);
    if (!l) return false;
    if (auto* s = a.getAttributeValue("title")) l->setText(*s);
    return true;
  }
};

// Creators are function-local statics, so they are built once when the registry is first built;
// each is keyed by its own getViewName, and a later entry with the same name would overwrite an
// earlier one.
void addBuiltins(Registry& r) {
  static CViewCreator view;
  static CViewContainerCreator container;
  static CControlCreator control;
  static CKnobCreator knob;
  static CAnimKnobCreator animKnob;
  static SwitchCreator<CVerticalSwitch> vSwitch("CVerticalSwitch");
  static SwitchCreator<CHorizontalSwitch> hSwitch("CHorizontalSwitch");
  static CMovieBitmapCreator movie;
  static COnOffButtonCreator onOff;
  static CParamDisplayCreator paramDisplay;
  static CTextLabelCreator label;
  for (const IViewCreator* c : std::initializer_list<const IViewCreator*>{
           &view, &container, &control, &knob, &animKnob, &vSwitch, &hSwitch, &movie, &onOff, &paramDisplay, &label})
    r[c->getViewName()] = c;
}

}  // namespace

//------------------------------------------------------------------------
void UIViewFactory::registerViewCreator(const IViewCreator& creator) {
  const char* name = creator.getViewName();
  // A creator with a null or empty name is never stored. Registering a second creator under an
  // existing name replaces the first, including a stock one.
  if (!name || !*name) return;
  registry()[name] = &creator;
}

// Removes only the entry that points at this very creator; if a stock creator was replaced
// earlier, the name then has no creator at all rather than falling back.
void UIViewFactory::unregisterViewCreator(const IViewCreator& creator) {
  auto& r = registry();
  for (auto it = r.begin(); it != r.end(); ++it) {
    if (it->second == &creator) {
      r.erase(it);
      return;
    }
  }
}

// Returns nullptr for unknown names; the registry is built here on first use if nothing touched it
// before.
const IViewCreator* UIViewFactory::getViewCreator(const std::string& viewName) {
  auto& r = registry();
  auto it = r.find(viewName);
  return it == r.end() ? nullptr : it->second;
}

bool UIViewFactory::applyAttributes(CView* view, const std::string& className, const UIAttributes& attributes,
                                    const IUIDescription* description) {
  if (!view) return false;
  std::vector<const IViewCreator*> chain;
  std::string name = className;
  // Walks from the class up through base names, stopping at an empty or null base, an unknown
  // name, a creator already in the chain or 32 entries, so a cyclic or very deep base chain cannot
  // loop forever.
  while (!name.empty() && chain.size() < 32) {
    const IViewCreator* c = getViewCreator(name);
    if (!c) break;
    bool seen = false;
    for (auto* x : chain) seen = seen || x == c;
    if (seen) break;
    chain.push_back(c);
    const char* base = c->getBaseViewName();
    name = base ? base : "";
  }
  // Applies from the root creator down: for CTextLabel the chain is CTextLabel, CParamDisplay,
  // CControl, CView, so CView's attributes apply first and CTextLabel's last. Each apply's result
  // is ignored, so one failing cast does not stop the rest.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->apply(view, attributes, description);
  // True when at least one creator matched, whatever the individual apply calls returned.
  return !chain.empty();
}

CView* UIViewFactory::createView(const UIAttributes& attributes, const IUIDescription* description) {
  // The class attribute selects both the creator that builds the view and the start of the
  // attribute chain; without it, or for an unknown class or a failed create, nothing is made.
  const std::string* className = attributes.getAttributeValue("class");
  if (!className) return nullptr;
  const IViewCreator* creator = getViewCreator(*className);
  if (!creator) return nullptr;
  CView* view = creator->create(attributes, description);
  if (!view) return nullptr;
  applyAttributes(view, *className, attributes, description);
  return view;
}

}  // namespace VSTGUI
