// The X11 window layer: an xcb child window in the host's parent, painted with cairo-xcb,
// driven by the host's Steinberg::Linux::IRunLoop (the connection's descriptor, a periodic
// service timer and every toolkit timer).
//
// Drawing goes into a server-side pixmap that is also the window's background, so the
// X server itself repaints exposed parts of the window from the last picture: a host that
// never services our descriptor (or offers no run loop at all) cannot leave the editor black.
//
// Without a run loop from the host the editor paints once when attached and does its pending
// work (X events, due toolkit timers, idle hand-over, dirty areas) whenever the host calls the
// editor; no thread of our own is started.
#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "vstgui/lib/cview.h"
#include "vstgui/lib/cvstguitimer.h"
#include "vstgui/plugin-bindings/vst3editor.h"

namespace VSTGUI {
namespace X11 {

using Steinberg::FUnknown;
using Steinberg::kNoInterface;
using Steinberg::kResultOk;
using Steinberg::tresult;
namespace Linux = Steinberg::Linux;

namespace {

uint64 nowMs() {
  using namespace std::chrono;
  return static_cast<uint64>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A run-loop callback object. The host may keep it after it was unregistered, so it only
// holds a pointer that the owner clears, and it counts its own references.
template <class Interface>
class Handler : public Interface {
 public:
  tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid)) {
      addRef();
      *obj = static_cast<Interface*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
  Steinberg::uint32 PLUGIN_API release() override {
    const auto r = --refs;
    if (r == 0) delete this;
    return r;
  }

 protected:
  virtual ~Handler() = default;
  Steinberg::uint32 refs{1};
};

class X11Frame;

//------------------------------------------------------------------------
// Toolkit timers. With a host run loop each running timer is a run-loop timer of its own;
// without one, due timers fire whenever an editor services itself.
class RunLoopTimerSource : public ITimerSource {
 public:
  class TimerHandler : public Handler<Linux::ITimerHandler> {
   public:
    explicit TimerHandler(CVSTGUITimer* t) : timer(t) {}
    void PLUGIN_API onTimer() override {
      if (!timer) return;
      CVSTGUITimer* t = timer;
      t->remember();
      t->fire();
      t->forget();
    }
    CVSTGUITimer* timer;
  };
  struct Entry {
    CVSTGUITimer* timer;
    TimerHandler* handler;
    uint64 due;
  };

  void timerStarted(CVSTGUITimer* timer) override {
    timerStopped(timer);
    entries.push_back({timer, nullptr, nowMs() + std::max<uint32>(1, timer->getFireTime())});
    if (loop) attach(entries.back());
  }
  void timerStopped(CVSTGUITimer* timer) override {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->timer != timer) continue;
      Entry e = *it;
      entries.erase(it);
      detach(e);
      return;
    }
  }
  // Moves every timer to `newLoop` (null: the polled fallback).
  void setLoop(Linux::IRunLoop* newLoop) {
    if (newLoop == loop) return;
    for (auto& e : entries) detach(e);
    if (loop) loop->release();
    loop = newLoop;
    if (loop) loop->addRef();
    const uint64 now = nowMs();
    for (auto& e : entries) {
      e.due = now + std::max<uint32>(1, e.timer->getFireTime());
      if (loop) attach(e);
    }
  }
  // Fallback without a run loop: fire every due timer once.
  void poll() {
    if (loop) return;
    const uint64 now = nowMs();
    std::vector<CVSTGUITimer*> due;
    for (auto& e : entries)
      if (e.due <= now) {
        due.push_back(e.timer);
        e.due = now + std::max<uint32>(1, e.timer->getFireTime());
      }
    for (auto* t : due) {
      // A timer fired earlier in this round may have stopped this one.
      if (std::none_of(entries.begin(), entries.end(), [t](const Entry& e) { return e.timer == t; })) continue;
      t->remember();
      t->fire();
      t->forget();
    }
  }
  bool empty() const { return entries.empty(); }

 private:
  void attach(Entry& e) {
    e.handler = new TimerHandler(e.timer);
    if (loop->registerTimer(e.handler, std::max<uint32>(1, e.timer->getFireTime())) != kResultOk) {
      e.handler->timer = nullptr;
      e.handler->release();
      e.handler = nullptr;
    }
  }
  void detach(Entry& e) {
    if (!e.handler) return;
    e.handler->timer = nullptr;
    if (loop) loop->unregisterTimer(e.handler);
    e.handler->release();
    e.handler = nullptr;
  }

