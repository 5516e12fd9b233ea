// The editor mode: a host window on the X display embeds the plug-in's editor as a Linux
// VST3 host does (IPlugFrame with Steinberg::Linux::IRunLoop serving descriptors and timers).
// Input is made with the XTest extension, so the server delivers it exactly as for a user:
// implicit pointer grabs, focus, key maps. Every check prints one line; the last line is
// "N passed, M failed".
#include "tools/testhost/editormode.h"

#include <cairo.h>
#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/runloop.h"
#include "platform/vst2/aeffect.h"
#include "pluginterfaces/gui/iplugview.h"
#include "tools/testhost/module.h"
#include "tools/testhost/waiting_vst2.h"

namespace {

using namespace Steinberg;
using namespace qx::testhost;
namespace L = Steinberg::Linux;

int gPassed = 0, gFailed = 0;
// The bundle is the project's test module (tests/x11), whose layout, colours and parameters
// are known: pixel and value checks are made. Without it only what holds for any editor.
bool gLayout = false;
void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  (ok ? gPassed : gFailed)++;
}

uint64_t nowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// How long the mode waits for something it expects to happen (a repaint, a window, an edit,
// a dialog) before it looks anyway. Only an editor that fails takes that long: a loaded
// machine slows the mode down, but never fails a check.
constexpr uint64_t kPatienceMs = 20000;

// Polls `done` every 5 ms until it holds or the patience runs out; what it answered last.
bool await(const std::function<bool()>& done) {
  const uint64_t end = nowMs() + kPatienceMs;
  while (!done()) {
    if (nowMs() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

//------------------------------------------------------------------------
// The host's run loop (platform/sdk/runloop.h), which is also the editor's frame, and the
// host's two ways of running it: for a time, or until something has happened.
class HostRunLoop : public L::RunLoop, public IPlugFrame {
 public:
  bool offerRunLoop = true;
  int resizeRequests = 0;

  tresult PLUGIN_API resizeView(IPlugView* v, ViewRect* r) override {
    ++resizeRequests;
    return v && r ? v->onSize(r) : kInvalidArgument;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *obj = static_cast<IPlugFrame*>(this);
      return kResultOk;
    }
    if (offerRunLoop && FUnknownPrivate::iidEqual(iid, L::IRunLoop::iid)) {
      *obj = static_cast<L::IRunLoop*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  size_t fdCount() const { return eventHandlers().size(); }
  size_t timerCount() const { return timerHandlers().size(); }

  void runFor(int ms) {
    const uint64_t end = nowMs() + static_cast<uint64_t>(ms);
    while (nowMs() < end) run(static_cast<int>(end - nowMs()));
  }
  bool runUntil(const std::function<bool()>& done) {
    const uint64_t end = nowMs() + kPatienceMs;
    while (!done()) {
      if (nowMs() >= end) return false;
      run(10);
    }
    return true;
  }
};

// A host timer that runs an action when armed.
class ActionTimer : public L::ITimerHandler {
 public:
  std::function<void()> action;
  bool armed = false;
  void PLUGIN_API onTimer() override {
    if (armed && action) {
      armed = false;
      action();
    }
  }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};

//------------------------------------------------------------------------
// The host's side of the X display: its window, screenshots and XTest input.
struct Display {
  xcb_connection_t* conn = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_window_t window = 0;
  int x = 60, y = 60, width = 400, height = 300;
  xcb_extension_t xtest{"XTEST", 0};
  bool haveXTest = false;

  bool open() {
    int screenNum = 0;
    conn = xcb_connect(nullptr, &screenNum);
    if (!conn || xcb_connection_has_error(conn)) return false;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNum && it.rem; ++i) xcb_screen_next(&it);
    screen = it.data;
    window = xcb_generate_id(conn);
    const uint32_t values[] = {screen->black_pixel, 1u /* override-redirect: placed exactly */,
                               XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(conn, window);
    xcb_flush(conn);
    const auto* ext = xcb_get_extension_data(conn, &xtest);
    haveXTest = ext && ext->present;
    return await([&] {
      auto* a = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      return viewable;
    });
  }
  void close() {
    if (!conn) return;
    xcb_destroy_window(conn, window);
    xcb_disconnect(conn);
    conn = nullptr;
  }
  void drain() {
    while (auto* e = xcb_poll_for_event(conn)) std::free(e);
  }
  // A round trip: the server has taken every request sent before, fake input included, and
  // made the events it causes.
  void sync() { std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }
  std::vector<xcb_window_t> children() {
    std::vector<xcb_window_t> out;
    auto* r = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    if (!r) return out;
    auto* c = xcb_query_tree_children(r);
    out.assign(c, c + xcb_query_tree_children_length(r));
    std::free(r);
    return out;
  }
  // Whether the host window comes to have n children. The plug-in's own connection destroys
  // its window; wait for the server to get there.
  bool awaitChildren(size_t n) {
    return await([&] { return children().size() == n; });
  }
  bool geometry(xcb_window_t w, int& gx, int& gy, int& gw, int& gh) {
    auto* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr);
    if (!g) return false;
    gx = g->x, gy = g->y, gw = g->width, gh = g->height;
    std::free(g);
    return true;
  }
  // The host window's pixels as 0x00RRGGBB (empty when the server gives no image).
  std::vector<uint32_t> grab() {
    std::vector<uint32_t> px;
    auto* r = xcb_get_image_reply(conn,
                                  xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
                                  nullptr);
    if (!r) return px;
    const int len = xcb_get_image_data_length(r);
    if (r->depth == 24 && len >= width * height * 4) {
      const uint8_t* d = xcb_get_image_data(r);
      px.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
      for (size_t i = 0; i < px.size(); ++i)
        px[i] = (static_cast<uint32_t>(d[i * 4 + 2]) << 16) | (static_cast<uint32_t>(d[i * 4 + 1]) << 8) | d[i * 4];
    }
    std::free(r);
    return px;
  }
  bool savePNG(const std::vector<uint32_t>& px, const std::string& path) {
    if (px.empty()) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(s);
    auto* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int yy = 0; yy < height; ++yy)
      std::memcpy(data + yy * stride, &px[static_cast<size_t>(yy) * width], static_cast<size_t>(width) * 4);
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
  }
  // XTest FakeInput (minor opcode 2): type 2/3 key, 4/5 button, 6 motion.
  void fake(uint8_t type, uint8_t detail, int16_t rootX = 0, int16_t rootY = 0) {
    struct {
      uint8_t major, minor;
      uint16_t length;
      uint8_t type, detail;
      uint8_t pad0[2];
      uint32_t time;
      xcb_window_t root;
      uint8_t pad1[8];
      int16_t rootX, rootY;
      uint8_t pad2[7];
      uint8_t deviceid;
    } req{};
    static_assert(sizeof(req) == 36);
    req.type = type;
    req.detail = detail;
    req.root = type == 6 ? screen->root : XCB_NONE;
    req.rootX = rootX;
    req.rootY = rootY;
    const xcb_protocol_request_t proto{2, &xtest, 2, 1};
    struct iovec parts[4];
    parts[2].iov_base = &req;
    parts[2].iov_len = sizeof(req);
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    xcb_send_request(conn, 0, parts + 2, &proto);
    xcb_flush(conn);
  }
  // Window-relative position of the embedded editor's pixel (ex, ey) moved to.
  void moveTo(int ex, int ey) { fake(6, 0, static_cast<int16_t>(x + ex), static_cast<int16_t>(y + ey)); }
  void press(int button) { fake(4, static_cast<uint8_t>(button)); }
  void releaseButton(int button) { fake(5, static_cast<uint8_t>(button)); }
  void click(int ex, int ey, int button = 1) {
    moveTo(ex, ey);
    press(button);
    releaseButton(button);
  }
  uint8_t keycodeOf(uint32_t keysym) {
    const auto* setup = xcb_get_setup(conn);
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    auto* r = xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, setup->min_keycode, count), nullptr);
    uint8_t code = 0;
    if (r) {
      const auto* syms = xcb_get_keyboard_mapping_keysyms(r);
      const int n = xcb_get_keyboard_mapping_keysyms_length(r);
      for (int i = 0; i < n && !code; ++i)
        if (syms[i] == keysym) code = static_cast<uint8_t>(setup->min_keycode + i / r->keysyms_per_keycode);
      std::free(r);
    }
    return code;
  }
};

