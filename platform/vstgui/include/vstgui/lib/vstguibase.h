// Basic types of the editor toolkit: integers, geometry, colours, reference-counted objects,
// mouse and keyboard constants.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace VSTGUI {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using CCoord = double;
using IdStringPtr = const char*;
using UTF8StringPtr = const char*;
using UTF8StringBuffer = char*;

//------------------------------------------------------------------------
// A UTF-8 string that converts from and to the usual C++ string types.
class UTF8String {
 public:
  // A null pointer becomes an empty string, so get(), data() and the const char* conversion always
  // return a valid C string; those pointers stay valid only while this object lives and is
  // unchanged.
  UTF8String() = default;
  UTF8String(const char* s) : str(s ? s : "") {}
  UTF8String(const std::string& s) : str(s) {}
  UTF8String(std::string&& s) : str(std::move(s)) {}

  const std::string& getString() const { return str; }
  const char* data() const { return str.c_str(); }
  const char* get() const { return str.c_str(); }
  operator const char*() const { return str.c_str(); }
  bool empty() const { return str.empty(); }
  size_t length() const { return str.size(); }
  bool operator==(const UTF8String& o) const { return str == o.str; }
  bool operator!=(const UTF8String& o) const { return str != o.str; }
  // A null argument compares as the empty string, so an empty UTF8String equals nullptr.
  bool operator==(const char* o) const { return str == (o ? o : ""); }

 private:
  std::string str;
};

//------------------------------------------------------------------------
struct CPoint {
  CCoord x{0};
  CCoord y{0};

  constexpr CPoint() = default;
  constexpr CPoint(CCoord x_, CCoord y_) : x(x_), y(y_) {}

