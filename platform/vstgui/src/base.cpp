// Colours, attributes, the resource folder and timers.
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vstgui/lib/cvstguitimer.h"
#include "vstgui/lib/resources.h"
#include "vstgui/lib/vstguibase.h"
#include "vstgui/uidescription/uiattributes.h"

namespace VSTGUI {

//------------------------------------------------------------------------
namespace {
// Answers -1 for anything that is not a hex digit, which the colour parser checks for.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strips only spaces, tabs, CR and LF at both ends; inner whitespace stays.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}
}  // namespace

// "#RRGGBB" sets alpha to 255, and "#RRGGBBAA" sets it from the last pair. For example, "#FF8000"
// gives 255, 128, 0, 255. All four channels are written only after every pair parses, so a failed
// parse leaves the colour as it was.
bool CColor::fromString(const std::string& textIn) {
  const std::string text = trim(textIn);
  if (text.size() != 7 && text.size() != 9) return false;
  if (text[0] != '#') return false;
  uint8 v[4] = {0, 0, 0, 255};
  // (size - 1) / 2 pairs: 3 for seven characters, 4 for nine.
  for (size_t i = 0; i < (text.size() - 1) / 2; ++i) {
    const int hi = hexDigit(text[1 + 2 * i]);
    const int lo = hexDigit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    v[i] = static_cast<uint8>(hi * 16 + lo);
  }
  red = v[0];
  green = v[1];
  blue = v[2];
  alpha = v[3];
  return true;
}

// Always writes alpha, so the text reads back through fromString to the same colour.
std::string CColor::toString() const {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "#%02X%02X%02X%02X", red, green, blue, alpha);
  return buf;
}

//------------------------------------------------------------------------
const std::string* UIAttributes::getAttributeValue(const std::string& name) const {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

bool UIAttributes::stringToDouble(const std::string& textIn, double& d) {
  const std::string text = trim(textIn);
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno only on failure, so it is cleared first to avoid seeing an earlier ERANGE.
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The whole trimmed text must be consumed: "1.5x", overflow, infinity and NaN are all rejected.
  if (end == text.c_str() || *end != 0 || errno == ERANGE || !std::isfinite(v)) return false;
  d = v;
  return true;
}

// Base 10 only. The range check against int32 rejects "3000000000" even though it fits in long
// long.
bool UIAttributes::stringToInteger(const std::string& textIn, int32& i) {
  const std::string text = trim(textIn);
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != 0 || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  i = static_cast<int32>(v);
  return true;
}

// Case-sensitive and limited to these four spellings: "True" or "yes" fail.
bool UIAttributes::stringToBool(const std::string& textIn, bool& b) {
  const std::string text = trim(textIn);
  if (text == "true" || text == "1") {
    b = true;
    return true;
  }
  if (text == "false" || text == "0") {
    b = false;
    return true;
  }
  return false;
}

// Splits at the first comma only, so "1,2,3" fails because "2,3" is not a number. Each side is
// trimmed by stringToDouble.
bool UIAttributes::stringToPoint(const std::string& text, CPoint& p) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return false;
  double x, y;
  if (!stringToDouble(text.substr(0, comma), x) || !stringToDouble(text.substr(comma + 1), y)) return false;
  p = CPoint(x, y);
  return true;
}

bool UIAttributes::getBooleanAttribute(const std::string& name, bool& value) const {
  auto* s = getAttributeValue(name);
  return s && stringToBool(*s, value);
}

bool UIAttributes::getIntegerAttribute(const std::string& name, int32& value) const {
  auto* s = getAttributeValue(name);
  if (!s) return false;
  if (stringToInteger(*s, value)) return true;
  double d;
  // A value such as "2.7" fails the integer parse and is taken here as a truncated double; -2.7
  // becomes -2.
  if (stringToDouble(*s, d) && d >= INT32_MIN && d <= INT32_MAX) {
    value = static_cast<int32>(d);
    return true;
  }
  return false;
}