uint32_t at(const std::vector<uint32_t>& px, const Display& d, int ex, int ey) {
  return px.empty() ? 0xFFFFFFFFu
                    : px[static_cast<size_t>(ey) * static_cast<size_t>(d.width) + static_cast<size_t>(ex)];
}

// Something was drawn: the editor's area is not one flat colour.
bool drawn(const std::vector<uint32_t>& px, const Display& d, int w, int h) {
  if (px.empty()) return false;
  const uint32_t first = at(px, d, 0, 0);
  for (int yy = 0; yy < h && yy < d.height; ++yy)
    for (int xx = 0; xx < w && xx < d.width; ++xx)
      if (at(px, d, xx, yy) != first) return true;
  return false;
}

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof(b), "#%06X", v & 0xFFFFFF);
  return b;
}

// The editor's pixel (ex, ey) is the colour wanted; the message tells the colour found.
void checkColour(const std::vector<uint32_t>& px, const Display& d, int ex, int ey, uint32_t want,
                 const std::string& what) {
  check(at(px, d, ex, ey) == want, what + " (" + hex(at(px, d, ex, ey)) + ")");
}

int openFdCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

std::string kinds(const std::vector<ComponentHandler::Edit>& edits, ParamID id) {
  std::string s;
  for (auto& e : edits)
    if (e.id == id)
      s += e.kind == ComponentHandler::Edit::Begin ? 'b' : e.kind == ComponentHandler::Edit::Perform ? 'p' : 'e';
  return s;
}

// The test module's layout (tests/x11/plug.uidesc): where to click and what colours to expect.
constexpr ParamID kBypass = 100, kGain = 101;
constexpr int kKnobX = 60, kKnobY = 80, kButtonX = 135, kButtonY = 80, kTickX = 220, kTickY = 80, kBackX = 10,
              kBackY = 10;
uint32_t knobFrame(double v) {
  static const uint32_t frames[] = {0x000028, 0x00005A, 0x00008C, 0x0000BE, 0x0000F0};
  return frames[static_cast<int>(std::lround(v * 4))];
}
constexpr uint32_t kBack = 0x1E283C, kButtonOff = 0x787878, kButtonOn = 0xFAC800, kTickRed = 0xC80000,
                   kTickGreen = 0x00C800;