  Linux::IRunLoop* loop{nullptr};
  std::vector<Entry> entries;
};

RunLoopTimerSource& timerSource() {
  static RunLoopTimerSource source;
  return source;
}

std::vector<X11Frame*>& openFrames() {
  static std::vector<X11Frame*> frames;
  return frames;
}

//------------------------------------------------------------------------
// Key symbols the toolkit has virtual keys for.
struct KeyMapEntry {
  uint32 keysym;
  unsigned char virt;
};
constexpr KeyMapEntry kKeyMap[] = {
    {0xff08, VKEY_BACK},    {0xff09, VKEY_TAB},       {0xff0b, VKEY_CLEAR},    {0xff0d, VKEY_RETURN},
    {0xff13, VKEY_PAUSE},   {0xff1b, VKEY_ESCAPE},    {0x0020, VKEY_SPACE},    {0xff57, VKEY_END},
    {0xff50, VKEY_HOME},    {0xff51, VKEY_LEFT},      {0xff52, VKEY_UP},       {0xff53, VKEY_RIGHT},
    {0xff54, VKEY_DOWN},    {0xff55, VKEY_PAGEUP},    {0xff56, VKEY_PAGEDOWN}, {0xff60, VKEY_SELECT},
    {0xff61, VKEY_PRINT},   {0xff8d, VKEY_ENTER},     {0xff63, VKEY_INSERT},   {0xffff, VKEY_DELETE},
    {0xff6a, VKEY_HELP},    {0xffb0, VKEY_NUMPAD0},   {0xffb1, VKEY_NUMPAD1},  {0xffb2, VKEY_NUMPAD2},
    {0xffb3, VKEY_NUMPAD3}, {0xffb4, VKEY_NUMPAD4},   {0xffb5, VKEY_NUMPAD5},  {0xffb6, VKEY_NUMPAD6},
    {0xffb7, VKEY_NUMPAD7}, {0xffb8, VKEY_NUMPAD8},   {0xffb9, VKEY_NUMPAD9},  {0xffaa, VKEY_MULTIPLY},
    {0xffab, VKEY_ADD},     {0xffac, VKEY_SEPARATOR}, {0xffad, VKEY_SUBTRACT}, {0xffae, VKEY_DECIMAL},
    {0xffaf, VKEY_DIVIDE},  {0xffbe, VKEY_F1},        {0xffbf, VKEY_F2},       {0xffc0, VKEY_F3},
    {0xffc1, VKEY_F4},      {0xffc2, VKEY_F5},        {0xffc3, VKEY_F6},       {0xffc4, VKEY_F7},
    {0xffc5, VKEY_F8},      {0xffc6, VKEY_F9},        {0xffc7, VKEY_F10},      {0xffc8, VKEY_F11},
    {0xffc9, VKEY_F12},     {0xff7f, VKEY_NUMLOCK},   {0xff14, VKEY_SCROLL},   {0xffe1, VKEY_SHIFT},
    {0xffe2, VKEY_SHIFT},   {0xffe3, VKEY_CONTROL},   {0xffe4, VKEY_CONTROL},  {0xffe9, VKEY_ALT},
    {0xffea, VKEY_ALT},     {0xffbd, VKEY_EQUALS},    {0xff8d, VKEY_ENTER},
};

int32 buttonState(uint16 state) {
  int32 b = 0;
  if (state & XCB_MOD_MASK_SHIFT) b |= kShift;
  if (state & XCB_MOD_MASK_CONTROL) b |= kControl;
  if (state & XCB_MOD_MASK_1) b |= kAlt;
  if (state & XCB_BUTTON_MASK_1) b |= kLButton;
  if (state & XCB_BUTTON_MASK_2) b |= kMButton;
  if (state & XCB_BUTTON_MASK_3) b |= kRButton;
  return b;
}

unsigned char keyModifiers(uint16 state) {
  unsigned char m = 0;
  if (state & XCB_MOD_MASK_SHIFT) m |= MODIFIER_SHIFT;
  if (state & XCB_MOD_MASK_1) m |= MODIFIER_ALTERNATE;
  if (state & XCB_MOD_MASK_CONTROL) m |= MODIFIER_CONTROL;
  return m;
}

//------------------------------------------------------------------------
// One editor window. Everything runs on the UI thread (the thread of attached and of the
// host's run loop).
class X11Frame : public IPlatformFrame {
 public:
  class EventHandler : public Handler<Linux::IEventHandler> {
   public:
    explicit EventHandler(X11Frame* f) : owner(f) {}
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
      if (owner) owner->service(false);
    }
    X11Frame* owner;
  };
  class ServiceTimer : public Handler<Linux::ITimerHandler> {
   public:
    explicit ServiceTimer(X11Frame* f) : owner(f) {}
    void PLUGIN_API onTimer() override {
      if (owner) owner->service(true);
    }
    X11Frame* owner;
  };