  CPoint& offset(CCoord dx, CCoord dy) {
    x += dx;
    y += dy;
    return *this;
  }
  CPoint& offset(const CPoint& p) { return offset(p.x, p.y); }
  // Sets both coordinates at once and returns the point, so a call can be chained, e.g. p(3,
  // 4).offset(1, 1) leaves (4, 5).
  CPoint& operator()(CCoord x_, CCoord y_) {
    x = x_;
    y = y_;
    return *this;
  }
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CPoint& o) const { return !(*this == o); }
  CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
  CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
  CPoint& operator+=(const CPoint& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  CPoint& operator-=(const CPoint& o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
};

//------------------------------------------------------------------------
// A rectangle; right and bottom lie just outside it.
struct CRect {
  CCoord left{0};
  CCoord top{0};
  CCoord right{0};
  CCoord bottom{0};

  constexpr CRect() = default;
  constexpr CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
  constexpr CRect(const CPoint& origin, const CPoint& size)
      : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

  CRect& operator()(CCoord l, CCoord t, CCoord r, CCoord b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
    return *this;
  }
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const CRect& o) const { return !(*this == o); }

  CCoord getWidth() const { return right - left; }
  CCoord getHeight() const { return bottom - top; }
  // Width and height changes move only right or bottom, so the top-left corner stays put; setSize
  // relies on this.
  CRect& setWidth(CCoord w) {
    right = left + w;
    return *this;
  }
  CRect& setHeight(CCoord h) {
    bottom = top + h;
    return *this;
  }
  CPoint getTopLeft() const { return {left, top}; }
  CPoint getTopRight() const { return {right, top}; }
  CPoint getBottomLeft() const { return {left, bottom}; }
  CPoint getBottomRight() const { return {right, bottom}; }
  CPoint getSize() const { return {getWidth(), getHeight()}; }
  // Centre is the midpoint of each span: (10, 20, 30, 60) gives (20, 40).
  CPoint getCenter() const { return {left + getWidth() / 2., top + getHeight() / 2.}; }
  CRect& setTopLeft(const CPoint& p) {
    left = p.x;
    top = p.y;
    return *this;
  }
  CRect& setSize(const CPoint& s) {
    setWidth(s.x);
    return setHeight(s.y);
  }

  CRect& offset(CCoord dx, CCoord dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  CRect& offset(const CPoint& p) { return offset(p.x, p.y); }
  // Offsets by the distance to the target corner, so the size is kept: (5, 5, 15, 25) moved to (0,
  // 0) becomes (0, 0, 10, 20).
  CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
  CRect& moveTo(const CPoint& p) { return moveTo(p.x, p.y); }
  // Positive values shrink each side by that amount and negative ones grow it. Insetting past half
  // the size leaves right below left or bottom above top, which isEmpty reports as empty.
  CRect& inset(CCoord dx, CCoord dy) {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
  }
  CRect& extend(CCoord dx, CCoord dy) { return inset(-dx, -dy); }
  // Swaps reversed edges so that left <= right and top <= bottom; a rectangle built from two
  // arbitrary corners becomes usable by the other tests.
  CRect& normalize() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return *this;
  }
  // Zero width or height, and inverted edges, all count as empty.
  bool isEmpty() const { return right <= left || bottom <= top; }
  // Inside when left <= x < right and top <= y < bottom.
  bool pointInside(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // Strict comparisons mean rectangles that only touch along an edge do not overlap: (0, 0, 10,
  // 10) and (10, 0, 20, 10) share x = 10 but answer false.
  bool rectOverlap(const CRect& r) const {
    return r.left < right && r.right > left && r.top < bottom && r.bottom > top;
  }
  // Intersection with r (empty when they do not overlap).
  CRect& bound(const CRect& r) {
    if (left < r.left) left = r.left;
    if (top < r.top) top = r.top;
    if (right > r.right) right = r.right;
    if (bottom > r.bottom) bottom = r.bottom;
    // Clamping the far edges to the near ones keeps a disjoint result empty but not inverted: (0,
    // 0, 10, 10) bounded by (20, 20, 30, 30) ends as (20, 20, 20, 20).
    if (right < left) right = left;
    if (bottom < top) bottom = top;
    return *this;
  }
  // An empty rectangle takes r whole, and an empty r changes nothing, so empty rectangles never
  // pull the union towards their position.
  CRect& unite(const CRect& r) {
    if (isEmpty()) {
      *this = r;
      return *this;
    }
    if (r.isEmpty()) return *this;
    if (r.left < left) left = r.left;
    if (r.top < top) top = r.top;
    if (r.right > right) right = r.right;
    if (r.bottom > bottom) bottom = r.bottom;
    return *this;
  }
  // Grows the rectangle to whole pixels.
  CRect& makeIntegral() {
    // Near edges round down and far edges round up, so the result covers every partly touched
    // pixel: (0.5, 1.2, 10.3, 9.9) becomes (0, 1, 11, 10).
    left = std::floor(left);
    top = std::floor(top);
    right = std::ceil(right);
    bottom = std::ceil(bottom);
    return *this;
  }
};

//------------------------------------------------------------------------
struct CColor {
  uint8 red{0};
  uint8 green{0};
  uint8 blue{0};
  // A default colour is opaque black, because alpha starts at 255.
  uint8 alpha{255};

  constexpr CColor() = default;
  constexpr CColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) : red(r), green(g), blue(b), alpha(a) {}

  bool operator==(const CColor& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  bool operator!=(const CColor& o) const { return !(*this == o); }
  CColor& operator()(uint8 r, uint8 g, uint8 b, uint8 a) {
    red = r;
    green = g;
    blue = b;
    alpha = a;
    return *this;
  }
  uint8 getRed() const { return red; }
  uint8 getGreen() const { return green; }
  uint8 getBlue() const { return blue; }
  uint8 getAlpha() const { return alpha; }
  void setAlpha(uint8 a) { alpha = a; }
  // Parses "#RRGGBB" or "#RRGGBBAA"; answers false (and leaves the colour alone) otherwise.
  bool fromString(const std::string& text);
  std::string toString() const;
};

constexpr CColor kTransparentCColor{255, 255, 255, 0};
constexpr CColor kBlackCColor{0, 0, 0, 255};
constexpr CColor kWhiteCColor{255, 255, 255, 255};
constexpr CColor kGreyCColor{127, 127, 127, 255};
constexpr CColor kRedCColor{255, 0, 0, 255};
constexpr CColor kGreenCColor{0, 255, 0, 255};
constexpr CColor kBlueCColor{0, 0, 255, 255};
constexpr CColor kYellowCColor{255, 255, 0, 255};
constexpr CColor kCyanCColor{0, 255, 255, 255};
constexpr CColor kMagentaCColor{255, 0, 255, 255};

// Alpha defaults to 255, so a colour made with three components is fully opaque.
inline CColor MakeCColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { return CColor(r, g, b, a); }

//------------------------------------------------------------------------
enum CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };

enum CMouseEventResult {
  kMouseEventNotImplemented = 0,
  kMouseEventHandled,
  kMouseEventNotHandled,
  kMouseDownEventHandledButDontNeedMovedOrUpEvents,
  kMouseMoveEventHandledButDontNeedMoreEvents
};

// Mouse buttons and modifier keys held during a mouse event.
enum CButton {
  kLButton = 1 << 1,
  kMButton = 1 << 2,
  kRButton = 1 << 3,
  kShift = 1 << 4,
  kControl = 1 << 5,
  kAlt = 1 << 6,
  kApple = 1 << 7,
  kButton4 = 1 << 8,
  kButton5 = 1 << 9,
  kDoubleClick = 1 << 10,
  kMouseWheelInverted = 1 << 11
};

// Wraps a CButton bit set. The conversions to and from int32 let it pass wherever a plain state
// word is expected.
class CButtonState {
 public:
  constexpr CButtonState(int32 s = 0) : state(s) {}

  // Masks only the five button bits, and getModifierState only the four modifier bits;
  // kDoubleClick and kMouseWheelInverted are in neither. For kLButton | kShift (2 | 16 = 18) the
  // buttons are 2 and the modifiers 16.
  int32 getButtonState() const { return state & (kLButton | kMButton | kRButton | kButton4 | kButton5); }
  int32 getModifierState() const { return state & (kShift | kControl | kAlt | kApple); }
  bool isLeftButton() const { return (state & kLButton) != 0; }
  bool isRightButton() const { return (state & kRButton) != 0; }
  bool isDoubleClick() const { return (state & kDoubleClick) != 0; }
  int32 operator()() const { return state; }
  operator int32() const { return state; }
  CButtonState& operator=(int32 s) {
    state = s;
    return *this;
  }
  bool operator==(const CButtonState& o) const { return state == o.state; }
  bool operator!=(const CButtonState& o) const { return state != o.state; }

 private:
  int32 state;
};

enum CMouseWheelAxis { kMouseWheelAxisX = 0, kMouseWheelAxisY };

// Virtual keys (the same numbers as the plug-in interfaces' virtual key codes).
enum VstVirtualKey {
  VKEY_BACK = 1,
  VKEY_TAB,
  VKEY_CLEAR,
  VKEY_RETURN,
  VKEY_PAUSE,
  VKEY_ESCAPE,
  VKEY_SPACE,
  VKEY_NEXT,
  VKEY_END,
  VKEY_HOME,
  VKEY_LEFT,
  VKEY_UP,
  VKEY_RIGHT,
  VKEY_DOWN,
  VKEY_PAGEUP,
  VKEY_PAGEDOWN,
  VKEY_SELECT,
  VKEY_PRINT,
  VKEY_ENTER,
  VKEY_SNAPSHOT,
  VKEY_INSERT,
  VKEY_DELETE,
  VKEY_HELP,
  VKEY_NUMPAD0,
  VKEY_NUMPAD1,
  VKEY_NUMPAD2,
  VKEY_NUMPAD3,
  VKEY_NUMPAD4,
  VKEY_NUMPAD5,
  VKEY_NUMPAD6,
  VKEY_NUMPAD7,
  VKEY_NUMPAD8,
  VKEY_NUMPAD9,
  VKEY_MULTIPLY,
  VKEY_ADD,
  VKEY_SEPARATOR,
  VKEY_SUBTRACT,
  VKEY_DECIMAL,
  VKEY_DIVIDE,
  VKEY_F1,
  VKEY_F2,
  VKEY_F3,
  VKEY_F4,
  VKEY_F5,
  VKEY_F6,
  VKEY_F7,
  VKEY_F8,
  VKEY_F9,
  VKEY_F10,
  VKEY_F11,
  VKEY_F12,
  VKEY_NUMLOCK,
  VKEY_SCROLL,
  VKEY_SHIFT,
  VKEY_CONTROL,
  VKEY_ALT,
  VKEY_EQUALS
};