//------------------------------------------------------------------------
// The controls of an editor as its UI description lays them out: the tag (resolved through
// the description's control-tag names, or given as a number) and the rectangle in the
// editor. Views nested in containers are offset by their containers' origins.
struct LaidOutControl {
  std::string viewClass;
  int32 tag;
  int x, y, w, h;
};

// The value of an attribute of one element's text ("" when it has none).
std::string attribute(const std::string& element, const char* name) {
  const std::string key = std::string(name) + "=\"";
  for (size_t at = element.find(key); at != std::string::npos; at = element.find(key, at + 1)) {
    if (at == 0 || !std::isspace(static_cast<unsigned char>(element[at - 1]))) continue;
    const size_t begin = at + key.size();
    const size_t end = element.find('"', begin);
    return end == std::string::npos ? "" : element.substr(begin, end - begin);
  }
  return "";
}

// Whether the element's text starts with the given name followed by white space.
bool isElement(const std::string& element, const char* name) {
  const size_t n = std::strlen(name);
  return element.compare(0, n, name) == 0 && element.size() > n && std::isspace(static_cast<unsigned char>(element[n]));
}

bool pair(const std::string& text, int& a, int& b) { return std::sscanf(text.c_str(), "%d , %d", &a, &b) == 2; }

std::vector<LaidOutControl> laidOutControls(const std::string& uidescPath) {
  std::vector<LaidOutControl> out;
  std::ifstream in(uidescPath);
  if (!in) return out;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::map<std::string, int32> tags;
  std::vector<std::pair<int, int>> offsets{{0, 0}};  // the open containers' origins
  for (size_t pos = text.find('<'); pos != std::string::npos; pos = text.find('<', pos + 1)) {
    const size_t end = text.find('>', pos);
    if (end == std::string::npos) break;
    const std::string element = text.substr(pos, end - pos + 1);
    if (isElement(element, "<control-tag")) {
      tags[attribute(element, "name")] = std::atoi(attribute(element, "tag").c_str());
    } else if (element.rfind("</view", 0) == 0) {
      if (offsets.size() > 1) offsets.pop_back();
    } else if (isElement(element, "<view")) {
      int x = 0, y = 0, w = 0, h = 0;
      pair(attribute(element, "origin"), x, y);
      pair(attribute(element, "size"), w, h);
      x += offsets.back().first;
      y += offsets.back().second;
      const std::string tagName = attribute(element, "control-tag");
      if (!tagName.empty()) {
        const auto it = tags.find(tagName);
        const int32 tag = it != tags.end() ? it->second : std::atoi(tagName.c_str());
        out.push_back({attribute(element, "class"), tag, x, y, w, h});
      }
      if (element.size() < 2 || element[element.size() - 2] != '/') offsets.emplace_back(x, y);
    }
  }
  return out;
}

// The file dialogs a plug-in opens: a stand-in "zenity" first on the PATH notes each start
// in a log and answers as a user who cancels. The toolkit looks the dialog up on the PATH
// each time it makes one.
class DialogProbe {
 public:
  bool install() {
    char pattern[] = "/tmp/qx_testhost_dialogs_XXXXXX";
    if (!mkdtemp(pattern)) return false;
    dir = pattern;
    log = dir + "/started";
    const std::string script = dir + "/zenity";
    std::ofstream(script) << "#!/bin/sh\necho started >> '" << log << "'\nexit 1\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "/usr/bin:/bin";
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    return true;
  }
  ~DialogProbe() {
    if (dir.empty()) return;
    setenv("PATH", oldPath.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  int started() const {
    std::ifstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  // Whether a dialog is still there: a child process of this host that has not ended, or
  // whose end the editor has not taken yet. One that is gone has noted its start.
  static bool running() {
    const std::string parent = std::to_string(getpid());
    DIR* d = opendir("/proc");
    if (!d) return false;
    bool found = false;
    while (const dirent* e = readdir(d)) {
      if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
      std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
      std::string stat;
      std::getline(in, stat);
      // pid (name) state ppid ...: the name may hold spaces and parentheses.
      const size_t close = stat.rfind(')');
      std::istringstream fields(close == std::string::npos ? std::string() : stat.substr(close + 1));
      std::string state, ppid;
      fields >> state >> ppid;
      if (ppid == parent) {
        found = true;
        break;
      }
    }
    closedir(d);
    return found;
  }

 private:
  std::string dir, log, oldPath;
};

//------------------------------------------------------------------------
// The same editor through the module's VST2 entry, as a VST2 host shows it.
struct Vst2Record {
  int begins = 0, ends = 0, automates = 0, sizeWindows = 0;
};
Vst2Record gVst2;

intptr_t vst2Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterAutomate:
      ++gVst2.automates;
      return 0;
    case audioMasterBeginEdit:
      ++gVst2.begins;
      return 0;
    case audioMasterEndEdit:
      ++gVst2.ends;
      return 0;
    case audioMasterSizeWindow:
      ++gVst2.sizeWindows;
      return 1;
    default:
      return 0;
  }
}

void runVst2Editor(Display& display, const std::string& so, int width, int height) {
  void* lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
  using Main = AEffect* (*)(audioMasterCallback);
  auto entry = lib ? reinterpret_cast<Main>(dlsym(lib, "VSTPluginMain")) : nullptr;
  AEffect* e = entry ? entry(&vst2Host) : nullptr;
  check(e != nullptr, "VST2: the module's VSTPluginMain gives an effect");
  if (!e) {
    if (lib) dlclose(lib);
    return;
  }
  auto call = [e](int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
    return e->dispatcher(e, op, index, value, ptr, 0.f);
  };
  call(effOpen);
  check((e->flags & effFlagsHasEditor) != 0, "VST2: the effect offers an editor");
  ERect* rect = nullptr;
  check(call(effEditGetRect, 0, 0, &rect) == 1 && rect && rect->right - rect->left == width &&
            rect->bottom - rect->top == height,
        "VST2: effEditGetRect answers the editor's size");
  // The host's idle calls until done (at most the patience).
  auto idleUntil = [&](const std::function<bool()>& done) {
    await([&] {
      call(effEditIdle);
      return done();
    });
  };
  for (int round = 0; round < 2; ++round) {
    const std::string r = round ? " (opened again: the same editor)" : "";
    check(call(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(display.window))) == 1 &&
              display.children().size() == 1,
          "VST2: effEditOpen embeds the editor in the host's window" + r);
    auto shown = [&](const std::vector<uint32_t>& px) {
      return gLayout ? at(px, display, kBackX, kBackY) == kBack : drawn(px, display, width, height);
    };
    idleUntil([&] { return shown(display.grab()); });
    check(shown(display.grab()), "VST2: the editor is drawn" + r);
    // The button (bypass, the first VST2 parameter) clicked: an edit the host sees.
    if (gLayout) {
      const int before = gVst2.automates;
      const float bypassBefore = e->getParameter(e, 0);
      display.click(kButtonX, kButtonY);
      idleUntil([&] { return gVst2.ends >= round + 1; });
      check(gVst2.begins == round + 1 && gVst2.ends == round + 1 && gVst2.automates > before &&
                e->getParameter(e, 0) != bypassBefore,
            "VST2: a click in the editor reaches the host as beginEdit, automation and endEdit" + r);
    }
    check(call(effEditClose) == 1, "VST2: effEditClose" + r);
    check(display.awaitChildren(0), "VST2: the editor's window is gone after effEditClose" + r);
  }
  call(effEditIdle);  // after close: nothing to serve
  call(effClose);
  dlclose(lib);
}