  // Period of the service timer: X events for hosts that never report the descriptor,
  // the editor's idle hand-over and the repaint of dirty areas.
  static constexpr uint32 kServicePeriodMs = 16;

  static X11Frame* create(CFrame* frame, void* parent, Steinberg::IPlugFrame* plugFrame) {
    auto* f = new X11Frame(frame);
    if (!f->open(static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(parent)), plugFrame)) {
      delete f;
      return nullptr;
    }
    return f;
  }

  ~X11Frame() noexcept override { teardown(); }

  void invalidate() override {
    // Painted by the next service (within one period of the service timer); without a run
    // loop, by the next call from the host.
    pendingPaint = true;
  }

  void idle() override {
    if (!loop) service(true);
  }

  // Pending X events, due fallback timers, the idle hand-over and the dirty areas.
  void service(bool withIdle) {
    if (!conn || inService) return;
    inService = true;
    const uint64 me = serial;
    pumpEvents();
    if (isAlive(me) && withIdle) {
      if (!loop) timerSource().poll();
      if (isAlive(me) && frame && frame->getEditor()) frame->getEditor()->doIdleStuff();
    }
    if (isAlive(me)) {
      paint(false);
      inService = false;
    }
  }

 private:
  explicit X11Frame(CFrame* f) : frame(f), serial(++lastSerial) { liveSerials.push_back(serial); }

  // Whether a frame still exists after calls that may have closed its editor (plug-in and
  // host code run from event handlers).
  static inline uint64 lastSerial{0};
  static inline std::vector<uint64> liveSerials;
  static bool isAlive(uint64 s) { return std::find(liveSerials.begin(), liveSerials.end(), s) != liveSerials.end(); }

  bool open(xcb_window_t parent, Steinberg::IPlugFrame* plugFrame) {
    if (!parent || !frame) return false;
    int screenNum = 0;
    conn = xcb_connect(nullptr, &screenNum);
    if (!conn || xcb_connection_has_error(conn)) return false;

    xcb_generic_error_t* err = nullptr;
    auto* geo = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, parent), &err);
    auto* attrs = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, parent), nullptr);
    if (!geo || !attrs) {
      std::free(err);
      std::free(geo);
      std::free(attrs);
      return false;
    }
    depth = geo->depth;
    const xcb_visualid_t visualId = attrs->visual;
    std::free(geo);
    std::free(attrs);
    for (auto s = xcb_setup_roots_iterator(xcb_get_setup(conn)); s.rem && !visual; xcb_screen_next(&s))
      for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem && !visual; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
          if (v.data->visual_id == visualId && d.data->depth == depth) {
            visual = v.data;
            break;
          }
    if (!visual) return false;

    width = std::max(1, static_cast<int>(frame->getWidth()));
    height = std::max(1, static_cast<int>(frame->getHeight()));
    pixmap = xcb_generate_id(conn);
    xcb_create_pixmap(conn, depth, pixmap, parent, static_cast<uint16>(width), static_cast<uint16>(height));
    window = xcb_generate_id(conn);
    const uint32 mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK;
    const uint32 values[] = {pixmap, 0, XCB_GRAVITY_NORTH_WEST,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                 XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                 XCB_EVENT_MASK_FOCUS_CHANGE};
    auto cookie = xcb_create_window_checked(conn, XCB_COPY_FROM_PARENT, window, parent, 0, 0,
                                            static_cast<uint16>(width), static_cast<uint16>(height), 0,
                                            XCB_WINDOW_CLASS_INPUT_OUTPUT, visual->visual_id, mask, values);
    if (auto* e = xcb_request_check(conn, cookie)) {
      std::free(e);
      window = 0;
      return false;
    }
    if (!makeSurface()) return false;
    readKeyboardMapping();

    // The first picture is there before the window shows.
    paint(true);
    xcb_map_window(conn, window);
    xcb_flush(conn);

    if (plugFrame) {
      void* obj = nullptr;
      if (plugFrame->queryInterface(Linux::IRunLoop::iid, &obj) == kResultOk && obj)
        loop = static_cast<Linux::IRunLoop*>(obj);
    }
    if (loop) {
      eventHandler = new EventHandler(this);
      if (loop->registerEventHandler(eventHandler, xcb_get_file_descriptor(conn)) != kResultOk) {
        eventHandler->owner = nullptr;
        eventHandler->release();
        eventHandler = nullptr;
      }
      serviceTimer = new ServiceTimer(this);
      if (loop->registerTimer(serviceTimer, kServicePeriodMs) != kResultOk) {
        serviceTimer->owner = nullptr;
        serviceTimer->release();
        serviceTimer = nullptr;
      }
    }
    openFrames().push_back(this);
    if (openFrames().size() == 1) setTimerSource(&timerSource());
    chooseTimerLoop();
    return true;
  }

  static void chooseTimerLoop() {
    // Toolkit timers run on the run loop of the most recently opened editor that has one.
    Linux::IRunLoop* l = nullptr;
    for (auto* f : openFrames())
      if (f->loop) l = f->loop;
    timerSource().setLoop(l);
  }

  void teardown() {
    liveSerials.erase(std::remove(liveSerials.begin(), liveSerials.end(), serial), liveSerials.end());

    auto& frames = openFrames();
    const bool wasOpen = std::find(frames.begin(), frames.end(), this) != frames.end();
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
    if (eventHandler) {
      eventHandler->owner = nullptr;
      if (loop) loop->unregisterEventHandler(eventHandler);
      eventHandler->release();
      eventHandler = nullptr;
    }
    if (serviceTimer) {
      serviceTimer->owner = nullptr;
      if (loop) loop->unregisterTimer(serviceTimer);
      serviceTimer->release();
      serviceTimer = nullptr;
    }
    if (wasOpen) {
      chooseTimerLoop();
      if (frames.empty()) {
        timerSource().setLoop(nullptr);
        setTimerSource(nullptr);
      }
    }
    if (loop) {
      loop->release();
      loop = nullptr;
    }
    destroySurface();
    if (conn) {
      if (window) xcb_destroy_window(conn, window);
      if (pixmap) xcb_free_pixmap(conn, pixmap);
      xcb_flush(conn);
      xcb_disconnect(conn);
      conn = nullptr;
    }
    window = 0;
    pixmap = 0;
    frame = nullptr;
  }

  bool makeSurface() {
    surface = cairo_xcb_surface_create(conn, pixmap, visual, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
    cairo_t* cr = cairo_create(surface);
    context = new CDrawContext(cr, CRect(0, 0, width, height));
    cairo_destroy(cr);
    return true;
  }

  void destroySurface() {
    if (context) {
      context->forget();
      context = nullptr;
    }
    if (surface) {
      // The device keeps the connection: finish it before the connection goes.
      cairo_surface_finish(surface);
      if (auto* device = cairo_surface_get_device(surface)) cairo_device_finish(device);
      cairo_surface_destroy(surface);
      surface = nullptr;
    }
  }

  void resizeIfNeeded() {
    const int w = std::max(1, static_cast<int>(frame->getWidth()));
    const int h = std::max(1, static_cast<int>(frame->getHeight()));
    if (w == width && h == height) return;
    destroySurface();
    xcb_free_pixmap(conn, pixmap);
    width = w;
    height = h;
    pixmap = xcb_generate_id(conn);
    xcb_create_pixmap(conn, depth, pixmap, window, static_cast<uint16>(width), static_cast<uint16>(height));
    const uint32 size[] = {static_cast<uint32>(width), static_cast<uint32>(height)};
    xcb_configure_window(conn, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    makeSurface();
    forceAll = true;
  }

  void paint(bool all) {
    if (!frame || !conn) return;
    resizeIfNeeded();
    if (!context) return;
    all = all || forceAll;
    forceAll = false;
    pendingPaint = false;
    if (!all && !frame->hasDirtyRegion()) return;
    std::vector<CRect> rects;
    if (all)
      rects.push_back(CRect(0, 0, width, height));
    else
      rects = frame->getDirtyRects();
    frame->paint(context, all);
    cairo_surface_flush(surface);
    // The pixmap is the window's background: set it again so the server takes the new
    // picture, then let it copy the painted areas to the screen.
    const uint32 bg[] = {pixmap};
    xcb_change_window_attributes(conn, window, XCB_CW_BACK_PIXMAP, bg);
    for (auto r : rects) {
      r.makeIntegral();
      r.bound(CRect(0, 0, width, height));
      if (r.isEmpty()) continue;
      xcb_clear_area(conn, 0, window, static_cast<int16>(r.left), static_cast<int16>(r.top),
                     static_cast<uint16>(r.getWidth()), static_cast<uint16>(r.getHeight()));
    }
    xcb_flush(conn);
  }

  void readKeyboardMapping() {
    const xcb_setup_t* setup = xcb_get_setup(conn);
    minKeycode = setup->min_keycode;
    const uint8 count = static_cast<uint8>(setup->max_keycode - setup->min_keycode + 1);
    auto* reply = xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, minKeycode, count), nullptr);
    if (!reply) return;
    symsPerCode = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    std::free(reply);
  }

  VstKeyCode keyCode(xcb_keycode_t code, uint16 state) const {
    VstKeyCode k;
    k.modifier = keyModifiers(state);
    if (symsPerCode == 0 || code < minKeycode) return k;
    const size_t base = static_cast<size_t>(code - minKeycode) * symsPerCode;
    if (base >= keysyms.size()) return k;
    uint32 sym = keysyms[base];
    if ((state & XCB_MOD_MASK_SHIFT) && symsPerCode > 1 && keysyms[base + 1]) sym = keysyms[base + 1];
    for (auto& e : kKeyMap)
      if (e.keysym == sym) {
        k.virt = e.virt;
        return k;
      }
    // Latin-1 keys are their own characters; others carry Unicode in the 0x01000000 plane.
    if (sym >= 0x20 && sym <= 0xff)
      k.character = static_cast<int32>(sym);
    else if ((sym & 0xff000000) == 0x01000000)
      k.character = static_cast<int32>(sym & 0x00ffffff);
    return k;
  }

  void pumpEvents() {
    const uint64 me = serial;
    while (conn) {
      if (xcb_connection_has_error(conn)) return;
      xcb_generic_event_t* ev = xcb_poll_for_event(conn);
      if (!ev) return;
      handle(ev);
      std::free(ev);
      if (!isAlive(me)) return;
    }
  }

  void takeFocus(xcb_timestamp_t time) {
    // Keys reach the focused control while the window has the X focus; it returns to the
    // parent when the window goes.
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, window, time);
  }

  void handle(xcb_generic_event_t* ev) {
    if (!frame) return;
    switch (ev->response_type & 0x7f) {
      case XCB_EXPOSE: {
        // The server repaints from the background pixmap; areas still dirty go now.
        pendingPaint = true;
        break;
      }
      case XCB_BUTTON_PRESS: {
        auto* e = reinterpret_cast<xcb_button_press_event_t*>(ev);
        const CPoint p(e->event_x, e->event_y);
        lastMouse = p;
        if (e->detail >= 4 && e->detail <= 7) {
          const CMouseWheelAxis axis = e->detail <= 5 ? kMouseWheelAxisY : kMouseWheelAxisX;
          const float distance = (e->detail == 4 || e->detail == 6) ? 1.f : -1.f;
          frame->platformWheel(p, axis, distance, buttonState(e->state));
          break;
        }
        int32 b = buttonState(e->state) & ~(kLButton | kMButton | kRButton);
        if (e->detail == 1) b |= kLButton;
        if (e->detail == 2) b |= kMButton;
        if (e->detail == 3) b |= kRButton;
        // Two presses of one button close in time and place make a double click.
        if (e->detail == lastPressButton && e->time - lastPressTime < 400 && std::abs(p.x - lastPressPoint.x) < 5 &&
            std::abs(p.y - lastPressPoint.y) < 5) {
          b |= kDoubleClick;
          lastPressButton = 0;
        } else {
          lastPressButton = e->detail;
          lastPressTime = e->time;
          lastPressPoint = p;
        }
        const uint64 me = serial;
        CView* focusBefore = frame->getFocusView();
        frame->platformMouseDown(p, b);
        if (!isAlive(me) || !frame) break;
        // The window asks for the keyboard only when the click went to a view that takes
        // keys; other clicks leave the host's keyboard alone.
        if (CView* fv = frame->getFocusView()) {
          CPoint tl = fv->getViewSize().getTopLeft();
          CPoint br = fv->getViewSize().getBottomRight();
          fv->localToFrame(tl);
          fv->localToFrame(br);
          if (fv != focusBefore || CRect(tl, CPoint(br.x - tl.x, br.y - tl.y)).pointInside(p)) takeFocus(e->time);
        }
        break;
      }
      case XCB_MOTION_NOTIFY: {
        auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
        lastMouse = CPoint(e->event_x, e->event_y);
        frame->platformMouseMoved(lastMouse, buttonState(e->state));
        break;
      }
      case XCB_BUTTON_RELEASE: {
        auto* e = reinterpret_cast<xcb_button_release_event_t*>(ev);
        if (e->detail >= 4 && e->detail <= 7) break;
        int32 b = buttonState(e->state) & ~(kLButton | kMButton | kRButton);
        if (e->detail == 1) b |= kLButton;
        if (e->detail == 2) b |= kMButton;
        if (e->detail == 3) b |= kRButton;
        lastMouse = CPoint(e->event_x, e->event_y);
        frame->platformMouseUp(lastMouse, b);
        break;
      }
      case XCB_KEY_PRESS: {
        auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
        frame->platformKeyDown(keyCode(e->detail, e->state));
        break;
      }
      case XCB_KEY_RELEASE: {
        auto* e = reinterpret_cast<xcb_key_release_event_t*>(ev);
        frame->platformKeyUp(keyCode(e->detail, e->state));
        break;
      }
      case XCB_MAPPING_NOTIFY:
        readKeyboardMapping();
        break;
      default:
        break;
    }
  }

  CFrame* frame;
  xcb_connection_t* conn{nullptr};
  xcb_window_t window{0};
  xcb_pixmap_t pixmap{0};
  xcb_visualtype_t* visual{nullptr};
  uint8 depth{0};
  int width{0};
  int height{0};
  cairo_surface_t* surface{nullptr};
  CDrawContext* context{nullptr};
  Linux::IRunLoop* loop{nullptr};
  EventHandler* eventHandler{nullptr};
  ServiceTimer* serviceTimer{nullptr};
  std::vector<xcb_keysym_t> keysyms;
  uint8 symsPerCode{0};
  xcb_keycode_t minKeycode{8};
  CPoint lastMouse;
  CPoint lastPressPoint;
  xcb_timestamp_t lastPressTime{0};
  uint8 lastPressButton{0};
  bool pendingPaint{false};
  bool forceAll{false};
  bool inService{false};
  uint64 serial;
};

IPlatformFrame* makeFrame(CFrame* frame, void* parent, Steinberg::IPlugFrame* plugFrame) {
  return X11Frame::create(frame, parent, plugFrame);
}

}  // namespace

// Installed when the module loads: every editor of the module can then be attached to an
// X11 parent window.
void install() { setPlatformFrameFactory(&makeFrame); }

}  // namespace X11
}  // namespace VSTGUI

// The linker keeps this object (and with it the installation) in every module that links the
// toolkit: the toolkit's link options name this symbol, which C linkage keeps unmangled (the
// braces define it, where a bare extern "C" would declare it extern).
extern "C" {
__attribute__((visibility("hidden"))) int qx_vstgui_x11_installed = [] {
  VSTGUI::X11::install();
  return 1;
}();
}