enum VstModifierKey {
  MODIFIER_SHIFT = 1 << 0,
  MODIFIER_ALTERNATE = 1 << 1,
  MODIFIER_COMMAND = 1 << 2,
  MODIFIER_CONTROL = 1 << 3
};

// virt holds a VstVirtualKey and modifier a set of VstModifierKey bits; both enums fit in one
// byte.
struct VstKeyCode {
  int32 character{0};
  unsigned char virt{0};
  unsigned char modifier{0};
};

//------------------------------------------------------------------------
// Reference-counted base of every toolkit object. Objects start with one reference;
// forget() destroys the object when the last one goes. UI thread only.
class CBaseObject {
 public:
  CBaseObject() = default;
  // A copy is a new object with its own single reference, never sharing the source's count.
  CBaseObject(const CBaseObject&) : refCount(1) {}
  // Assignment leaves the count of the target alone, since the references held on the target do
  // not change.
  CBaseObject& operator=(const CBaseObject&) { return *this; }
  virtual ~CBaseObject() noexcept = default;

  virtual void remember() { ++refCount; }
  // Destroys the object with delete when the count reaches zero, so reference-counted objects must
  // be created with new and not held on the stack.
  virtual void forget() {
    if (--refCount == 0) delete this;
  }
  virtual int32 getNbReference() const { return refCount; }

  // Objects that do not handle messages answer kMessageUnknown; subclasses override this to react
  // to messages such as timer ticks.
  virtual CMessageResult notify(CBaseObject* sender, IdStringPtr message) {
    (void)sender;
    (void)message;
    return kMessageUnknown;
  }
  // Answers nullptr unless a subclass supports copying.
  virtual CBaseObject* newCopy() const { return nullptr; }

 private:
  int32 refCount{1};
};

// Holds one reference to a toolkit object.
template <class T>
class SharedPointer {
 public:
  SharedPointer() = default;
  // With remember false the pointer adopts a reference the caller already holds, such as the
  // initial one of a freshly created object, so that object is not left with one reference too
  // many.
  SharedPointer(T* p, bool remember = true) : ptr(p) {
    if (ptr && remember) ptr->remember();
  }
  SharedPointer(const SharedPointer& o) : ptr(o.ptr) {
    if (ptr) ptr->remember();
  }
  // Moving takes over the reference without touching the count and leaves the source null.
  SharedPointer(SharedPointer&& o) noexcept : ptr(o.ptr) { o.ptr = nullptr; }
  ~SharedPointer() {
    if (ptr) ptr->forget();
  }
  SharedPointer& operator=(const SharedPointer& o) {
    reset(o.ptr);
    return *this;
  }
  // The self check stops the object from being released while it is still being taken over.
  SharedPointer& operator=(SharedPointer&& o) noexcept {
    if (this != &o) {
      if (ptr) ptr->forget();
      ptr = o.ptr;
      o.ptr = nullptr;
    }
    return *this;
  }
  SharedPointer& operator=(T* p) {
    reset(p);
    return *this;
  }
  // The new object is remembered before the old one is forgotten. With p equal to the held
  // pointer, forgetting first could delete the object whose reference is about to be kept; this
  // order also makes copy assignment to itself harmless.
  void reset(T* p = nullptr) {
    if (p) p->remember();
    if (ptr) ptr->forget();
    ptr = p;
  }
  T* get() const { return ptr; }
  T* operator->() const { return ptr; }
  // The implicit conversion lets a SharedPointer be passed wherever a raw T* is expected; the
  // callee gets no reference of its own.
  operator T*() const { return ptr; }

 private:
  T* ptr{nullptr};
};

}  // namespace VSTGUI