// The editor through the VST2 entry of a host whose callbacks wait for its other thread's
// dispatcher calls: a click at (x, y) makes an edit, which the host is told of from inside
// effEditIdle.
void runVst2EditorWaitingHost(Display& display, const std::string& so, int x, int y) {
  void* lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
  using Main = AEffect* (*)(audioMasterCallback);
  auto entry = lib ? reinterpret_cast<Main>(dlsym(lib, "VSTPluginMain")) : nullptr;
  AEffect* e = entry ? entry(&qx::testhost::vst2WaitingHost) : nullptr;
  check(e != nullptr, "VST2: the module's VSTPluginMain gives an effect to a host that waits in its callbacks");
  if (e) {
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.f);
    check(
        e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(display.window)), 0.f) == 1,
        "VST2: effEditOpen for the host that waits in its callbacks");
    for (const uint64_t end = nowMs() + 100; nowMs() < end;) {
      e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    qx::testhost::vst2EditWaitingForAnotherThread(
        e, [&] { display.click(x, y); },
        [](bool ok, const std::string& what) {
          check(ok, what);
          return ok;
        });
    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.f);
    check(display.awaitChildren(0), "VST2: the waiting host's editor window is gone after effEditClose");
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.f);
  }
  if (lib) dlclose(lib);
}

//------------------------------------------------------------------------
// The steps of the mode, in the order they run.

struct Options {
  std::string bundle;
  std::string screenshot;
  int cycles = 20;
  bool handBack = false;
  int32 dialogTag = -1;
};

bool parseOptions(int argc, char** argv, Options& o) {
  if (argc < 1) {
    std::fprintf(stderr,
                 "usage: qx_testhost editor <bundle> [--screenshot out.png] [--cycles N] [--test-layout] "
                 "[--hand-back] [--dialog-tag TAG]\n");
    return false;
  }
  o.bundle = argv[0];
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc)
      o.screenshot = argv[++i];
    else if (!std::strcmp(argv[i], "--cycles") && i + 1 < argc)
      o.cycles = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--test-layout"))
      gLayout = true;
    else if (!std::strcmp(argv[i], "--hand-back"))
      o.handBack = true;
    else if (!std::strcmp(argv[i], "--dialog-tag") && i + 1 < argc)
      o.dialogTag = std::atoi(argv[++i]);
  }
  return true;
}

// What every step works with: the plug-in's controller, the host's handler, window and run
// loop; once the first editor is open, its size and how many descriptors were open before it.
struct Host {
  IEditController* ctrl;
  ComponentHandler& handler;
  Display& display;
  HostRunLoop& loop;
  size_t hostTimers;  // the host's own: what stays registered while no editor is open
  int W = 0, H = 0;
  int fdsBefore = 0;