bool UIAttributes::getDoubleAttribute(const std::string& name, double& value) const {
  auto* s = getAttributeValue(name);
  return s && stringToDouble(*s, value);
}

bool UIAttributes::getPointAttribute(const std::string& name, CPoint& value) const {
  auto* s = getAttributeValue(name);
  return s && stringToPoint(*s, value);
}

bool UIAttributes::getRectAttribute(const std::string& name, CRect& value) const {
  std::vector<std::string> parts;
  // Exactly four comma-separated numbers are needed; "0,0,10" or "0,0,10,10,5" fail.
  if (!getStringArrayAttribute(name, parts) || parts.size() != 4) return false;
  double v[4];
  for (int i = 0; i < 4; ++i)
    if (!stringToDouble(parts[static_cast<size_t>(i)], v[i])) return false;
  value = CRect(v[0], v[1], v[2], v[3]);
  return true;
}

bool UIAttributes::getStringArrayAttribute(const std::string& name, std::vector<std::string>& values) const {
  auto* s = getAttributeValue(name);
  if (!s) return false;
  values.clear();
  size_t start = 0;
  while (true) {
    const auto comma = s->find(',', start);
    // An empty value yields one empty entry, and a trailing comma yields an empty last entry.
    values.push_back(trim(s->substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

//------------------------------------------------------------------------
// Resources
//------------------------------------------------------------------------
namespace {
// The function-local static is built on first use, so it is ready even when called from other
// static constructors.
std::string& resourceOverride() {
  static std::string folder;
  return folder;
}

// The file of the shared object (or program) that holds this function.
std::string moduleFilePath() {
  Dl_info info{};
  // dladdr on a function of this module names the shared object that holds this code rather than
  // the host program.
  if (dladdr(reinterpret_cast<void*>(&moduleFilePath), &info) == 0 || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  // Symlinks are resolved so that the parent folders are those of the real file. If resolving
  // fails, the unresolved name is used.
  if (!realpath(info.dli_fname, resolved)) return info.dli_fname;
  return resolved;
}

// "/a/b" gives "/a", "/x" gives "/", and a name without a slash gives ".".
std::string parentDir(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
}  // namespace

std::string getResourceFolder() {
  // A folder set through setResourceFolder wins. When the module path is unknown, "." is answered
  // without "/Resources".
  if (!resourceOverride().empty()) return resourceOverride();
  // <bundle>/Contents/<arch>/<name>.so -> <bundle>/Contents/Resources
  const std::string file = moduleFilePath();
  if (file.empty()) return ".";
  return parentDir(parentDir(file)) + "/Resources";
}

void setResourceFolder(const std::string& folder) { resourceOverride() = folder; }

std::string getResourcePath(const std::string& name) {
  // Absolute paths pass through unchanged; anything else is joined to the resource folder.
  if (!name.empty() && name[0] == '/') return name;
  return getResourceFolder() + "/" + name;
}

//------------------------------------------------------------------------
// Timers
//------------------------------------------------------------------------
IdStringPtr CVSTGUITimer::kMsgTimer = "timer";

namespace {
// The built-in source: a virtual clock that only moves when told to.
class VirtualClock : public ITimerSource {
 public:
  struct Entry {
    CVSTGUITimer* timer;
    uint64 due;
  };
  // The timer's earlier entry is removed first, so each timer has at most one entry. A fire time
  // of 0 counts as 1 ms so that advance always moves forward.
  void timerStarted(CVSTGUITimer* timer) override {
    timerStopped(timer);
    entries.push_back({timer, now + std::max<uint32>(1, timer->getFireTime())});
  }
  void timerStopped(CVSTGUITimer* timer) override {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.timer == timer; }),
                  entries.end());
  }
  // Fires due timers in order of due time, moving the clock to each. A 10 ms timer advanced by 25
  // fires at 10 and 20, then the clock rests at 25. The earliest entry is searched again on every
  // pass because fire may stop timers and erase entries.
  void advance(uint32 ms) {
    const uint64 target = now + ms;
    while (true) {
      // The earliest due timer at or before the target time.
      auto it = std::min_element(entries.begin(), entries.end(),
                                 [](const Entry& a, const Entry& b) { return a.due < b.due; });
      if (it == entries.end() || it->due > target) break;
      now = it->due;
      CVSTGUITimer* t = it->timer;
      // The timer is rescheduled before it fires, so a callback that calls setFireTime or stop
      // replaces or removes this new entry.
      it->due = now + std::max<uint32>(1, t->getFireTime());
      // The timer is retained across fire so a callback that releases it cannot destroy it
      // mid-call.
      t->remember();
      t->fire();
      t->forget();
    }
    now = target;
  }
  std::vector<CVSTGUITimer*> running() const {
    std::vector<CVSTGUITimer*> r;
    for (auto& e : entries) r.push_back(e.timer);
    return r;
  }

 private:
  std::vector<Entry> entries;
  uint64 now{0};
};

VirtualClock& virtualClock() {
  static VirtualClock clock;
  return clock;
}

ITimerSource*& installedSource() {
  static ITimerSource* source = nullptr;
  return source;
}

std::vector<CVSTGUITimer*>& runningTimers() {
  static std::vector<CVSTGUITimer*> timers;
  return timers;
}

// With no installed source, the virtual clock drives the timers.
ITimerSource& currentSource() {
  return installedSource() ? *installedSource() : static_cast<ITimerSource&>(virtualClock());
}
}  // namespace

// Each running timer is stopped on the old source before the switch and restarted on the new one.
// Passing null returns the timers to the virtual clock.
void setTimerSource(ITimerSource* source) {
  ITimerSource& old = currentSource();
  for (auto* t : runningTimers()) old.timerStopped(t);
  installedSource() = source;
  for (auto* t : runningTimers()) currentSource().timerStarted(t);
}

ITimerSource* getTimerSource() { return installedSource(); }

void advanceTimers(uint32 ms) {
  // Only the virtual clock is moved by hand; an installed source keeps its own time.
  if (installedSource()) return;
  virtualClock().advance(ms);
}

CVSTGUITimer::CVSTGUITimer(CBaseObject* timerObject_, uint32 fireTime_, bool doStart)
    : timerObject(timerObject_), fireTime(fireTime_) {
  if (doStart) start();
}

CVSTGUITimer::CVSTGUITimer(const CallbackFunc& cb, uint32 fireTime_, bool doStart) : callback(cb), fireTime(fireTime_) {
  if (doStart) start();
}

// Stopping here takes the timer out of runningTimers and out of the source, so neither keeps a
// pointer to a destroyed timer.
CVSTGUITimer::~CVSTGUITimer() noexcept { stop(); }

// Starting twice does nothing. Listing the timer in runningTimers lets setTimerSource move it
// later.
bool CVSTGUITimer::start() {
  if (running) return true;
  running = true;
  runningTimers().push_back(this);
  currentSource().timerStarted(this);
  return true;
}

bool CVSTGUITimer::stop() {
  if (!running) return true;
  running = false;
  auto& v = runningTimers();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  currentSource().timerStopped(this);
  return true;
}

bool CVSTGUITimer::setFireTime(uint32 newFireTime) {
  fireTime = newFireTime;
  // A running timer is restarted, so the new period counts from the current time.
  if (running) {
    currentSource().timerStopped(this);
    currentSource().timerStarted(this);
  }
  return true;
}

// A stopped timer ignores late calls. A callback takes precedence over the notified object.
void CVSTGUITimer::fire() {
  if (!running) return;
  if (callback)
    callback(this);
  else if (timerObject)
    timerObject->notify(this, kMsgTimer);
}

}  // namespace VSTGUI