  void* parent() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(display.window)); }
  // Nothing of an editor left with the run loop: no descriptor, only the host's own timers.
  bool nothingRegistered() const { return loop.fdCount() == 0 && loop.timerCount() == hostTimers; }
  // Until the editor has taken all the input sent so far: the server has made its events,
  // the editor has read its descriptor dry, and then its timers have come round once, for
  // events it read while it waited for a reply (the toolkit's service timer runs every
  // 16 ms; a timer due within the run is called before the run ends, however late).
  void settle() {
    display.sync();
    const uint64_t end = nowMs() + kPatienceMs;
    while (loop.run(0) > 0 && nowMs() < end) {
    }
    loop.runFor(40);
  }
  // Until the editor's pixel (ex, ey) is the colour wanted.
  void awaitColour(int ex, int ey, uint32_t want) {
    loop.runUntil([&] { return at(display.grab(), display, ex, ey) == want; });
  }
  // The view given the host's run loop as its frame and attached to the host window.
  tresult attach(IPlugView* view) {
    view->setFrame(&loop);
    return view->attached(parent(), kPlatformTypeX11EmbedWindowID);
  }
  void closeView(IPlugView*& view) {
    if (!view) return;
    view->removed();
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
  }
};

// The host window leaves room around the editor, whose size a first view tells.
void sizeWindowToEditor(IEditController* ctrl, Display& display) {
  if (IPlugView* probe = ctrl->createView(Vst::ViewType::kEditor)) {
    ViewRect r{};
    if (probe->getSize(&r) == kResultOk) {
      display.width = std::max(400, r.getWidth() + 100);
      display.height = std::max(300, r.getHeight() + 100);
    }
    probe->release();
  }
}

// The editor made, sized and attached to the host window; null when there is none.
IPlugView* openEditor(Host& h) {
  IPlugView* view = h.ctrl->createView(Vst::ViewType::kEditor);
  check(view != nullptr, "createView(\"editor\") gives an editor");
  if (!view) return nullptr;
  check(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue, "X11EmbedWindowID is supported");
  ViewRect size{};
  check(view->getSize(&size) == kResultOk && size.getWidth() > 0 && size.getHeight() > 0, "getSize answers a size");
  const int W = size.getWidth(), H = size.getHeight();
  h.W = W;
  h.H = H;
  if (gLayout) {
    check(W == 300 && H == 200, "the size is the template's 300 x 200");
    check(view->canResize() == kResultFalse, "an editor whose minimum and maximum size agree does not resize");
  }
  if (view->canResize() == kResultFalse) {
    ViewRect bigger{0, 0, W + 200, H + 200};
    check(view->checkSizeConstraint(&bigger) == kResultTrue && bigger.getWidth() == W && bigger.getHeight() == H,
          "checkSizeConstraint keeps the size of an editor that does not resize");
  }
  h.fdsBefore = openFdCount();
  check(h.attach(view) == kResultOk, "attached to the host window");
  auto kids = h.display.children();
  int gx = -1, gy = -1, gw = 0, gh = 0;
  check(kids.size() == 1 && h.display.geometry(kids[0], gx, gy, gw, gh) && gx == 0 && gy == 0 && gw == W && gh == H,
        "one child window of the editor's size at the parent's origin");
  check(h.loop.fdCount() == 1, "the X connection's descriptor is registered with the host's run loop");
  check(h.loop.timerCount() > h.hostTimers, "the editor's timers are registered with the host's run loop");
  return view;
}

// Something drawn in the editor's area; with the test module, its background, the knob at
// its first value and the button off.
bool showsFirstPicture(const Host& h, const std::vector<uint32_t>& px) {
  if (!gLayout) return drawn(px, h.display, h.W, h.H);
  return at(px, h.display, kBackX, kBackY) == kBack && at(px, h.display, kKnobX, kKnobY) == knobFrame(0.5) &&
         at(px, h.display, kButtonX, kButtonY) == kButtonOff;
}

void checkFirstPicture(Host& h, const std::string& screenshot) {
  Display& display = h.display;
  h.loop.runUntil([&] { return showsFirstPicture(h, display.grab()); });
  auto px = display.grab();
  check(!px.empty(), "the host window can be read back");
  if (!screenshot.empty()) check(display.savePNG(px, screenshot), "screenshot saved to " + screenshot);
  check(drawn(px, display, h.W, h.H), "the editor's picture is in the host window");
  check(at(px, display, h.W + 10, 10) == 0, "outside the editor the host window is untouched");
  if (!gLayout) return;
  checkColour(px, display, kBackX, kBackY, kBack, "background bitmap drawn");
  checkColour(px, display, kKnobX, kKnobY, knobFrame(0.5), "knob drawn at its value 0.5");
  checkColour(px, display, kButtonX, kButtonY, kButtonOff, "button drawn off");
}

// The test module's ticker, turned red and green by a 50 ms toolkit timer, is seen in both
// colours while the run loop runs. Without the test module there is no ticker to watch.
bool tickerRepaints(Host& h) {
  if (!gLayout) return true;
  bool seenRed = false, seenGreen = false;
  h.loop.runUntil([&] {
    const uint32_t c = at(h.display.grab(), h.display, kTickX, kTickY);
    seenRed |= c == kTickRed;
    seenGreen |= c == kTickGreen;
    return seenRed && seenGreen;
  });
  return seenRed && seenGreen;
}

void checkTimerTicks(Host& h) {
  check(tickerRepaints(h), "a 50 ms toolkit timer ticks on the run loop and its view is repainted");
}

// Runs the loop until an edit of the parameter has ended (endEdit), at most the loop's wait.
void runUntilEditEnds(Host& h, ParamID id) {
  h.loop.runUntil([&] { return kinds(h.handler.edits(), id).find('e') != std::string::npos; });
}

// Press, move out of the knob and out of the window, release outside the knob.
void checkKnobDrag(Host& h) {
  Display& display = h.display;
  h.handler.reset();
  display.moveTo(kKnobX, kKnobY);
  h.settle();
  display.press(1);
  h.settle();
  display.moveTo(kKnobX, kKnobY - 25);
  h.settle();
  display.moveTo(kKnobX, kKnobY - 100);  // above the editor's window
  h.settle();
  display.moveTo(kKnobX, kKnobY - 50);
  h.settle();
  display.releaseButton(1);
  runUntilEditEnds(h, kGain);
  const std::string dragEdits = kinds(h.handler.edits(), kGain);
  check(dragEdits.size() >= 3 && dragEdits.front() == 'b' && dragEdits.back() == 'e' &&
            dragEdits.find('p') != std::string::npos && std::count(dragEdits.begin(), dragEdits.end(), 'b') == 1,
        "drag reports beginEdit, performEdit, endEdit (" + dragEdits + ")");
  check(std::fabs(h.ctrl->getParamNormalized(kGain) - 0.75) < 1e-6,
        "50 px up moves the gain from 0.5 to 0.75 (" + std::to_string(h.ctrl->getParamNormalized(kGain)) + ")");
  double lastPerform = -1;
  for (auto& e : h.handler.edits())
    if (e.id == kGain && e.kind == ComponentHandler::Edit::Perform) lastPerform = e.value;
  check(std::fabs(lastPerform - 0.75) < 1e-6, "the last performEdit carries 0.75");
  h.awaitColour(kKnobX, kKnobY, knobFrame(0.75));
  const auto px = display.grab();
  checkColour(px, display, kKnobX, kKnobY, knobFrame(0.75), "the knob is repainted at 0.75");
}

void checkWheel(Host& h) {
  h.handler.reset();
  h.display.click(kKnobX, kKnobY, 4);
  runUntilEditEnds(h, kGain);
  check(std::fabs(h.ctrl->getParamNormalized(kGain) - 0.85) < 1e-6 && kinds(h.handler.edits(), kGain) == "bpe",
        "one wheel notch up adds the wheel step 0.1 (" + std::to_string(h.ctrl->getParamNormalized(kGain)) + ", " +
            kinds(h.handler.edits(), kGain) + ")");
}

void checkHostChangeRepaints(Host& h) {
  h.ctrl->setParamNormalized(kGain, 0.0);
  h.awaitColour(kKnobX, kKnobY, knobFrame(0.0));
  const auto px = h.display.grab();
  checkColour(px, h.display, kKnobX, kKnobY, knobFrame(0.0), "a host change of the gain repaints the knob");
}

// A click on the button, then Return on the focused button, from the keyboard and from the host.
void checkButton(Host& h, IPlugView* view) {
  Display& display = h.display;
  ComponentHandler& handler = h.handler;
  handler.reset();
  display.click(kButtonX, kButtonY);
  runUntilEditEnds(h, kBypass);
  check(h.ctrl->getParamNormalized(kBypass) == 1.0 && kinds(handler.edits(), kBypass) == "bpe",
        "a click switches the button on (" + kinds(handler.edits(), kBypass) + ")");
  h.awaitColour(kButtonX, kButtonY, kButtonOn);
  const auto px = display.grab();
  check(at(px, display, kButtonX, kButtonY) == kButtonOn, "the button is repainted on");
  handler.reset();
  const uint8_t ret = display.keycodeOf(0xff0d);
  display.fake(2, ret);
  display.fake(3, ret);
  runUntilEditEnds(h, kBypass);
  check(ret != 0 && h.ctrl->getParamNormalized(kBypass) == 0.0 && kinds(handler.edits(), kBypass) == "bpe",
        "Return on the focused button switches it off (" + kinds(handler.edits(), kBypass) + ")");
  check(view->onKeyDown(0, 4 /* KEY_RETURN */, 0) == kResultTrue && h.ctrl->getParamNormalized(kBypass) == 1.0,
        "Return from the host (onKeyDown) reaches the focused button");
}

// A drag from the editor's centre; whatever edits it makes are bracketed.
void checkDragBracketed(Host& h) {
  Display& display = h.display;
  h.handler.reset();
  display.moveTo(h.W / 2, h.H / 2);
  h.settle();
  display.press(1);
  h.settle();
  display.moveTo(h.W / 2, h.H / 2 - 30);
  h.settle();
  display.releaseButton(1);
  h.settle();
  bool bracketed = true;
  for (auto& e : h.handler.edits()) {
    const std::string k = kinds(h.handler.edits(), e.id);
    bracketed &= std::count(k.begin(), k.end(), 'b') == std::count(k.begin(), k.end(), 'e') &&
                 (k.empty() || (k.front() == 'b' && k.back() == 'e'));
  }
  check(bracketed, "a drag in the editor brackets its edits with beginEdit and endEdit");
}

// One click on every parameter's control, as a user clicks, counting the file dialogs each opens.
void clickEveryControl(Host& h, const Options& o) {
  Display& display = h.display;
  HostRunLoop& loop = h.loop;
  std::set<int32> settable;
  for (int32 i = 0, n = h.ctrl->getParameterCount(); i < n; ++i) {
    Vst::ParameterInfo info{};
    if (h.ctrl->getParameterInfo(i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsReadOnly) == 0)
      settable.insert(static_cast<int32>(info.id));
  }
  const auto controls = laidOutControls(o.bundle + "/Contents/Resources/plug.uidesc");
  DialogProbe dialogs;
  const bool probing = dialogs.install();
  int clicks = 0, dialogTagClicks = 0, dialogTagDialogs = 0, total = 0;
  std::string tooMany;
  for (const auto& control : controls) {
    if (!settable.count(control.tag) || control.w <= 0 || control.h <= 0) continue;
    const int before = dialogs.started();
    display.moveTo(control.x + control.w / 2, control.y + control.h / 2);
    h.settle();
    display.press(1);
    display.releaseButton(1);
    h.settle();
    // The dialog runs as a process of its own, which notes its start when the machine
    // gets to it: the control that opens one is given the time.
    if (control.tag == o.dialogTag) loop.runUntil([&] { return dialogs.started() > before; });
    // Every dialog the click started ends (cancelled) and the editor takes its end; by then
    // each has noted its start.
    loop.runUntil([] { return !DialogProbe::running(); });
    const int opened = dialogs.started() - before;
    ++clicks;
    total += opened;
    if (opened > 1)
      tooMany +=
          " " + control.viewClass + " of tag " + std::to_string(control.tag) + ": " + std::to_string(opened) + ";";
    if (control.tag == o.dialogTag) {
      ++dialogTagClicks;
      dialogTagDialogs += opened;
    }
  }
  check(probing && clicks > 0,
        "a click on each of the " + std::to_string(clicks) + " parameter controls the UI description lays out");
  // A dialog that a timer of the editor started after its click was counted shows here.
  loop.runFor(500);
  loop.runUntil([] { return !DialogProbe::running(); });
  check(dialogs.started() == total, "every dialog started within its click's time (" +
                                        std::to_string(dialogs.started()) + " started, " + std::to_string(total) +
                                        " counted)");
  check(tooMany.empty(), "no click opens more than one file dialog (" + std::to_string(total) + " in all" +
                             (tooMany.empty() ? std::string() : "," + tooMany) + ")");
  if (o.dialogTag >= 0)
    check(dialogTagClicks > 0 && dialogTagDialogs == dialogTagClicks,
          "a click on the control of tag " + std::to_string(o.dialogTag) + " opens one file dialog (" +
              std::to_string(dialogTagClicks) + " clicks, " + std::to_string(dialogTagDialogs) + " dialogs)");
}

// Where a click makes an edit: the test module's button, or the middle of the first control
// the UI description lays out for a parameter the host may set, other than one that opens
// a dialog. False when there is none.
bool editClickPoint(Host& h, const Options& o, int& x, int& y) {
  if (gLayout) {
    x = kButtonX;
    y = kButtonY;
    return true;
  }
  for (const auto& control : laidOutControls(o.bundle + "/Contents/Resources/plug.uidesc")) {
    Vst::ParameterInfo info{};
    bool settable = false;
    for (int32 i = 0, n = h.ctrl->getParameterCount(); i < n && !settable; ++i)
      settable = h.ctrl->getParameterInfo(i, info) == kResultOk && static_cast<int32>(info.id) == control.tag &&
                 (info.flags & Vst::ParameterInfo::kIsReadOnly) == 0;
    if (!settable || control.tag == o.dialogTag || control.w <= 0 || control.h <= 0) continue;
    x = control.x + control.w / 2;
    y = control.y + control.h / 2;
    return true;
  }
  return false;
}

void checkClose(Host& h, IPlugView*& view) {
  h.closeView(view);
  check(h.display.awaitChildren(0), "removed destroys the editor's window");
  check(h.nothingRegistered(), "removed unregisters every descriptor and timer");
}

void checkOpenedAgainAndAgain(Host& h, int cycles) {
  if (gLayout) h.ctrl->setParamNormalized(kGain, 0.5);
  bool allOpened = true, allClean = true;
  for (int i = 0; i < cycles; ++i) {
    IPlugView* view = h.ctrl->createView(Vst::ViewType::kEditor);
    if (!view) {
      allOpened = false;
      break;
    }
    allOpened &= h.attach(view) == kResultOk;
    h.loop.runFor(i % 4 == 0 ? 60 : 5);
    h.closeView(view);
    allClean &= h.nothingRegistered();
  }
  check(allOpened, std::to_string(cycles) + " editors opened one after another");
  check(allClean && h.display.awaitChildren(0),
        "each closed without leaving a window, descriptor handler or timer behind");
  check(openFdCount() == h.fdsBefore,
        "no file descriptor left open (" + std::to_string(openFdCount()) + " vs " + std::to_string(h.fdsBefore) + ")");
}

// Two editors at once: closing the later one leaves the earlier one's timers running.
void checkTwoEditors(Host& h) {
  HostRunLoop& loop = h.loop;
  IPlugView* first = h.ctrl->createView(Vst::ViewType::kEditor);
  IPlugView* second = h.ctrl->createView(Vst::ViewType::kEditor);
  check(h.attach(first) == kResultOk && h.attach(second) == kResultOk && h.display.children().size() == 2 &&
            loop.fdCount() == 2,
        "two editors open side by side, each with its own window and descriptor");
  loop.runFor(60);
  h.closeView(second);
  check(tickerRepaints(h) && loop.fdCount() == 1 && loop.timerCount() > h.hostTimers,
        "after the later editor closes, the earlier one's timers still run");
  h.closeView(first);
  check(h.display.awaitChildren(0) && h.nothingRegistered(), "and both close cleanly");
}

// Close while a timer is due: the host's own timer, dispatched first, closes the editor.
void checkCloseFromDueTimer(Host& h, ActionTimer& closer) {
  HostRunLoop& loop = h.loop;
  IPlugView* view = h.ctrl->createView(Vst::ViewType::kEditor);
  h.attach(view);
  loop.runFor(60);
  std::vector<L::ITimerHandler*> stale;
  std::vector<L::IEventHandler*> staleFds;
  for (auto* t : loop.timerHandlers())
    if (t != &closer) {
      t->addRef();
      stale.push_back(t);
    }
  for (auto* f : loop.eventHandlers()) {
    f->addRef();
    staleFds.push_back(f);
  }
  closer.action = [&] { h.closeView(view); };
  closer.armed = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(80));  // every timer is due now
  loop.fireDueTimers();
  check(view == nullptr && h.nothingRegistered(),
        "closing from a host timer while the editor's timers are due unregisters them");
  // A careless host that calls handlers it no longer has registered: nothing happens.
  for (auto* t : stale) {
    t->onTimer();
    t->release();
  }
  for (auto* f : staleFds) {
    f->onFDIsSet(0);
    f->release();
  }
  check(h.display.awaitChildren(0), "handlers called after the editor closed do nothing");
  closer.action = nullptr;  // it held this step's view
}

void checkWithoutRunLoop(Host& h) {
  Display& display = h.display;
  HostRunLoop& loop = h.loop;
  loop.offerRunLoop = false;
  if (gLayout) h.ctrl->setParamNormalized(kGain, 0.5);
  IPlugView* view = h.ctrl->createView(Vst::ViewType::kEditor);
  check(h.attach(view) == kResultOk && h.nothingRegistered(),
        "without a host run loop the editor opens and registers nothing");
  // Nothing to run: the editor painted when it was attached, the server shows it.
  auto shown = [&](const std::vector<uint32_t>& px) {
    return gLayout ? at(px, display, kKnobX, kKnobY) == knobFrame(0.5) && at(px, display, kBackX, kBackY) == kBack
                   : drawn(px, display, h.W, h.H);
  };
  await([&] { return shown(display.grab()); });
  auto px = display.grab();
  check(shown(px), "without a host run loop the editor's picture is on screen");
  if (gLayout) {
    h.ctrl->setParamNormalized(kGain, 1.0);
    ViewRect ignored{};
    view->getSize(&ignored);  // any call from the host lets the editor catch up
    await([&] { return at(display.grab(), display, kKnobX, kKnobY) == knobFrame(1.0); });
    px = display.grab();
    check(at(px, display, kKnobX, kKnobY) == knobFrame(1.0),
          "without a host run loop a host call repaints what changed");
  }
  h.closeView(view);
  check(h.display.awaitChildren(0), "and it closes cleanly");
  loop.offerRunLoop = true;
}

}  // namespace

int runEditorMode(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;

  std::string error;
  auto module = Module::load(options.bundle, error);
  if (!module) {
    std::fprintf(stderr, "cannot load %s: %s\n", options.bundle.c_str(), error.c_str());
    return 1;
  }
  const ClassRecord* cls = nullptr;
  for (auto& c : module->classes())
    if (c.isAudioModule()) {
      cls = &c;
      break;
    }
  if (!cls) return 1;
  auto inst = Instance::create(*module, *cls, error);
  if (!inst || !inst->controller()) {
    std::fprintf(stderr, "cannot create the plug-in: %s\n", error.c_str());
    return 1;
  }
  IEditController* ctrl = inst->controller();
  // As hosts that keep their own copy of every value: each edit straight back to the
  // controller, from inside performEdit.
  if (options.handBack) {
    inst->handler().handBackTo(ctrl);
    std::printf("the host hands every performEdit back to setParamNormalized at once\n");
  }

  Display display;
  sizeWindowToEditor(ctrl, display);
  if (!display.open()) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  check(display.haveXTest, "the X server offers XTest");
  HostRunLoop loop;
  ActionTimer closer;
  loop.registerTimer(&closer, 1);
  Host host{ctrl, inst->handler(), display, loop, loop.timerCount()};

  IPlugView* view = openEditor(host);
  if (!view) return 1;
  checkFirstPicture(host, options.screenshot);
  if (gLayout) {
    checkTimerTicks(host);
    checkKnobDrag(host);
    checkWheel(host);
    checkHostChangeRepaints(host);
    checkButton(host, view);
  } else {
    checkDragBracketed(host);
    clickEveryControl(host, options);
  }
  checkClose(host, view);
  checkOpenedAgainAndAgain(host, options.cycles);
  checkTwoEditors(host);
  checkCloseFromDueTimer(host, closer);
  checkWithoutRunLoop(host);

  loop.unregisterTimer(&closer);
  runVst2Editor(display, bundleBinaryPath(options.bundle), host.W, host.H);
  int editX = 0, editY = 0;
  if (editClickPoint(host, options, editX, editY))
    runVst2EditorWaitingHost(display, bundleBinaryPath(options.bundle), editX, editY);
  display.close();
  inst.reset();
  module.reset();
  std::printf("%d passed, %d failed\n", gPassed, gFailed);
  return gFailed == 0 ? 0 : 1;
}
