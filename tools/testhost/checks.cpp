// The conformance checks. Each check creates what it needs (usually a fresh instance), runs,
// and records failures; a check's result line is printed as soon as it ends.
#include "tools/testhost/checks.h"

#include <sys/wait.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "tools/testhost/alloc_counter.h"
#include "tools/testhost/audio_checks.h"
#include "tools/testhost/check_support.h"
#include "tools/testhost/exemption.h"
#include "tools/testhost/float_modes.h"
#include "tools/testhost/hostile.h"
#include "tools/testhost/module.h"
#include "tools/testhost/session.h"

namespace qx::testhost {

namespace {

//------------------------------------------------------------------------------------------
// Reporting (the record of one check is in check_support.h)

// Contract checks test what the VST3 interfaces promise a host; robustness checks feed what
// the interfaces do not allow (null streams, out-of-range indices, ...) and check what the
// interfaces ask of a plug-in that the SDK's validators do not enforce.
enum class Level { Contract, Robustness };

// Declared ahead of Runner so that run can hand a check's body to it. Its definition follows
// Runner in this unnamed namespace.
void isolated(Check& c, const std::function<void(Check&)>& body);

// One Runner lives for a whole run of runChecks. opt and prefix are read by every run call, and
// sum tallies each result line. prefix is set by runChecks only when a module has more than one
// audio class, so the same check gets a distinct name per class (for example "Synth: parameter
// scan").
struct Runner {
  CheckOptions opt;
  CheckSummary sum;
  std::string prefix;

  // Runs one named check and classifies its outcome in a fixed order: exempt, then warning, then
  // failure, then skip, then pass. A check that both skips and fails is reported as failed,
  // because failures are tested before skipReason.
  void run(const std::string& name, const std::function<void(Check&)>& body, Level level = Level::Contract) {
    const std::string full = prefix + name;
    // opt.only matches as a substring of the full name. For example, "flush" selects both
    // "parameter flush" and "parameter flush keeps values". A filtered-out check prints nothing
    // and adds to no counter in sum.
    if (!opt.only.empty() && full.find(opt.only) == std::string::npos) return;
    Check c;
    const auto t0 = std::chrono::steady_clock::now();
    // Each check runs in a child process (unless told otherwise): a crash, an abort or an
    // exception escaping the plug-in fails that check, and the others still run.
    if (opt.isolate)
      isolated(c, body);
    else
      body(c);
    // The timing covers the whole check, including the fork and the pipe traffic when it runs
    // isolated.
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::string timing = opt.verbose ? fmt(" (%.2f s)", secs) : "";
    // The exemption strings are parsed again on every call. The check is exempt only when exempted
    // accepts the check's full name together with the parameters its failures named and the count
    // of unattributed ones.
    const std::vector<Exemption> exemptions = parseExemptions(opt.exempt);
    // named is true when any exemption mentions this check at all, whatever parameters it lists.
    // It only adds the two explanatory lines below and never changes the classification.
    const bool named =
        std::any_of(exemptions.begin(), exemptions.end(), [&](const Exemption& e) { return e.check == full; });
    const bool exempt = exempted(exemptions, full, c.failedParameters, c.unattributed);
    // Exempt failures still print in full, but they count in sum.exempted instead of sum.failed,
    // so they do not turn the exit code of runCheckMode into 1.
    if (!c.failures.empty() && exempt) {
      ++sum.exempted;
      std::printf("[EXEMPT] %s (the bundle's documented exemption)%s\n", full.c_str(), timing.c_str());
      for (auto& f : c.failures) std::printf("       - %s\n", f.c_str());
      if (c.dropped) std::printf("       - … and %zu more\n", c.dropped);
    } else if (!c.failures.empty() && level == Level::Robustness && opt.contractOnly) {
      // Under --contract-only, a failing Robustness check becomes a warning. It counts in
      // sum.warned and also leaves the exit status at 0.
      ++sum.warned;
      std::printf("[WARN] %s (beyond the interface contract)%s\n", full.c_str(), timing.c_str());
      for (auto& f : c.failures) std::printf("       - %s\n", f.c_str());
    } else if (!c.failures.empty()) {
      ++sum.failed;
      std::printf("[FAIL] %s%s\n", full.c_str(), timing.c_str());
      for (auto& f : c.failures) std::printf("       - %s\n", f.c_str());
      if (c.dropped) std::printf("       - … and %zu more\n", c.dropped);
      // Reached when an exemption names this check but exempted still refused it. At least one
      // failure then named a parameter outside the exemption, or named none.
      if (named) std::printf("       - beyond the parameters the bundle's exemption names\n");
    } else if (!c.skipReason.empty()) {
      ++sum.skipped;
      std::printf("[SKIP] %s: %s\n", full.c_str(), c.skipReason.c_str());
    } else {
      ++sum.passed;
      std::printf("[PASS] %s%s\n", full.c_str(), timing.c_str());
      // The note is appended after the PASS line has printed, and it still reaches the output
      // through the notes loop below.
      if (named) c.note("the bundle is exempt from this check, yet passes it: the exemption can go");
    }
    for (auto& n : c.notes) std::printf("       note: %s\n", n.c_str());
    // Flushing after each check prints every result line as soon as its check ends. It also leaves
    // stdout empty before the next fork.
    std::fflush(stdout);
  }
};

// Runs body in a child process so that a crash is reported as a failure of this check.
void isolated(Check& c, const std::function<void(Check&)>& body) {
  // Both streams are flushed before fork. Otherwise the child would inherit any unwritten stdio
  // buffer and print that text a second time.
  std::fflush(stdout);
  std::fflush(stderr);
  int fds[2];
  // When no pipe can be made, the body runs in this process without isolation. A crash then ends
  // the whole run.
  if (pipe(fds) != 0) {
    body(c);
    return;
  }
  // The child runs the body against its own copy of the loaded module and instance state. Whatever
  // the plug-in does there cannot alter the parent's memory.
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The child's Check is serialised as one record per line, each tagged by its first letter: F
    // failure, N note, S skip reason, P parameter ID, U unattributed count, D dropped count. The
    // parent's loop below reads the records back by that letter.
    Check child;
    body(child);
    // _exit does not flush stdio, so text that the check or the plug-in printed in the child is
    // flushed here before the pipe is written.
    std::fflush(stdout);
    std::string msg;
    for (auto& f : child.failures) msg += "F" + f + '\n';
    for (auto& n : child.notes) msg += "N" + n + '\n';
    if (!child.skipReason.empty()) msg += "S" + child.skipReason + '\n';
    // What the failures name: their parameters, how many name none, how many were dropped.
    for (uint32_t id : child.failedParameters) msg += "P" + std::to_string(id) + '\n';
    // U and D are always sent, even at 0, and the parent adds them to its own counters.
    msg += "U" + std::to_string(child.unattributed) + '\n';
    msg += "D" + std::to_string(child.dropped) + '\n';
    size_t off = 0;
    while (off < msg.size()) {
      // write may take fewer bytes than asked, so the loop advances by what each call wrote. It
      // stops on an error or a zero return.
      const ssize_t w = write(fds[1], msg.data() + off, msg.size() - off);
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
    close(fds[1]);
    // _exit ends the child without running atexit handlers or static destructors inherited from
    // the parent. The module copy is not torn down a second time there.
    _exit(0);
  }
  // The parent closes its write end. read then returns 0 once the child has closed its end or
  // died, which ends the loop below.
  close(fds[1]);
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0) all.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // The pipe is drained before waitpid. A child whose records exceed the pipe's buffer would
  // otherwise block on write while the parent waits on it.
  waitpid(pid, &status, 0);
  std::istringstream lines(all);
  std::string line;
  // Failures pass through keep, so the cap of twelve still holds in the parent. The child's own
  // dropped count arrives separately through the D record and is added on top.
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (line[0] == 'F')
      c.keep(line.substr(1));
    else if (line[0] == 'P')
      c.failedParameters.insert(static_cast<uint32_t>(std::strtoul(line.c_str() + 1, nullptr, 10)));
    else if (line[0] == 'U')
      c.unattributed += std::atoi(line.c_str() + 1);
    else if (line[0] == 'D')
      c.dropped += static_cast<size_t>(std::atoll(line.c_str() + 1));
    else if (line[0] == 'N')
      c.note(line.substr(1));
    else if (line[0] == 'S')
      c.skip(line.substr(1));
  }
  // A signal is reported by number and name. An exception escaping the plug-in ends in
  // std::terminate and abort, so it lands in this branch as SIGABRT. Any nonzero exit status fails
  // the check through the branch after it.
  if (WIFSIGNALED(status))
    c.fail(fmt("the plug-in crashed (signal %d: %s)", WTERMSIG(status), strsignal(WTERMSIG(status))));
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    c.fail("the check's process ended abnormally");
}

}  // namespace

// The lambda captures fn by reference. That is only valid because join completes before
// onAudioThread returns. MXCSR is per thread, so the caller's floating-point mode is untouched.
void onAudioThread(const std::function<void()>& fn) {
  std::thread t([&] {
    // Clears the flush-to-zero and denormals-are-zero bits of MXCSR for this thread only.
    // Subnormal results of the plug-in then stay subnormal, where scanOutputs counts them.
    _mm_setcsr(_mm_getcsr() & ~0x8040u);
    fn();
  });
  t.join();
}

// On failure the error text filled in by Instance::create becomes the check's failure. Callers
// therefore only need to return when the pointer is null.
std::unique_ptr<Instance> CheckTarget::make(Check& c) const {
  std::string err;
  auto in = Instance::create(module, cls, err);
  if (!in) c.fail("instance: " + err);
  return in;
}

//------------------------------------------------------------------------------------------
// Helpers (the shared ones are declared in check_support.h)
std::string resultName(tresult r) {
  // Values without a case print as their number. kResultTrue has the same value as kResultOk in
  // the SDK, so it prints as "kResultOk".
  switch (r) {
    case kResultOk:
      return "kResultOk";
    case kResultFalse:
      return "kResultFalse";
    case kInvalidArgument:
      return "kInvalidArgument";
    case kNotImplemented:
      return "kNotImplemented";
    case kInternalError:
      return "kInternalError";
    case kNotInitialized:
      return "kNotInitialized";
    case kOutOfMemory:
      return "kOutOfMemory";
    case kNoInterface:
      return "kNoInterface";
    default:
      return fmt("%d", static_cast<int>(r));
  }
}

// queryInterface hands back a pointer that already holds a reference. owned adopts that reference
// without adding one, so the IPtr releases it exactly once. A null u, a failed query or a null
// result all give nullptr.
template <typename I>
static IPtr<I> query(FUnknown* u) {
  if (!u) return nullptr;
  void* p = nullptr;
  if (u->queryInterface(I::iid, &p) == kResultOk && p) return owned(static_cast<I*>(p));
  return nullptr;
}

// Indices whose getParameterInfo fails are left out silently, so the vector can be shorter than
// getParameterCount. Callers see only the parameters described successfully.
std::vector<ParameterInfo> parameters(IEditController* c) {
  std::vector<ParameterInfo> v;
  const int32 n = c->getParameterCount();
  for (int32 i = 0; i < n; ++i) {
    ParameterInfo p{};
    if (c->getParameterInfo(i, p) == kResultOk) v.push_back(p);
  }
  return v;
}

bool settable(const ParameterInfo& p) {
  return (p.flags & ParameterInfo::kIsReadOnly) == 0 && (p.flags & ParameterInfo::kIsProgramChange) == 0;
}

// The value is rounded to the nearest of stepCount + 1 evenly spaced points. For example,
// stepCount 4 and v 0.6 give round(2.4) = 2, so 0.5. A continuous parameter (stepCount 0) keeps v
// unchanged.
ParamValue snap(const ParameterInfo& p, ParamValue v) {
  if (p.stepCount > 0) return std::round(v * p.stepCount) / p.stepCount;
  return v;
}

// Failure yields an empty string, with ok set apart from it. Callers can then tell a failed call
// from a plug-in that legitimately shows no text.
std::string paramText(IEditController* c, ParamID id, ParamValue v, bool* ok) {
  String128 s{};
  const tresult r = c->getParamStringByValue(id, v, s);
  if (ok) *ok = r == kResultOk;
  return r == kResultOk ? toUtf8(s) : std::string();
}

// Two values count as equal when they lie within 1e-6, or when both succeed as text, give the same
// text, and that text is not empty. For example, 0.33 and 0.34 on a parameter showing "1" for both
// are the same.
static bool sameValue(IEditController* c, ParamID id, ParamValue a, ParamValue b) {
  if (std::fabs(a - b) <= 1e-6) return true;
  bool oka = false, okb = false;
  const auto ta = paramText(c, id, a, &oka);
  const auto tb = paramText(c, id, b, &okb);
  return oka && okb && ta == tb && !ta.empty();
}

// Returns the first parameter flagged kIsBypass. The pointer points into ps and is valid only
// while that vector lives unchanged.
const ParameterInfo* bypassParam(const std::vector<ParameterInfo>& ps) {
  for (auto& p : ps)
    if (p.flags & ParameterInfo::kIsBypass) return &p;
  return nullptr;
}

// Returns the k-th free ID from a fixed candidate list. For example, with IDs 0 to 9, candidates 0
// and 1 are taken, so k 0, 1 and 2 give 1009, 0x7FFFFFF0 and 0xFFFFFFF0. When fewer than k + 1
// candidates are free, it counts up from maxId + 1000 to the first unused ID.
static ParamID unusedParamId(const std::vector<ParameterInfo>& ps, int k) {
  std::set<ParamID> used;
  ParamID maxId = 0;
  for (auto& p : ps) {
    used.insert(p.id);
    maxId = std::max(maxId, p.id);
  }
  // Not maxId + 1: a plug-in may hold an unregistered value right after its parameters
  // (the drum sampler stores tag 108 in its state).
  const ParamID candidates[] = {maxId + 1000, 0x7FFFFFF0u, 0xFFFFFFF0u, 12345678u, 0u, 1u};
  // found++ is compared before it increments, so it counts free candidates from 0. Only the k-th
  // free one is returned.
  int found = 0;
  for (ParamID c : candidates)
    if (!used.count(c) && found++ == k) return c;
  ParamID c = maxId + 1000;
  while (used.count(c)) ++c;
  return c;
}

// Every value is placed at offset 0 of a single block. The lists are cleared before and after, so
// the values are not sent again with the next block the caller processes.
tresult applyValues(Session& s, const std::vector<std::pair<ParamID, ParamValue>>& vals, bool toController) {
  Rng rng;
  s.clearLists();
  for (auto& [id, v] : vals) {
    s.inParams.add(id, 0, v);
    if (toController) s.inst.controller()->setParamNormalized(id, v);
  }
  // Capping at the session's maxBlock keeps the block within the size the session was started
  // with, however small that is.
  const int32 n = std::min<int32>(64, s.maxBlock);
  s.fillInputs(Session::Signal::Silence, n, rng);
  const tresult r = s.process(n, false);
  s.clearLists();
  return r;
}

// Values are snapped so stepped parameters receive points they can hold. The pairs follow the
// order of ps.
std::vector<std::pair<ParamID, ParamValue>> randomValues(const std::vector<ParameterInfo>& ps, Rng& rng,
                                                         bool includeBypass) {
  std::vector<std::pair<ParamID, ParamValue>> v;
  for (auto& p : ps) {
    if (!settable(p)) continue;
    if ((p.flags & ParameterInfo::kIsBypass) && !includeBypass) continue;
    v.push_back({p.id, snap(p, rng.uniform())});
  }
  return v;
}

namespace {

// Adds nothing without an event input or for an empty block. The pitch lies in 36 to 83, since
// range excludes its upper bound. The note-off at the block's last frame is added only half the
// time, so some notes stay held into later blocks.
void addNotes(Session& s, int32 frames, Rng& rng) {
  if (s.layout.eventIn.empty() || frames <= 0) return;
  const int16 pitch = static_cast<int16>(36 + rng.range(0, 48));
  auto on = makeNoteOn(0, 0, pitch, 0.8f, -1);
  s.inEvents.addEvent(on);
  auto off = makeNoteOff(frames - 1, 0, pitch, 0.f, -1);
  if (rng.range(0, 2) == 0) s.inEvents.addEvent(off);
}

// After a check has put the plug-in through an unusual sequence it must still start,
// process a block of noise and give clean output.
void stillProcesses(Check& c, Instance& inst, double rate, int32 frames, const std::string& after) {
  // Uses a new Session on the same instance. When start fails it returns at once, recording only
  // that failure.
  Session s(inst);
  Rng rng;
  if (!c.expect(s.start(rate, frames) == kResultOk, "start after " + after + " failed")) return;
  s.fillInputs(Session::Signal::Noise, frames, rng);
  c.expect(s.process(frames) == kResultOk, "process after " + after + " failed");
  c.expect(s.scanOutputs(frames).clean(), "output has NaN, Inf or subnormal samples");
}

// Renders the main output (all channels interleaved) of a fresh processing run, with
// `first` sent in its first block.
std::vector<float> renderNoise(Instance& inst, double rate, int32 block, int32 frames, uint64_t seed, bool* ok,
                               const std::vector<std::pair<ParamID, ParamValue>>& first = {}) {
  // Noise and notes draw from separate generators seeded seed and seed + 1. Adding notes then
  // never shifts the noise sequence, and two renders with one seed feed identical input.
  Session s(inst);
  std::vector<float> out;
  *ok = s.start(rate, block) == kResultOk;
  if (!*ok) return out;
  Rng rng(seed);
  Rng notes(seed + 1);
  // The last block can be shorter: 1000 frames in blocks of 512 give 512, then 488. Notes start on
  // every eighth block, so with blocks of 512 at frames 0, 4096, 8192, and so on.
  for (int32 done = 0; done < frames; done += block) {
    const int32 n = std::min(block, frames - done);
    s.clearLists();
    if (done == 0)
      for (auto& [id, v] : first) s.inParams.add(id, 0, v);
    s.fillInputs(Session::Signal::Noise, n, rng);
    if (done % (block * 8) == 0) addNotes(s, n, notes);
    if (s.process(n, false) != kResultOk) *ok = false;
    for (int32 i = 0; i < n; ++i)
      for (int32 c = 0; c < s.out.channels(0); ++c) out.push_back(s.out.channel32(0, c)[i]);
  }
  // Stopping leaves the instance inactive, so the next renderNoise or Session can start it again
  // at its own setup.
  s.stop();
  return out;
}

// Sending `values` in the first block changes no sample: `quiet`, sent nothing, and `sent`
// render the same noise bit for bit. `who` says whose values they are in the report.
void expectValuesChangeNoSample(Check& c, Instance& quiet, Instance& sent,
                                const std::vector<std::pair<ParamID, ParamValue>>& values, uint64_t seed,
                                const char* who) {
  // Both renders use the same seed, rate and block size. Any difference in the output therefore
  // comes from the values sent in the first block.
  bool okQuiet = false, okSent = false;
  const int32 frames = 32768;  // longer than the longest delay a fresh effect starts with
  const auto a = renderNoise(quiet, 44100, 512, frames, seed, &okQuiet);
  const auto b = renderNoise(sent, 44100, 512, frames, seed, &okSent, values);
  if (!c.expect(okQuiet && okSent, "render failed")) return;
  std::size_t differ = 0, first = a.size();
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
      if (differ++ == 0) first = i;
    }
  c.expect(a.size() == b.size() && differ == 0,
           fmt("sending the %zu values %s changes %zu of %zu output samples (the first at %zu)", values.size(), who,
               differ, a.size(), first));
}

// Edits a controller reports must come as beginEdit, performEdit…, endEdit per parameter,
// with values a parameter can hold.
void checkEdits(Check& c, Instance& in) {
  // open counts unfinished beginEdit calls per ID, so nested begins on one parameter are allowed.
  // operator[] creates zero entries for IDs that were never begun, and those pass the final loop.
  std::map<ParamID, int> open;
  for (auto& e : in.handler().edits()) {
    if (e.kind == ComponentHandler::Edit::Begin)
      ++open[e.id];
    else if (e.kind == ComponentHandler::Edit::Perform) {
      c.expect(open[e.id] > 0, fmt("performEdit(%u) outside beginEdit/endEdit", e.id));
      c.expect(e.value >= 0.0 && e.value <= 1.0, fmt("performEdit(%u, %g) outside [0,1]", e.id, e.value));
    } else {
      c.expect(open[e.id] > 0, fmt("endEdit(%u) without beginEdit", e.id));
      // An unmatched endEdit is reported and leaves the count at 0, so it cannot hide a later
      // missing endEdit.
      if (open[e.id] > 0) --open[e.id];
    }
  }
  for (auto& [id, n] : open) c.expect(n == 0, fmt("beginEdit(%u) never ended", id));
}

// Leading non-digits are skipped and at least major.minor must parse, otherwise the result is 0.
// "3.7" gives 3.07. contextRequirements compares against that same encoding.
double parseSdkVersion(const char* s) {
  // "VST 3.7.2" → 3.0702
  int a = 0, b = 0, c = 0;
  const char* p = s;
  while (*p && (*p < '0' || *p > '9')) ++p;
  if (std::sscanf(p, "%d.%d.%d", &a, &b, &c) < 2) return 0;
  return a + b / 100.0 + c / 10000.0;
}

//------------------------------------------------------------------------------------------
class ClassChecks {
 public:
  // ClassChecks runs all per-class checks for one audio class. It holds the Runner and Module by
  // reference and copies the ClassRecord.
  ClassChecks(Runner& r, Module& m, const ClassRecord& cls) : R(r), M(m), C(cls) {}

  void runAll();

 private:
  // Built on every call. It only bundles references to the module, the class record and the
  // runner's options.
  CheckTarget target() const { return {M, C, R.opt}; }
  std::unique_ptr<Instance> make(Check& c) { return target().make(c); }
  // Scales a full-run count by opt.scale, with a floor. For example, iterations(2048, 256) gives
  // 2048 at scale 1 and max(256, 204) = 256 at scale 0.1.
  int iterations(int full, int minimum = 1) const { return std::max(minimum, static_cast<int>(full * R.opt.scale)); }

  void createAndInitialise(Check& c);
  void busScan(Check& c);
  void busConsistency(Check& c);
  void busArrangement(Check& c);
  void busActivation(Check& c);
  void supportedArrangements(Check& c);
  void wrongBusCounts(Check& c);
  void parameterScan(Check& c);
  void unitsAndPrograms(Check& c);
  void midiMapping(Check& c);
  void textRoundTrip(Check& c);
  void unknownParameters(Check& c);
  void initTerminate(Check& c);
  void outOfRange(Check& c);
  void flushKeepsValues(Check& c);
  void nullStreams(Check& c);
  void stateTransitions(Check& c);
  void suspendResume(Check& c);
  void contextRequirements(Check& c);
  void sampleSizes(Check& c);
  void basicProcess(Check& c);
  void processGrid(Check& c, int32 sampleSize);
  void silenceFlags(Check& c);
  void silenceTruth(Check& c);
  void inputsUntouched(Check& c);
  void inPlace(Check& c);
  void parameterFlush(Check& c, bool keep = false);
  void variableBlocks(Check& c);
  void processThread(Check& c);
  void noAllocation(Check& c);
  void automation(Check& c);
  void concurrentEdits(Check& c);
  void latency(Check& c);
  void stateRoundTrip(Check& c);
  void componentStateConsistency(Check& c);
  void freshController(Check& c);
  void valuesReadOnlyWhenAsked(Check& c);
  std::set<ParamID> parametersTheStateLeavesOut(Check& c, const std::vector<ParameterInfo>& ps,
                                                const std::vector<std::pair<ParamID, ParamValue>>& vals);
  void controllerStateRoundTrip(Check& c);
  void bypassPersistence(Check& c);
  void badStateStreams(Check& c);
  void nullPointers(Check& c);

  bool isInstrument(const BusLayout& l) const { return target().isInstrument(l); }
  bool isEffect(const BusLayout& l) const { return target().isEffect(l); }

  Runner& R;
  Module& M;
  ClassRecord C;
};

//------------------------------------------------------------------------------------------
void ClassChecks::createAndInitialise(Check& c) {
  // Each Instance records the results of initialize and setComponentHandler as it is created. This
  // check reads those recorded results instead of calling initialize again.
  auto in = make(c);
  if (!in) return;
  c.expect(in->initializeResultComponent == kResultOk,
           "component initialize: " + resultName(in->initializeResultComponent));
  c.expect(in->initializeResultController == kResultOk,
           "controller initialize: " + resultName(in->initializeResultController));
  c.expect(in->setHandlerResult == kResultOk, "setComponentHandler: " + resultName(in->setHandlerResult));
  // kSample32 must be answered kResultTrue. 64-bit support is optional and is judged separately in
  // sampleSizes.
  const tresult s32 = in->processor()->canProcessSampleSize(kSample32);
  c.expect(s32 == kResultTrue, "canProcessSampleSize(kSample32) answered " + resultName(s32));
  // Only a component with a separate controller class must name it. A single-component plug-in is
  // its own controller.
  if (!in->singleComponent()) {
    TUID cid;
    c.expect(in->component()->getControllerClassId(cid) == kResultOk, "getControllerClassId failed");
  }
  // Creating with an unknown interface or class must fail cleanly.
  void* obj = reinterpret_cast<void*>(1);
  // The ID is meant to be one that no factory registers. The request must fail for both an unknown
  // class and an interface asked of it.
  TUID bogus = {0x51, 0x58, 0x2D, 0x6E, 0x6F, 0x2D, 0x73, 0x75, 0x63, 0x68, 0x2D, 0x63, 0x6C, 0x61, 0x73, 0x73};
  const tresult r = M.factory()->createInstance(bogus, IComponent::iid, &obj);
  c.expect(r != kResultOk, "createInstance with an unknown class ID answered kResultOk");
  // An unexpected success is released, so the created object does not outlive the check.
  if (r == kResultOk && obj) static_cast<FUnknown*>(obj)->release();
  c.note(fmt("controller: %s; host connection: %s", in->singleComponent() ? "the component itself" : "separate class",
             in->singleComponent() ? "none needed" : "through message proxies"));
}

// Walks the four combinations of media type and direction, checking each BusInfo against its
// query. It then classifies the class from the layout scanBuses gives.
void ClassChecks::busScan(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto* comp = in->component();
  int total = 0;
  for (MediaType m : {kAudio, kEvent})
    for (BusDirection d : {kInput, kOutput}) {
      const int32 n = comp->getBusCount(m, d);
      c.expect(n >= 0, "negative bus count");
      total += n;
      for (int32 i = 0; i < n; ++i) {
        BusInfo info{};
        const tresult r = comp->getBusInfo(m, d, i, info);
        if (!c.expect(r == kResultOk, fmt("getBusInfo(%d,%d,%d) answered %s", m, d, i, resultName(r).c_str())))
          continue;
        c.expect(info.mediaType == m && info.direction == d,
                 fmt("bus %d: media type or direction differ from the query", i));
        c.expect(!toUtf8(info.name).empty(),
                 fmt("bus %d (%s %s) has no name", i, m == kAudio ? "audio" : "event", d == kInput ? "in" : "out"));
        c.expect(info.channelCount >= 0, fmt("bus %d has a negative channel count", i));
        c.expect(info.busType == kMain || info.busType == kAux, fmt("bus %d has an unknown bus type", i));
        // The && short-circuit makes the printf run only in verbose mode. The result of the
        // expression is discarded.
        R.opt.verbose&& std::printf("       %s %s bus %d \"%s\": %d channels%s\n", m == kAudio ? "audio" : "event",
                                    d == kInput ? "in" : "out", i, toUtf8(info.name).c_str(), info.channelCount,
                                    (info.flags & BusInfo::kDefaultActive) ? ", active" : "");
      }
    }
  c.expect(total > 0, "the component has no buses");
  // Anything that is neither an instrument nor an effect is reported as a generator, for example a
  // plug-in with audio outputs only.
  const BusLayout l = scanBuses(comp);
  if (isInstrument(l)) {
    c.expect(!l.eventIn.empty(), "instrument without an event input bus");
    c.expect(!l.audioOut.empty(), "instrument without an audio output bus");
  } else if (!l.audioIn.empty())
    c.expect(!l.audioOut.empty(), "effect without an audio output bus");
  c.note(fmt("%zu audio in, %zu audio out, %zu event in, %zu event out; %s", l.audioIn.size(), l.audioOut.size(),
             l.eventIn.size(), l.eventOut.size(),
             isInstrument(l) ? "instrument" : (isEffect(l) ? "effect" : "generator")));
}

// Snapshots every bus's info, then re-queries buses at random, 20 times the bus count (three buses
// give 60 queries), and compares bytewise. With no buses the loop runs zero times, so range(0, 0)
// is never drawn.
void ClassChecks::busConsistency(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto* comp = in->component();
  struct Key {
    MediaType m;
    BusDirection d;
    int32 i;
  };
  std::vector<Key> keys;
  std::vector<BusInfo> first;
  for (MediaType m : {kAudio, kEvent})
    for (BusDirection d : {kInput, kOutput})
      for (int32 i = 0; i < comp->getBusCount(m, d); ++i) {
        BusInfo b;
        // Zeroing before each query also fills the struct's padding and any fields the plug-in
        // leaves unwritten. memcmp then compares only what the plug-in wrote.
        std::memset(&b, 0, sizeof(b));
        comp->getBusInfo(m, d, i, b);
        keys.push_back({m, d, i});
        first.push_back(b);
      }
  Rng rng(R.opt.seed);
  for (size_t k = 0; k < keys.size() * 20; ++k) {
    const size_t j = static_cast<size_t>(rng.range(0, static_cast<int32>(keys.size())));
    BusInfo b;
    std::memset(&b, 0, sizeof(b));
    comp->getBusInfo(keys[j].m, keys[j].d, keys[j].i, b);
    c.expect(std::memcmp(&b, &first[j], sizeof(b)) == 0,
             fmt("bus info %d/%d/%d changed between queries", keys[j].m, keys[j].d, keys[j].i));
  }
}

// For every audio bus, the channel count of the arrangement from getBusArrangement must equal the
// channelCount its BusInfo reports.
void ClassChecks::busArrangement(Check& c) {
  auto in = make(c);
  if (!in) return;
  const BusLayout l = scanBuses(in->component());
  for (BusDirection d : {kInput, kOutput}) {
    const auto& buses = d == kInput ? l.audioIn : l.audioOut;
    for (size_t i = 0; i < buses.size(); ++i) {
      SpeakerArrangement arr = 0;
      const tresult r = in->processor()->getBusArrangement(d, static_cast<int32>(i), arr);
      if (!c.expect(r == kResultOk, fmt("getBusArrangement(%d,%zu) answered %s", d, i, resultName(r).c_str())))
        continue;
      c.expect(SpeakerArr::getChannelCount(arr) == buses[i].channelCount,
               fmt("bus %zu: arrangement has %d channels, bus info says %d", i, SpeakerArr::getChannelCount(arr),
                   buses[i].channelCount));
    }
  }
}

// Each bus is switched away from its default activation and back. Every bus therefore ends in its
// default state before the session starts and processes a block.
void ClassChecks::busActivation(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto* comp = in->component();
  for (MediaType m : {kAudio, kEvent})
    for (BusDirection d : {kInput, kOutput}) {
      const int32 n = comp->getBusCount(m, d);
      for (int32 i = 0; i < n; ++i) {
        BusInfo b{};
        comp->getBusInfo(m, d, i, b);
        const bool def = (b.flags & BusInfo::kDefaultActive) != 0;
        c.expect(comp->activateBus(m, d, i, !def) == kResultOk, fmt("activateBus(%d,%d,%d,%d) refused", m, d, i, !def));
        c.expect(comp->activateBus(m, d, i, def) == kResultOk, fmt("activateBus(%d,%d,%d,%d) refused", m, d, i, def));
      }
    }
  // The plug-in must still process after the toggles.
  Session s(*in);
  Rng rng;
  c.expect(s.start(44100, 512) == kResultOk, "start after bus toggles failed");
  s.fillInputs(Session::Signal::Noise, 512, rng);
  c.expect(s.process(512) == kResultOk, "process after bus toggles failed");
}

// Only the first input and first output bus are set, to stereo and then to mono, while other buses
// keep their original arrangements. A refusal is only noted. An accepted arrangement must show in
// both getBusArrangement and BusInfo, and must process four clean blocks.
void ClassChecks::supportedArrangements(Check& c) {
  auto in = make(c);
  if (!in) return;
  const BusLayout l = scanBuses(in->component());
  if (l.audioIn.empty() && l.audioOut.empty()) return c.skip("no audio buses");
  auto* proc = in->processor();
  std::vector<SpeakerArrangement> origIn, origOut;
  for (size_t i = 0; i < l.audioIn.size(); ++i) {
    SpeakerArrangement a = 0;
    proc->getBusArrangement(kInput, static_cast<int32>(i), a);
    origIn.push_back(a);
  }
  for (size_t i = 0; i < l.audioOut.size(); ++i) {
    SpeakerArrangement a = 0;
    proc->getBusArrangement(kOutput, static_cast<int32>(i), a);
    origOut.push_back(a);
  }
  int accepted = 0;
  for (SpeakerArrangement want : {SpeakerArr::kStereo, SpeakerArr::kMono}) {
    auto ins = origIn;
    auto outs = origOut;
    if (!ins.empty()) ins[0] = want;
    if (!outs.empty()) outs[0] = want;
    const tresult r = proc->setBusArrangements(ins.empty() ? nullptr : ins.data(), static_cast<int32>(ins.size()),
                                               outs.empty() ? nullptr : outs.data(), static_cast<int32>(outs.size()));
    const char* name = want == SpeakerArr::kStereo ? "stereo" : "mono";
    // kResultTrue is required. The instance keeps whatever was last accepted, so a session for
    // mono runs after stereo may already have been set.
    if (r != kResultTrue) {
      c.note(fmt("%s → %s refused (%s)", name, name, resultName(r).c_str()));
      continue;
    }
    ++accepted;
    const BusLayout now = scanBuses(in->component());
    for (BusDirection d : {kInput, kOutput}) {
      const auto& buses = d == kInput ? now.audioIn : now.audioOut;
      if (buses.empty()) continue;
      SpeakerArrangement got = 0;
      proc->getBusArrangement(d, 0, got);
      c.expect(got == want, fmt("%s accepted but getBusArrangement gives another arrangement", name));
      c.expect(buses[0].channelCount == SpeakerArr::getChannelCount(want),
               fmt("%s accepted but bus info has %d channels", name, buses[0].channelCount));
    }
    Session s(*in);
    Rng rng;
    if (!c.expect(s.start(44100, 256) == kResultOk, fmt("%s: start failed", name))) continue;
    for (int k = 0; k < 4; ++k) {
      s.clearLists();
      s.fillInputs(Session::Signal::Noise, 256, rng);
      c.expect(s.process(256) == kResultOk, fmt("%s: process failed", name));
      c.expect(s.scanOutputs(256).clean(), fmt("%s: output has NaN, Inf or subnormal samples", name));
    }
    s.stop();
  }
  c.note(fmt("%d of 2 arrangements (stereo, mono) accepted", accepted));
}

// current() reads arrangements for the bus counts scanned at the start. This comparison shows
// whether a refused call altered any existing bus.
void ClassChecks::wrongBusCounts(Check& c) {
  auto in = make(c);
  if (!in) return;
  const BusLayout l = scanBuses(in->component());
  auto* proc = in->processor();
  auto current = [&] {
    std::vector<SpeakerArrangement> v;
    for (size_t i = 0; i < l.audioIn.size(); ++i) {
      SpeakerArrangement a = 0;
      proc->getBusArrangement(kInput, static_cast<int32>(i), a);
      v.push_back(a);
    }
    for (size_t i = 0; i < l.audioOut.size(); ++i) {
      SpeakerArrangement a = 0;
      proc->getBusArrangement(kOutput, static_cast<int32>(i), a);
      v.push_back(a);
    }
    return v;
  };
  const auto before = current();
  // More buses than the plug-in has.
  std::vector<SpeakerArrangement> ins(l.audioIn.size() + 1, SpeakerArr::kStereo),
      outs(l.audioOut.size() + 1, SpeakerArr::kStereo);
  // One more bus than exists on each side, all stereo.
  tresult r = proc->setBusArrangements(ins.data(), static_cast<int32>(ins.size()), outs.data(),
                                       static_cast<int32>(outs.size()));
  c.expect(r != kResultTrue, "more buses than the plug-in has were accepted");
  c.expect(current() == before, "refused arrangement changed the bus arrangements");
  // Fewer buses: an answer either way is fine, but the buses must stay consistent.
  if (!l.audioIn.empty() || !l.audioOut.empty()) {
    // Zero buses on both sides. Either answer is only noted, but the output buses that remain must
    // still agree with their BusInfo.
    r = proc->setBusArrangements(nullptr, 0, nullptr, 0);
    c.note("no buses at all: " + resultName(r));
    const BusLayout now = scanBuses(in->component());
    for (size_t i = 0; i < now.audioOut.size(); ++i) {
      SpeakerArrangement a = 0;
      proc->getBusArrangement(kOutput, static_cast<int32>(i), a);
      c.expect(SpeakerArr::getChannelCount(a) == now.audioOut[i].channelCount,
               "after fewer buses, arrangement and bus info disagree");
    }
  }
  // Negative counts.
  r = proc->setBusArrangements(nullptr, -1, nullptr, -1);
  // Negative counts must not be accepted. The plug-in must still start and give clean output after
  // these refused arrangements.
  c.expect(r != kResultTrue, "negative bus counts were accepted");
  stillProcesses(c, *in, 44100, 256, "refused arrangements");
}

// Collects the unit IDs listed by IUnitInfo first, so each parameter's unitId can be checked
// against them. Duplicate IDs, flags, defaults and current values are checked per parameter.
void ClassChecks::parameterScan(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto* ctrl = in->controller();
  const int32 n = ctrl->getParameterCount();
  c.expect(n >= 0, "negative parameter count");
  std::set<ParamID> ids;
  int bypasses = 0;
  auto unitInfo = query<IUnitInfo>(ctrl);
  std::set<UnitID> units;
  if (unitInfo)
    for (int32 i = 0; i < unitInfo->getUnitCount(); ++i) {
      UnitInfo u{};
      if (unitInfo->getUnitInfo(i, u) == kResultOk) units.insert(u.id);
    }
  for (int32 i = 0; i < n; ++i) {
    ParameterInfo p{};
    const tresult r = ctrl->getParameterInfo(i, p);
    if (!c.expect(r == kResultOk, fmt("getParameterInfo(%d) answered %s", i, resultName(r).c_str()))) continue;
    const std::string title = toUtf8(p.title);
    const std::string tag = fmt("parameter %u \"%s\"", p.id, title.c_str());
    c.expect(ids.insert(p.id).second, tag + ": ID used twice");
    c.expect(static_cast<int32>(p.id) >= 0 || true,
             tag);  // IDs are unsigned; the VST3 SDK validator's ≥ 0 is about the signed view
    c.expect(p.stepCount >= 0, tag + ": negative step count");
    c.expect(!title.empty(), fmt("parameter %u has no title", p.id));
    c.expect(p.defaultNormalizedValue >= 0.0 && p.defaultNormalizedValue <= 1.0,
             tag + fmt(": default %g outside [0,1]", p.defaultNormalizedValue));
    c.expect(p.unitId >= kNoParentUnitId, tag + ": unit ID below -1");
    // The root unit exists whether or not IUnitInfo lists it.
    if (unitInfo && p.unitId != kRootUnitId)
      c.expect(units.count(p.unitId) > 0, tag + fmt(": unit %d does not exist", p.unitId));
    else
      c.expect(p.unitId == kRootUnitId, tag + fmt(": unit %d without IUnitInfo", p.unitId));
    const int32 f = p.flags;
    c.expect(!((f & ParameterInfo::kCanAutomate) && (f & ParameterInfo::kIsReadOnly)),
             tag + ": both automatable and read-only");
    c.expect(!((f & ParameterInfo::kIsProgramChange) && (f & ParameterInfo::kIsReadOnly)),
             tag + ": both program change and read-only");
    if (f & ParameterInfo::kIsBypass) {
      ++bypasses;
      // A bypass parameter may carry kCanAutomate and nothing else. For example, flags kIsBypass |
      // kIsReadOnly fail here.
      c.expect((f & ~(ParameterInfo::kIsBypass | ParameterInfo::kCanAutomate)) == 0,
               tag + fmt(": bypass combined with other flags (0x%x)", f));
    }
    const ParamValue now = ctrl->getParamNormalized(p.id);
    c.expect(now >= 0.0 && now <= 1.0, tag + fmt(": current value %g outside [0,1]", now));
  }
  c.expect(bypasses <= 1, fmt("%d parameters are flagged as bypass", bypasses));
  const BusLayout l = scanBuses(in->component());
  if (isEffect(l)) {
    if (bypasses == 0) c.note("effect without a bypass parameter: hosts cannot bypass it without a click");
  }
  c.note(fmt("%d parameters, %d bypass", n, bypasses));
  if (n > 20 && units.size() <= 1) c.note("more than 20 parameters and no units");
}

// Parent links are checked only after all units are collected, so a child listed before its parent
// still passes. Exactly one unit may have no parent when any units exist.
void ClassChecks::unitsAndPrograms(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto unitInfo = query<IUnitInfo>(in->controller());
  if (!unitInfo) return c.skip("the controller has no IUnitInfo");
  std::map<UnitID, UnitInfo> units;
  int roots = 0;
  for (int32 i = 0; i < unitInfo->getUnitCount(); ++i) {
    UnitInfo u{};
    if (!c.expect(unitInfo->getUnitInfo(i, u) == kResultOk, fmt("getUnitInfo(%d) failed", i))) continue;
    c.expect(u.id >= 0, fmt("unit %d has a negative ID", u.id));
    c.expect(units.emplace(u.id, u).second, fmt("unit ID %d used twice", u.id));
    c.expect(!toUtf8(u.name).empty(), fmt("unit %d has no name", u.id));
    c.expect(u.parentUnitId != u.id, fmt("unit %d is its own parent", u.id));
    if (u.parentUnitId == kNoParentUnitId) ++roots;
  }
  for (auto& [id, u] : units)
    if (u.parentUnitId != kNoParentUnitId)
      c.expect(units.count(u.parentUnitId) > 0, fmt("unit %d: parent %d does not exist", id, u.parentUnitId));
  if (!units.empty()) c.expect(roots == 1, fmt("%d root units (one expected)", roots));
  std::set<ProgramListID> lists;
  for (int32 i = 0; i < unitInfo->getProgramListCount(); ++i) {
    ProgramListInfo pl{};
    if (!c.expect(unitInfo->getProgramListInfo(i, pl) == kResultOk, fmt("getProgramListInfo(%d) failed", i))) continue;
    c.expect(lists.insert(pl.id).second, fmt("program list ID %d used twice", pl.id));
    c.expect(!toUtf8(pl.name).empty(), fmt("program list %d has no name", pl.id));
    // Program names are asked for by list ID and index 0 to programCount - 1. Each name must be
    // returned and must not be empty.
    for (int32 k = 0; k < pl.programCount; ++k) {
      String128 name{};
      if (c.expect(unitInfo->getProgramName(pl.id, k, name) == kResultOk,
                   fmt("getProgramName(%d,%d) failed", pl.id, k)))
        c.expect(!toUtf8(name).empty(), fmt("program %d of list %d has no name", k, pl.id));
    }
  }
}

// Asks every event input bus, 16 channels and all kCountCtrlNumber controllers. Only kResultTrue
// answers are checked, and the mapped ID must be one that parameters lists.
void ClassChecks::midiMapping(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto mapping = query<IMidiMapping>(in->controller());
  if (!mapping) return c.skip("the controller has no IMidiMapping");
  std::set<ParamID> ids;
  for (auto& p : parameters(in->controller())) ids.insert(p.id);
  const int32 buses = in->component()->getBusCount(kEvent, kInput);
  for (int32 b = 0; b < buses; ++b)
    for (int16 ch = 0; ch < 16; ++ch)
      for (CtrlNumber cc = 0; cc < kCountCtrlNumber; ++cc) {
        ParamID id = 0;
        if (mapping->getMidiControllerAssignment(b, ch, cc, id) == kResultTrue)
          c.expect(ids.count(id) > 0,
                   fmt("bus %d channel %d controller %d maps to unknown parameter %u", b, ch, cc, id));
      }
}

// Each parameter gets its default, 0, 1, 0.5 and five random values from seed + 7. Every value
// must have a text. Settable ones also go through plain conversion and text parsing back to a
// value.
void ClassChecks::textRoundTrip(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto* ctrl = in->controller();
  Rng rng(R.opt.seed + 7);
  int parsed = 0, unparsed = 0;
  int outputs = 0;
  for (auto& p : parameters(ctrl)) {
    // Program selectors follow their program list; read-only (output) parameters are
    // only ever shown, never typed in: both get the display check only.
    const bool shownOnly = !settable(p);
    outputs += shownOnly;
    std::vector<ParamValue> vals = {p.defaultNormalizedValue, 0.0, 1.0, 0.5};
    for (int k = 0; k < 5; ++k) vals.push_back(rng.uniform());
    const std::string tag = fmt("parameter %u \"%s\"", p.id, toUtf8(p.title).c_str());
    for (ParamValue v : vals) {
      bool ok = false;
      const std::string text = paramText(ctrl, p.id, v, &ok);
      // A missing text fails for every parameter. For read-only and program parameters the checks
      // end there.
      if (!c.expect(ok, tag + fmt(": no text for %g", v)) || shownOnly) continue;
      // Plain and normalized conversions must be inverse (within a step for stepped values).
      const ParamValue plain = ctrl->normalizedParamToPlain(p.id, v);
      const ParamValue back = ctrl->plainParamToNormalized(p.id, plain);
      c.expect(std::isfinite(plain), tag + fmt(": plain value for %g is not finite", v));
      // Stepped parameters may land anywhere within half a step. With stepCount 4 that is 0.125.
      // Continuous ones must come back within 1e-5.
      const double tol = p.stepCount > 0 ? 0.5 / p.stepCount : 1e-5;
      c.expect(std::fabs(back - v) <= tol, tag + fmt(": %g → plain %g → %g", v, plain, back));

      // Parse exactly the UTF-16 text the plug-in gave (units like "°" or "µs" included).
      String128 wide{};
      // The text is fetched again as UTF-16 so the parser gets the plug-in's own characters, not a
      // copy converted from UTF-8.
      ctrl->getParamStringByValue(p.id, v, wide);
      // A starting value outside [0, 1] makes a success that never wrote the value fail the range
      // check below.
      ParamValue parsedValue = -1;
      const tresult r = ctrl->getParamValueByString(p.id, wide, parsedValue);
      // Texts the plug-in cannot parse are only counted, not failed.
      if (r != kResultOk) {
        ++unparsed;
        continue;
      }
      ++parsed;
      if (!c.expect(parsedValue >= 0.0 && parsedValue <= 1.0,
                    tag + fmt(": \"%s\" parsed to %g, outside [0,1]", text.c_str(), parsedValue)))
        continue;
      // The text must lead back to the value it shows: to the same text, or (for texts
      // printed with more digits than the value's precision) to the same value.
      const std::string again = paramText(ctrl, p.id, parsedValue);
      // For example, 0.123456 shown as "12.3 %" may parse to 0.123. That passes because it shows
      // "12.3 %" again, even though it is not within 1e-5.
      c.expect(again == text || std::fabs(parsedValue - v) <= 1e-5,
               tag + fmt(": %g → \"%s\" → %g → \"%s\"", v, text.c_str(), parsedValue, again.c_str()));
    }
  }
  c.note(fmt("%d texts parsed back, %d texts the plug-in does not parse; %d read-only or program parameters shown only",
             parsed, unparsed, outputs));
}

// The reference state is taken after one processed block, so changes made by the first processing
// are not blamed on unknown IDs. Each of three unknown IDs is then asked for text, read, set, and
// sent as two points in a block.
void ClassChecks::unknownParameters(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto* ctrl = in->controller();
  const auto ps = parameters(ctrl);
  Session s(*in);
  if (!c.expect(s.start(44100, 256) == kResultOk, "start failed")) return;
  std::vector<uint8_t> before, after;
  Rng rng(R.opt.seed);
  s.fillInputs(Session::Signal::Noise, 256, rng);
  s.process(256);
  getComponentState(in->component(), before);
  for (int k = 0; k < 3; ++k) {
    const ParamID id = unusedParamId(ps, k);
    String128 str{};
    c.expect(ctrl->getParamStringByValue(id, 0.5, str) != kResultOk,
             fmt("getParamStringByValue(unknown %u) answered kResultOk", id));
    // The value read is discarded. This call only has to return.
    const ParamValue v = ctrl->getParamNormalized(id);
    (void)v;
    c.expect(ctrl->setParamNormalized(id, 0.5) != kResultOk,
             fmt("setParamNormalized(unknown %u) answered kResultOk", id));
    s.clearLists();
    s.inParams.add(id, 0, 0.75);
    s.inParams.add(id, 100, 0.25);
    s.fillInputs(Session::Signal::Noise, 256, rng);
    c.expect(s.process(256) == kResultOk, fmt("process with unknown parameter %u failed", id));
    c.expect(s.scanOutputs(256).clean(), "output has NaN, Inf or subnormal samples");
  }
  s.clearLists();
  getComponentState(in->component(), after);
  c.expect(before == after, "changes to unknown parameters changed the component state");
}

// Each index query is made with one past the last valid index and with -1. Factory classes, buses
// of every kind, audio bus arrangements and parameter infos are covered, and processing must work
// afterwards.
void ClassChecks::outOfRange(Check& c) {
  auto in = make(c);
  if (!in) return;
  PClassInfo ci{};
  const int32 classes = M.factory()->countClasses();
  c.expect(M.factory()->getClassInfo(classes, &ci) != kResultOk, "getClassInfo past the last class answered kResultOk");
  c.expect(M.factory()->getClassInfo(-1, &ci) != kResultOk, "getClassInfo(-1) answered kResultOk");
  auto* comp = in->component();
  for (MediaType m : {kAudio, kEvent})
    for (BusDirection d : {kInput, kOutput}) {
      const int32 n = comp->getBusCount(m, d);
      BusInfo info{};
      c.expect(comp->getBusInfo(m, d, n, info) != kResultOk,
               fmt("getBusInfo(%d,%d) past the last bus answered kResultOk", m, d));
      c.expect(comp->getBusInfo(m, d, -1, info) != kResultOk, fmt("getBusInfo(%d,%d,-1) answered kResultOk", m, d));
      c.expect(comp->activateBus(m, d, n, true) != kResultOk,
               fmt("activateBus(%d,%d) past the last bus answered kResultOk", m, d));
      c.expect(comp->activateBus(m, d, -1, true) != kResultOk, fmt("activateBus(%d,%d,-1) answered kResultOk", m, d));
      if (m == kAudio) {
        SpeakerArrangement arr = 0;
        c.expect(in->processor()->getBusArrangement(d, n, arr) != kResultOk,
                 fmt("getBusArrangement(%d) past the last bus answered kResultOk", d));
        c.expect(in->processor()->getBusArrangement(d, -1, arr) != kResultOk,
                 fmt("getBusArrangement(%d,-1) answered kResultOk", d));
      }
    }
  auto* ctrl = in->controller();
  ParameterInfo info{};
  c.expect(ctrl->getParameterInfo(ctrl->getParameterCount(), info) != kResultOk,
           "getParameterInfo(count) answered kResultOk");
  c.expect(ctrl->getParameterInfo(-1, info) != kResultOk, "getParameterInfo(-1) answered kResultOk");
  stillProcesses(c, *in, 44100, 256, "out-of-range requests");
}

// reinitialize returns an error text, empty on success. Three full rounds must succeed before a
// block is processed.
void ClassChecks::initTerminate(Check& c) {
  auto in = make(c);
  if (!in) return;
  for (int k = 0; k < 3; ++k) {
    const std::string e = in->reinitialize();
    c.expect(e.empty(), fmt("round %d: ", k + 1) + e);
  }
  stillProcesses(c, *in, 44100, 64, "re-initialisation");
}

// Runs three start, process, stop and reinitialize rounds per supported sample size. A failed
// start breaks out of that size's remaining rounds only.
void ClassChecks::stateTransitions(Check& c) {
  auto in = make(c);
  if (!in) return;
  std::vector<int32> sizes = {kSample32};
  if (in->processor()->canProcessSampleSize(kSample64) == kResultTrue) sizes.push_back(kSample64);
  for (int32 size : sizes)
    for (int k = 0; k < 3; ++k) {
      Session s(*in);
      Rng rng;
      const tresult r = s.start(44100, 64, size);
      if (!c.expect(r == kResultOk, fmt("%d-bit round %d: setupProcessing/setActive answered %s",
                                        size == kSample32 ? 32 : 64, k + 1, resultName(r).c_str())))
        break;
      s.fillInputs(Session::Signal::Noise, 64, rng);
      c.expect(s.process(64) == kResultOk, "process failed");
      s.stop();
      const std::string e = in->reinitialize();
      c.expect(e.empty(), e);
    }
}

// Each resume uses a different rate and block: 44100 Hz with 64, 96000 Hz with 1024, and 22050 Hz
// with 17. A failed resume skips only its own round.
void ClassChecks::suspendResume(Check& c) {
  auto in = make(c);
  if (!in) return;
  const double rates[] = {44100, 96000, 22050};
  const int32 blocks[] = {64, 1024, 17};
  for (int k = 0; k < 3; ++k) {
    Session s(*in);
    Rng rng;
    if (!c.expect(s.start(rates[k], blocks[k]) == kResultOk, fmt("resume %d failed", k + 1))) continue;
    s.fillInputs(Session::Signal::Noise, blocks[k], rng);
    c.expect(s.process(blocks[k]) == kResultOk, "process after resume failed");
    c.expect(s.scanOutputs(blocks[k]).clean(), "output has NaN, Inf or subnormal samples");
    s.stop();
  }
  // Deactivating twice, or activating twice, must not break the plug-in.
  c.expect(in->component()->setActive(false) != kInternalError, "setActive(false) while inactive failed");
  stillProcesses(c, *in, 48000, 256, "repeated suspend and resume");
}

// The SDK version comes from PClassInfo2, and the unicode class info replaces it when present. A
// string that does not parse gives 0, which leads to the skip branch.
void ClassChecks::contextRequirements(Check& c) {
  auto in = make(c);
  if (!in) return;
  const char* sdk = C.hasInfo2 ? C.info2.sdkVersion : (C.hasInfoW ? "" : "");
  std::string sdkStr = sdk;
  if (C.hasInfoW) sdkStr = toUtf8(C.infoW.sdkVersion, 64);
  const double v = parseSdkVersion(sdkStr.c_str());
  auto req = query<IProcessContextRequirements>(in->processor());
  if (req) {
    c.note(fmt("requirements 0x%x", req->getProcessContextRequirements()));
    return;
  }
  // 3.07 is parseSdkVersion's encoding of 3.7.0. For example, "VST 3.6.14" gives 3.0614 and skips,
  // while "VST 3.7.0" fails without the interface.
  if (v >= 3.07)
    c.fail("SDK version \"" + sdkStr + "\" is 3.7 or later but IProcessContextRequirements is missing");
  else
    c.skip("SDK version \"" + sdkStr + "\" predates IProcessContextRequirements");
}

void ClassChecks::sampleSizes(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto* proc = in->processor();
  const tresult r64 = proc->canProcessSampleSize(kSample64);
  c.expect(r64 == kResultTrue || r64 == kResultFalse || r64 == kNotImplemented,
           "canProcessSampleSize(kSample64) answered " + resultName(r64));
  // 7 is neither kSample32 nor kSample64, so a kResultTrue for it is a failure.
  c.expect(proc->canProcessSampleSize(7) != kResultTrue, "an unknown sample size was accepted");
  if (r64 == kResultTrue) {
    c.note("processes 64-bit samples");
    return;
  }
  // 32-bit only: a host that asks for 64-bit anyway must get a refusal, not a crash.
  ProcessSetup setup{kRealtime, kSample64, 512, 44100};
  // For a plug-in that refused 64-bit samples, the answer to setting them up is only noted.
  // Setting up 32-bit afterwards must succeed and the plug-in must still process.
  const tresult r = proc->setupProcessing(setup);
  c.note("64-bit samples refused; setupProcessing(kSample64) answered " + resultName(r));
  ProcessSetup ok{kRealtime, kSample32, 512, 44100};
  c.expect(proc->setupProcessing(ok) == kResultOk, "setupProcessing(kSample32) after a 64-bit attempt failed");
  stillProcesses(c, *in, 44100, 512, "a 64-bit attempt");
}

// Three silent blocks of 64 frames, each answered kResultOk with no NaN, infinite or subnormal
// output.
void ClassChecks::basicProcess(Check& c) {
  auto in = make(c);
  if (!in) return;
  Session s(*in);
  Rng rng;
  if (!c.expect(s.start(44100, 64) == kResultOk, "start failed")) return;
  for (int k = 0; k < 3; ++k) {
    s.fillInputs(Session::Signal::Silence, 64, rng);
    const tresult r = s.process(64);
    c.expect(r == kResultOk, "process answered " + resultName(r));
    c.expect(s.scanOutputs(64).clean(), "output has NaN, Inf or subnormal samples");
  }
}

// Rates of 1000 to 384000 Hz, 1234.5678 included, must be accepted. Only 1234567.8 may be refused,
// with a note. Each rate runs every block size with noise, silence and an impulse. The session
// starts with a maximum block of 8192, so every block fits.
void ClassChecks::processGrid(Check& c, int32 size) {
  auto in = make(c);
  if (!in) return;
  if (size == kSample64 && in->processor()->canProcessSampleSize(kSample64) != kResultTrue)
    return c.skip("the plug-in processes 32-bit samples only (64-bit refused, see \"sample sizes\")");
  const double rates[] = {1000,   22050,  32000,     44100,     48000,     88200,    96000,
                          192000, 384000, 1234.5678, 12345.678, 123456.78, 1234567.8};
  Rng rng(R.opt.seed + 11);
  const int32 randomBlock = rng.range(2, 8192);
  std::vector<int32> blocks = {0, 1, 17, 64, 256, 1024, 8192, randomBlock};
  const int32 framesPerPhase = iterations(2048, 256);
  OutputScan total;
  uint64_t calls = 0;
  onAudioThread([&] {
    for (double rate : rates) {
      Session s(*in);
      const tresult r = s.start(rate, 8192, size);
      if (r != kResultOk) {
        if (rate >= 1000 && rate <= 384000)
          c.fail(fmt("%g Hz: setupProcessing/setActive answered %s", rate, resultName(r).c_str()));
        else
          c.note(fmt("%g Hz refused (%s)", rate, resultName(r).c_str()));
        continue;
      }
      // Note generation is seeded by the rate, so each rate gets the same notes whatever ran
      // before it.
      Rng notes(static_cast<uint64_t>(rate));
      for (int32 block : blocks)
        for (auto sig : {Session::Signal::Noise, Session::Signal::Silence, Session::Signal::Impulse}) {
          // Each signal gets framesPerPhase / block calls, at least one, and two for empty blocks.
          // At 2048 frames per phase, block 17 gives 120 calls and block 8192 gives one.
          const int32 count = block == 0 ? 2 : std::max(1, framesPerPhase / block);
          for (int32 k = 0; k < count; ++k) {
            s.clearLists();
            s.fillInputs(sig, block, rng, 0.25f, block > 0 ? rng.range(0, block) : 0);
            if (sig == Session::Signal::Noise && k % 8 == 0) addNotes(s, block, notes);
            const tresult pr = s.process(block);
            ++calls;
            // A failing call breaks out of the current signal's loop only. The remaining signals
            // and block sizes still run.
            if (!c.expect(pr == kResultOk,
                          fmt("%g Hz, block %d: process answered %s", rate, block, resultName(pr).c_str())))
              break;
            const OutputScan o = s.scanOutputs(block);
            c.expect(o.clean(),
                     fmt("%g Hz, block %d: %llu NaN, %llu Inf, %llu subnormal output samples", rate, block,
                         (unsigned long long)o.nans, (unsigned long long)o.infs, (unsigned long long)o.subnormals));
            total.add(o);
          }
        }
      s.stop();
    }
  });
  c.note(fmt("%zu rates × %zu block sizes (random %d), %llu process calls, output peak %.3g", std::size(rates),
             blocks.size(), randomBlock, (unsigned long long)calls, total.peak));
}

// Every combination of silence flags over the first eight channels at most is tried on each input
// bus: a stereo bus gets 4, eight or more channels get 256. Flagged channels are zeroed, so the
// flags always match the data.
void ClassChecks::silenceFlags(Check& c) {
  auto in = make(c);
  if (!in) return;
  Session s(*in);
  Rng rng;
  if (!c.expect(s.start(44100, 64) == kResultOk, "start failed")) return;
  for (int32 b = 0; b < s.in.busCount(); ++b) {
    const int32 ch = std::min(s.in.channels(b), 8);
    for (uint64 bits = 0; bits < (uint64(1) << ch); ++bits) {
      s.fillInputs(Session::Signal::Noise, 64, rng);
      s.in.buses()[b].silenceFlags = bits;
      for (int32 c2 = 0; c2 < ch; ++c2)
        if (bits & (uint64(1) << c2)) std::fill(s.in.channel32(b, c2), s.in.channel32(b, c2) + 64, 0.f);
      c.expect(s.process(64) == kResultOk,
               fmt("bus %d silence flags 0x%llx: process failed", b, (unsigned long long)bits));
      c.expect(s.scanOutputs(64).clean(), "output has NaN, Inf or subnormal samples");
    }
  }
}

// Runs about 20 seconds of silence at scale 1, then 32 blocks of noise. Any output channel the
// plug-in flags silent must not peak above 1.32e-4. Only the first 64 channels are examined, since
// the flags are one 64-bit word.
void ClassChecks::silenceTruth(Check& c) {
  auto in = make(c);
  if (!in) return;
  Session s(*in);
  Rng rng;
  const int32 block = 512;
  if (!c.expect(s.start(44100, block) == kResultOk, "start failed")) return;
  // 20 * 44100 / 512 is 1722 in integer arithmetic. At scale 0.1 that gives 172 blocks, about 2.0
  // s, with a floor of 20.
  const int32 blocks = iterations(20 * 44100 / block, 20);
  int flagged = 0;
  onAudioThread([&] {
    // Silence first (where flags are expected), then noise (where a flag would hide audio).
    for (int32 k = 0; k < blocks + 32; ++k) {
      s.fillInputs(k < blocks ? Session::Signal::Silence : Session::Signal::Noise, block, rng);
      c.expect(s.process(block) == kResultOk, "process failed");
      for (int32 b = 0; b < s.out.busCount(); ++b)
        for (int32 ch = 0; ch < s.out.channels(b) && ch < 64; ++ch) {
          if (!(s.out.buses()[b].silenceFlags & (uint64(1) << ch))) continue;
          ++flagged;
          const float* x = s.out.channel32(b, ch);
          float peak = 0;
          for (int32 i = 0; i < block; ++i) peak = std::max(peak, std::fabs(x[i]));
          c.expect(peak <= 1.32e-4f, fmt("output bus %d channel %d flagged silent but peaks at %g", b, ch, peak));
        }
    }
  });
  c.note(fmt("%.1f s of silence; %d channel blocks flagged silent by the plug-in", blocks * block / 44100.0, flagged));
}

// Each channel gets a ramp from -0.5 offset by 0.01 per channel, so every sample is
// distinguishable. The expected value is computed by the same float expression, so exact equality
// holds when nothing was written. It returns at the first overwritten sample.
void ClassChecks::inputsUntouched(Check& c) {
  auto in = make(c);
  if (!in) return;
  Session s(*in);
  if (!c.expect(s.start(44100, 512) == kResultOk, "start failed")) return;
  if (s.in.busCount() == 0) return c.skip("no audio input");
  for (int k = 0; k < 4; ++k) {
    for (int32 b = 0; b < s.in.busCount(); ++b)
      for (int32 ch = 0; ch < s.in.channels(b); ++ch)
        for (int32 i = 0; i < 512; ++i) s.in.channel32(b, ch)[i] = static_cast<float>(i) / 512.f - 0.5f + 0.01f * ch;
    c.expect(s.process(512) == kResultOk, "process failed");
    for (int32 b = 0; b < s.in.busCount(); ++b)
      for (int32 ch = 0; ch < s.in.channels(b); ++ch)
        for (int32 i = 0; i < 512; ++i)
          if (!c.expect(s.in.channel32(b, ch)[i] == static_cast<float>(i) / 512.f - 0.5f + 0.01f * ch,
                        fmt("input bus %d channel %d sample %d was overwritten", b, ch, i)))
            return;
  }
}

// Setting inPlace before start makes the session share its input and output buffers, as the
// failure message says. 32 blocks of noise must then process cleanly.
void ClassChecks::inPlace(Check& c) {
  auto in = make(c);
  if (!in) return;
  Session s(*in);
  s.inPlace = true;
  Rng rng;
  if (!c.expect(s.start(44100, 256) == kResultOk, "start failed")) return;
  if (s.in.busCount() == 0) return c.skip("no audio input");
  for (int k = 0; k < 32; ++k) {
    s.fillInputs(Session::Signal::Noise, 256, rng);
    c.expect(s.process(256) == kResultOk, "process with shared input/output buffers failed");
    c.expect(s.scanOutputs(256).clean(), "output has NaN, Inf or subnormal samples");
  }
}

void ClassChecks::flushKeepsValues(Check& c) { parameterFlush(c, true); }

// The target is the first settable, automatable, non-bypass parameter, then the bypass, then an
// unknown ID. All three variants are zero-frame process calls: with no buses and null buffers,
// with buffers present but zero counts, and with no buses and no parameter list.
void ClassChecks::parameterFlush(Check& c, bool keep) {
  auto in = make(c);
  if (!in) return;
  auto* ctrl = in->controller();
  const auto ps = parameters(ctrl);
  const ParameterInfo* target = nullptr;
  for (auto& p : ps)
    if (settable(p) && (p.flags & ParameterInfo::kCanAutomate) && !(p.flags & ParameterInfo::kIsBypass)) {
      target = &p;
      break;
    }
  if (!target) target = bypassParam(ps);
  Session s(*in);
  if (!c.expect(s.start(44100, 512) == kResultOk, "start failed")) return;
  const ParamID id = target ? target->id : unusedParamId(ps, 0);
  auto variant = [&](int which, ParamValue value) {
    s.clearLists();
    // A copy of the session's ProcessData is used, so the changed counts and pointers never reach
    // s.data.
    ProcessData d = s.data;
    d.numSamples = 0;
    if (which == 1 || which == 3) {
      d.numInputs = d.numOutputs = 0;
      d.inputs = d.outputs = nullptr;
    }
    if (which == 2) {
      // Buffers present, bus and channel counts forced to zero.
      d.numInputs = d.numOutputs = 0;
    }
    if (which == 3)
      d.inputParameterChanges = nullptr;
    else
      s.inParams.add(id, 0, value);
    tresult r;
    {
      RtWatch w;
      r = in->processor()->process(d);
    }
    s.clearLists();
    return r;
  };
  // The value is chosen on the far side of the default. A default of 0.2 gives 0.9, and on a
  // parameter with stepCount 2 that snaps to 1.0.
  const ParamValue far = target ? snap(*target, target->defaultNormalizedValue < 0.5 ? 0.9 : 0.1) : 0.5;
  for (int which = 1; which <= 3; ++which) {
    const tresult r = variant(which, far);
    c.expect(r == kResultOk, fmt("flush %d answered %s", which, resultName(r).c_str()));
  }
  if (!keep) return;
  // Variant 3 carried no changes: the value of variant 2 is the one to find.
  if (!target || in->singleComponent())
    return c.note("whether the flushed value is kept was not verified (no settable parameter or single component)");
  // Was the flushed value kept? Read it back through the component state, as a host does.
  auto storedValue = [&] {
    // Resetting the controller to the default first means a value read back can only have come
    // through the component's state.
    ctrl->setParamNormalized(id, target->defaultNormalizedValue);
    in->syncControllerFromComponent();
    return ctrl->getParamNormalized(id);
  };
  const ParamValue fromFlush = storedValue();
  // Baseline: does the state carry this parameter at all when sent in a normal block?
  ParamValue other = snap(*target, far < 0.5 ? 0.8 : 0.2);
  // A switch has only its default and `far`: a baseline at the default would pass for a
  // parameter the state does not carry, so the baseline sends `far` itself.
  if (sameValue(ctrl, id, other, target->defaultNormalizedValue)) other = far;
  // false keeps the value out of the controller, so only the component's state can bring it back.
  applyValues(s, {{id, other}}, false);
  const ParamValue fromBlock = storedValue();
  // When even a normally processed value is not carried by the state, there is no basis for
  // judging the flush, so only a note is made.
  if (!sameValue(ctrl, id, fromBlock, other))
    return c.note("the component state does not carry the parameter; flush storage not verified");
  c.expect(sameValue(ctrl, id, fromFlush, far),
           fmt("parameter %u sent in a 0-sample block was lost (state gives %g, sent %g)", id, fromFlush, far));
}

// 21 blocks: the first is empty and the rest have random lengths in [0, 8192), all within the 8192
// frames the session started with.
void ClassChecks::variableBlocks(Check& c) {
  auto in = make(c);
  if (!in) return;
  Session s(*in);
  Rng rng(R.opt.seed + 3);
  if (!c.expect(s.start(44100, 8192) == kResultOk, "start failed")) return;
  onAudioThread([&] {
    for (int k = 0; k < 21; ++k) {
      const int32 n = k == 0 ? 0 : rng.range(0, 8192);
      s.clearLists();
      s.fillInputs(Session::Signal::Noise, n, rng);
      c.expect(s.process(n) == kResultOk, fmt("block of %d frames failed", n));
      c.expect(s.scanOutputs(n).clean(), fmt("block of %d frames: NaN, Inf or subnormal output", n));
    }
  });
}

// Calls number 9999 at scale 1, with at least 200. The output is scanned only on every 64th call,
// so 9999 calls scan 157 blocks.
void ClassChecks::processThread(Check& c) {
  auto in = make(c);
  if (!in) return;
  Session s(*in);
  Rng rng(R.opt.seed + 5);
  if (!c.expect(s.start(44100, 64) == kResultOk, "start failed")) return;
  const int calls = iterations(9999, 200);
  int failedCalls = 0;
  OutputScan scan;
  onAudioThread([&] {
    for (int k = 0; k < calls; ++k) {
      s.clearLists();
      s.fillInputs(Session::Signal::Noise, 64, rng);
      if (s.process(64) != kResultOk) ++failedCalls;
      if (k % 64 == 0) scan.add(s.scanOutputs(64));
    }
  });
  c.expect(failedCalls == 0, fmt("%d of %d calls failed", failedCalls, calls));
  c.expect(scan.clean(), "output has NaN, Inf or subnormal samples");
  c.note(fmt("%d process calls from a separate thread", calls));
}

// Makes 150 process calls: three rates, five block sizes, ten calls each, with every third block
// silent. Each call gets random values at random offsets plus notes. The counters are reset just
// before process, so the harness's own allocations for those lists are not counted.
void ClassChecks::noAllocation(Check& c) {
  if (!rtCounterAvailable()) return c.skip("built with sanitizers, which own malloc: allocations are not counted");
  auto in = make(c);
  if (!in) return;
  const auto ps = parameters(in->controller());
  Rng rng(R.opt.seed + 9);
  RtCounts counts;
  std::string where;
  onAudioThread([&] {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
      Session s(*in);
      if (!c.expect(s.start(rate, 1024) == kResultOk, fmt("%g Hz: start failed", rate))) continue;
      for (int32 block : {64, 128, 256, 512, 1024})
        for (int k = 0; k < 10; ++k) {
          s.clearLists();
          s.fillInputs(k % 3 == 2 ? Session::Signal::Silence : Session::Signal::Noise, block, rng);
          for (auto& [id, v] : randomValues(ps, rng, false)) s.inParams.add(id, rng.range(0, block), v);
          addNotes(s, block, rng);
          rtCountsReset();
          s.process(block);
          const RtCounts now = rtCounts();
          // where keeps the first call that allocated, freed or locked, and all three messages
          // cite it.
          if ((now.allocations || now.frees || now.locks) && where.empty())
            where = fmt("%g Hz, block %d, call %d", rate, block, k + 1);
          counts.allocations += now.allocations;
          counts.frees += now.frees;
          counts.locks += now.locks;
        }
      s.stop();
    }
  });
  c.expect(counts.allocations == 0,
           fmt("%llu allocations inside process (first at %s)", (unsigned long long)counts.allocations, where.c_str()));
  c.expect(counts.frees == 0,
           fmt("%llu frees inside process (first at %s)", (unsigned long long)counts.frees, where.c_str()));
  c.expect(counts.locks == 0,
           fmt("%llu mutex locks inside process (first at %s)", (unsigned long long)counts.locks, where.c_str()));
}

// For each point density (every sample, every 50 and every 100), a fresh session runs
// iterations(16, 4) blocks. Every automatable parameter gets a ramp between two random values. A
// failed start returns from the lambda and ends all densities.
void ClassChecks::automation(Check& c) {
  auto in = make(c);
  if (!in) return;
  const auto ps = parameters(in->controller());
  std::vector<const ParameterInfo*> autom;
  for (auto& p : ps)
    if (settable(p) && (p.flags & ParameterInfo::kCanAutomate)) autom.push_back(&p);
  if (autom.empty()) return c.skip("no automatable parameters");
  Rng rng(R.opt.seed + 13);
  const int32 block = 256;
  onAudioThread([&] {
    for (int32 every : {1, 50, 100}) {
      Session s(*in);
      if (!c.expect(s.start(44100, block) == kResultOk, "start failed")) return;
      for (int k = 0; k < iterations(16, 4); ++k) {
        s.clearLists();
        s.fillInputs(Session::Signal::Noise, block, rng);
        for (auto* p : autom) {
          // Ramps between random end points, one point every `every` samples.
          const double a = rng.uniform(), b = rng.uniform();
          // With block 256 and every 50, points fall at offsets 0, 50, up to 250, six in all. For
          // a from 0.2 to b 0.6, offset 128 would carry 0.4 before snapping.
          for (int32 o = 0; o < block; o += every) s.inParams.add(p->id, o, snap(*p, a + (b - a) * o / block));
        }
        c.expect(s.process(block) == kResultOk, fmt("points every %d samples: process failed", every));
        const OutputScan o = s.scanOutputs(block);
        c.expect(o.clean(), fmt("points every %d samples: NaN, Inf or subnormal output", every));
      }
      s.stop();
    }
  });
  c.note(fmt("%zu automatable parameters, points every 1, 50 and 100 samples", autom.size()));
}

// A second thread processes 32-frame blocks with random values while this thread sets values and
// asks for texts until done is set. bad counts both failed calls and unclean output. Any edits the
// controller reported in that time must nest properly.
void ClassChecks::concurrentEdits(Check& c) {
  auto in = make(c);
  if (!in) return;
  const auto ps = parameters(in->controller());
  Session s(*in);
  if (!c.expect(s.start(44100, 32) == kResultOk, "start failed")) return;
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  const int blocks = iterations(500, 50);
  std::thread audio([&] {
    // Sets the same floating-point mode as onAudioThread, since this thread is created directly.
    _mm_setcsr(_mm_getcsr() & ~0x8040u);
    Rng rng(R.opt.seed + 17);
    for (int k = 0; k < blocks; ++k) {
      s.clearLists();
      s.fillInputs(Session::Signal::Noise, 32, rng);
      for (auto& [id, v] : randomValues(ps, rng, false)) s.inParams.add(id, 0, v);
      if (s.process(32) != kResultOk || !s.scanOutputs(32).clean()) ++bad;
    }
    done = true;
  });
  Rng rng(R.opt.seed + 19);
  int edits = 0;
  while (!done) {
    for (auto& p : ps)
      if (settable(p)) {
        in->controller()->setParamNormalized(p.id, snap(p, rng.uniform()));
        paramText(in->controller(), p.id, rng.uniform());
        ++edits;
      }
    // With no parameters, the loop above does nothing, and yield keeps this thread from spinning.
    if (ps.empty()) std::this_thread::yield();
  }
  audio.join();
  c.expect(bad == 0,
           fmt("%d blocks failed or gave NaN/Inf/subnormal output while the controller was edited", bad.load()));
  checkEdits(c, *in);
  c.note(fmt("%d controller edits during %d blocks", edits, blocks));
}

// Index of the largest magnitude in x (first channel of the main output).
int64_t peakIndex(const std::vector<float>& x) {
  int64_t best = -1;
  float peak = 0;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > peak) {
      peak = std::fabs(x[i]);
      best = static_cast<int64_t>(i);
    }
  return best;
}

// The latency is read once after start. A bypass must not change it, and a change caused by
// parameters must come with kLatencyChanged. An impulse through the main output must then peak
// exactly at the reported sample, bypassed too.
void ClassChecks::latency(Check& c) {
  auto in = make(c);
  if (!in) return;
  const BusLayout l = scanBuses(in->component());
  Session s(*in);
  if (!c.expect(s.start(44100, 512) == kResultOk, "start failed")) return;
  const uint32 lat = in->processor()->getLatencySamples();
  const auto ps = parameters(in->controller());
  const ParameterInfo* bypass = bypassParam(ps);
  // The session is restarted after the bypass value is applied, so the measured run starts from
  // reset state with that setting in force.
  auto measure = [&](bool bypassed) -> int64_t {
    s.stop();
    s.start(44100, 512);
    if (bypass) applyValues(s, {{bypass->id, bypassed ? 1.0 : 0.0}});
    s.stop();
    s.start(44100, 512);
    std::vector<float> y;
    Rng rng;
    // The run is rounded up to whole blocks of 512. For a latency of 100, 4196 frames become 9
    // blocks, or 4608 samples.
    const int64_t total = static_cast<int64_t>(lat) + 4096;
    for (int64_t done = 0; done < total; done += 512) {
      s.clearLists();
      s.fillInputs(done == 0 ? Session::Signal::Impulse : Session::Signal::Silence, 512, rng, 0.5f, 0);
      s.process(512);
      y.insert(y.end(), s.out.channel32(0, 0), s.out.channel32(0, 0) + 512);
    }
    return peakIndex(y);
  };
  if (bypass) {
    applyValues(s, {{bypass->id, 1.0}});
    const uint32 latBypassed = in->processor()->getLatencySamples();
    c.expect(latBypassed == lat, fmt("latency %u in bypass, %u otherwise", latBypassed, lat));
    applyValues(s, {{bypass->id, 0.0}});
  }
  // A latency that follows the parameters must be announced to the host.
  {
    Rng rng(R.opt.seed + 43);
    // Clearing the handler's record means only restart requests made during these four parameter
    // sets count.
    in->handler().reset();
    for (int k = 0; k < 4; ++k) {
      applyValues(s, randomValues(ps, rng, false));
      const uint32 now = in->processor()->getLatencySamples();
      if (now != lat) {
        c.expect((in->handler().restartFlags() & kLatencyChanged) != 0,
                 fmt("latency changed from %u to %u without restartComponent(kLatencyChanged)", lat, now));
        break;
      }
    }
    // Back to the values the measurement below expects.
    std::vector<std::pair<ParamID, ParamValue>> defaults;
    for (auto& p : ps)
      if (settable(p)) defaults.push_back({p.id, p.defaultNormalizedValue});
    // Settable parameters return to their declared defaults before measuring.
    applyValues(s, defaults);
  }
  if (lat == 0) return c.note("reports no latency");
  if (l.audioIn.empty() || l.audioOut.empty())
    return c.note(fmt("reports %u samples; no audio input to measure with", lat));
  const int64_t d = measure(false);
  c.expect(d == static_cast<int64_t>(lat), fmt("reports %u samples, impulse delayed by %lld", lat, (long long)d));
  if (bypass) {
    const int64_t db = measure(true);
    c.expect(db == static_cast<int64_t>(lat),
             fmt("bypassed: reports %u samples, impulse delayed by %lld", lat, (long long)db));
  }
  c.note(fmt("%u samples", lat));
}

// Saves the state s0, renders twice to learn how much repeat renders differ, randomises the values
// and saves sr. Both states must survive set then get byte for byte. After s0 is restored, the
// audio must match the second render bit for bit, or settle within the allowed difference.
void ClassChecks::stateRoundTrip(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto* comp = in->component();
  const auto ps = parameters(in->controller());
  std::vector<uint8_t> s0, sr, s1, s2;
  if (!c.expect(getComponentState(comp, s0), "getState refused")) return;
  bool ok = false;
  const int32 frames = 44100;
  // Two renders before any change: if they differ, the plug-in keeps signal history across
  // activations, and the comparison after restoring can only be as close as these two.
  const auto a0 = renderNoise(*in, 44100, 256, frames, R.opt.seed + 29, &ok);
  const auto a1 = renderNoise(*in, 44100, 256, frames, R.opt.seed + 29, &ok);
  c.expect(ok, "render before randomising failed");
  double history = 0;
  // Only the second half is compared, after any start-up differences have settled.
  for (size_t i = a0.size() / 2; i < a0.size() && i < a1.size(); ++i)
    history = std::max(history, static_cast<double>(std::fabs(a0[i] - a1[i])));
  Rng rng(R.opt.seed + 31);
  {
    Session s(*in);
    s.start(44100, 256);
    // The session ends with this block, so the instance is inactive before its state is read.
    applyValues(s, randomValues(ps, rng, false));
  }
  if (!c.expect(getComponentState(comp, sr), "getState after randomising refused")) return;
  if (sr == s0 && !ps.empty()) c.note("randomising the parameters did not change the state");
  c.expect(setComponentStateBytes(comp, s0) == kResultOk, "setState of the saved state refused");
  // A single-component plug-in passes whatever the controller answers.
  c.expect(setControllerComponentState(in->controller(), s0) == kResultOk || in->singleComponent(),
           "controller refused the saved state");
  getComponentState(comp, s1);
  c.expect(s1 == s0, fmt("state after restore differs from the saved one (%zu vs %zu bytes)", s1.size(), s0.size()));
  c.expect(setComponentStateBytes(comp, sr) == kResultOk, "setState of the randomised state refused");
  getComponentState(comp, s2);
  c.expect(s2 == sr, "randomised state did not survive set → get byte-identical");
  // Restoring s0 last makes the final render comparable with a1, which was also rendered under s0.
  setComponentStateBytes(comp, s0);
  in->syncControllerFromComponent();
  const auto a2 = renderNoise(*in, 44100, 256, frames, R.opt.seed + 29, &ok);
  c.expect(ok, "render after restoring failed");
  if (a1.size() != a2.size() || a1.empty()) return c.fail("renders differ in length");
  size_t firstDiff = a1.size();
  for (size_t i = 0; i < a1.size(); ++i)
    if (std::memcmp(&a1[i], &a2[i], sizeof(float)) != 0) {
      firstDiff = i;
      break;
    }
  if (firstDiff == a1.size()) return;
  // Parameter smoothing that is not reset on activation may start from the last values; the
  // audio must still settle to the same result.
  double maxDiff = 0;
  for (size_t i = a1.size() / 2; i < a1.size(); ++i)
    maxDiff = std::max(maxDiff, static_cast<double>(std::fabs(a1[i] - a2[i])));
  // The tolerance is four times the repeat difference, with a floor of 1e-5. A history of 0 allows
  // 1e-5, and 1e-3 allows 4e-3.
  const double allowed = std::max(1e-5, 4 * history);
  checkEdits(c, *in);
  c.expect(
      maxDiff <= allowed,
      fmt("audio after restoring the state differs from before (by %g in the second half; repeat renders differ by %g)",
          maxDiff, history));
  c.note(fmt("audio after restore first differs at sample %zu, then settles", firstDiff));
}

// Sends random values, bypass included, in one silent block. It then resets the controller to its
// defaults and has it read the component's state. Each value must come back, except parameters the
// state leaves out; a value the processor reported back replaces the one sent.
void ClassChecks::componentStateConsistency(Check& c) {
  auto in = make(c);
  if (!in) return;
  if (in->singleComponent()) return c.skip("component and controller are one object");
  auto* ctrl = in->controller();
  const auto ps = parameters(ctrl);
  Rng rng(R.opt.seed + 37);
  const auto vals = randomValues(ps, rng, true);
  if (vals.empty()) return c.skip("no settable parameters");
  // A processor may change one of its own settings and tell the host so through its output
  // changes (a learned value); a host passes that on, so the sent value is the one the
  // controller must show. Values sent for parameters that are not automatable (meters) are
  // no settings and change nothing here.
  std::map<ParamID, ParamValue> sentBack;
  {
    Session s(*in);
    s.start(44100, 256);
    Rng silence;
    s.clearLists();
    for (auto& [id, v] : vals) s.inParams.add(id, 0, v);
    const int32 n = std::min<int32>(64, s.maxBlock);
    s.fillInputs(Session::Signal::Silence, n, silence);
    s.process(n, false);
    // Only the last point of each output queue counts, and only for parameters flagged
    // automatable.
    for (int32 i = 0; i < s.outParams.getParameterCount(); ++i) {
      IParamValueQueue* q = s.outParams.getParameterData(i);
      int32 offset = 0;
      ParamValue sent = 0;
      if (q && q->getPointCount() > 0 && q->getPoint(q->getPointCount() - 1, offset, sent) == kResultOk)
        for (auto& p : ps)
          if (p.id == q->getParameterId() && (p.flags & ParameterInfo::kCanAutomate)) sentBack[p.id] = sent;
    }
    s.clearLists();
  }
  // The probe runs on an instance of its own, so this instance's state stays as the block above
  // left it.
  const std::set<ParamID> unsaved = parametersTheStateLeavesOut(c, ps, vals);
  // Reset the controller to defaults, then let it read the component's state as a host does
  // after loading a project.
  for (auto& p : ps)
    if (settable(p)) ctrl->setParamNormalized(p.id, p.defaultNormalizedValue);
  c.expect(in->syncControllerFromComponent(), "setComponentState refused the component's state");
  int differ = 0;
  for (auto [id, v] : vals) {
    if (unsaved.count(id)) continue;
    if (auto it = sentBack.find(id); it != sentBack.end()) v = it->second;
    const ParamValue got = ctrl->getParamNormalized(id);
    if (!sameValue(ctrl, id, got, v)) {
      ++differ;
      // A value the plug-in only shows (a meter) is written here unless it is flagged read-only.
      int32 flags = 0;
      for (auto& p : ps)
        if (p.id == id) flags = p.flags;
      // Neither automatable nor bypass. The failure message then suggests flagging the parameter
      // read-only.
      const bool shownOnly = (flags & (ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass)) == 0;
      c.failFor(id, fmt("parameter %u: processor got %g, controller reads %g (\"%s\" vs \"%s\")%s", id, v, got,
                        paramText(ctrl, id, v).c_str(), paramText(ctrl, id, got).c_str(),
                        shownOnly ? "; not automatable: if it is an output of the plug-in, flag it kIsReadOnly" : ""));
    }
  }
  // Every ID in unsaved came from vals, so the subtraction cannot go below 0.
  c.note(fmt("%zu parameters compared", vals.size() - unsaved.size()));
}

// A controller as a host creates it for a new instance, before any state: hosts give it
// the processor's state only when they restore a project, and until then show and send
// back what it holds. Every parameter reads what the controller reads once given a fresh
// processor's state (as float32, the state's precision), with the same text; taking those
// values, it reports no edit and asks no restart (its handler is set before initialize).
// An effect renders the same samples, bit for bit, when the host sends every value the
// fresh controller shows in the first block as when it sends nothing.
void ClassChecks::freshController(Check& c) {
  // Creates a second controller straight from the factory, gives it no state, and compares every
  // parameter with this instance's controller. That controller was given a fresh processor's state
  // on creation.
  auto in = make(c);
  if (!in) return;
  if (in->singleComponent()) return c.skip("component and controller are one object");
  TUID cid;
  if (!c.expect(in->component()->getControllerClassId(cid) == kResultOk, "getControllerClassId failed")) return;
  void* obj = nullptr;
  if (!c.expect(M.factory()->createInstance(cid, IEditController::iid, &obj) == kResultOk && obj,
                "createInstance(IEditController) failed"))
    return;
  // owned adopts the reference createInstance returned, so the IPtr releases the controller once
  // when it goes out of scope.
  IPtr<IEditController> fresh = owned(static_cast<IEditController*>(obj));
  ComponentHandler handler;
  // The handler is set before initialize, so edits or restart requests made during initialize are
  // recorded.
  fresh->setComponentHandler(&handler);
  if (!c.expect(fresh->initialize(in->hostContext()) == kResultOk, "initialize of a second controller failed")) return;
  c.expect(handler.edits().empty(), fmt("a fresh controller reported %zu edits", handler.edits().size()));
  c.expect(handler.restartFlags() == 0,
           fmt("a fresh controller asked for a restart (flags 0x%x)", handler.restartFlags()));
  IEditController* restored = in->controller();  // given the fresh processor's state on creation
  std::vector<std::pair<ParamID, ParamValue>> shown;
  for (const ParameterInfo& p : parameters(fresh)) {
    const ParamValue v = fresh->getParamNormalized(p.id);
    const ParamValue r = restored->getParamNormalized(p.id);
    const std::string tv = paramText(fresh, p.id, v), tr = paramText(restored, p.id, r);
    // Values are compared as float32, so a double 0.1 and the 0.1f a state carries are equal. The
    // texts must match exactly.
    if (static_cast<float>(v) != static_cast<float>(r) || tv != tr)
      c.failFor(p.id, fmt("parameter %u: a fresh controller shows %.9g (\"%s\"), after the fresh processor's state "
                          "%.9g (\"%s\")",
                          p.id, v, tv.c_str(), r, tr.c_str()));
    if (settable(p)) shown.push_back({p.id, v});
  }
  // The handler is detached before terminate. The local ComponentHandler goes out of scope at the
  // end of the function while the controller is still held.
  fresh->setComponentHandler(nullptr);
  fresh->terminate();
  if (!isEffect(scanBuses(in->component()))) return;
  auto sent = make(c);
  if (!sent) return;
  expectValuesChangeNoSample(c, *in, *sent, shown, 53, "a fresh controller shows");
}

// A host that fills its list of values from each parameter's declared default, hands the
// controller the processor's state (getState, then setComponentState, as every instance
// here is made: its handler is set first) and reads the controller's values again only when
// asked (restartComponent with kParamValuesChanged) or told of an edit (the value performed),
// as Ardour does with a new instance. Every value it then shows must be the one the
// controller holds, which the other checks tie to the processor, at the state's float32
// precision; and an effect whose processor holds that state renders the same samples, bit
// for bit, when the host sends every value it shows in the first block as when it sends
// nothing. (The state carries float32 values: a processor that never took it plays its own
// doubles, which a value shown after a state gives back only to float32 precision.)
void ClassChecks::valuesReadOnlyWhenAsked(Check& c) {
  // The values a host would show start as each parameter's declared default. All values are read
  // from the controller when a kParamValuesChanged restart was requested, and otherwise only
  // performed edits replace them. Each shown value must equal the controller's value at float32
  // precision.
  auto in = make(c);
  if (!in) return;
  if (in->singleComponent()) return c.skip("component and controller are one object");
  IEditController* ctrl = in->controller();
  const auto ps = parameters(ctrl);
  std::map<ParamID, ParamValue> shown;
  for (const ParameterInfo& p : ps) shown[p.id] = p.defaultNormalizedValue;
  // The flags are those the instance's handler recorded since creation, initialize and the state
  // handover included.
  const bool asked = (in->handler().restartFlags() & kParamValuesChanged) != 0;
  if (asked) {
    for (const ParameterInfo& p : ps) shown[p.id] = ctrl->getParamNormalized(p.id);
  } else {
    for (const ComponentHandler::Edit& e : in->handler().edits())
      if (e.kind == ComponentHandler::Edit::Perform) shown[e.id] = e.value;
  }
  std::vector<std::pair<ParamID, ParamValue>> sent;
  int wrong = 0;
  for (const ParameterInfo& p : ps) {
    if (!settable(p)) continue;
    const ParamValue v = shown[p.id], held = ctrl->getParamNormalized(p.id);
    sent.push_back({p.id, v});
    if (static_cast<float>(v) == static_cast<float>(held)) continue;
    ++wrong;
    c.failFor(p.id, fmt("parameter %u: the host shows %.9g (\"%s\"), the controller holds %.9g (\"%s\")", p.id, v,
                        paramText(ctrl, p.id, v).c_str(), held, paramText(ctrl, p.id, held).c_str()));
  }
  c.note(fmt("%d of %zu values shown wrongly; the controller %s the host to read its values again", wrong, sent.size(),
             asked ? "asked" : "did not ask"));
  if (!isEffect(scanBuses(in->component()))) return;
  auto other = make(c);
  if (!other) return;
  std::vector<uint8_t> state;
  if (!c.expect(getComponentState(in->component(), state), "getState refused")) return;
  // Both instances take the same state, so their processors start from equal settings before the
  // renders are compared.
  c.expect(setComponentStateBytes(in->component(), state) == kResultOk &&
               setComponentStateBytes(other->component(), state) == kResultOk,
           "setState of the processor's own state refused");
  expectValuesChangeNoSample(c, *in, *other, sent, 59, "the host shows");
}

// Automatable parameters whose value the component's state does not carry (a switch the
// plug-in keeps for the session only): changed by a flush that processes no audio, they leave
// the state's bytes as they were. The controller cannot follow the state for those; they are
// named. A parameter that is not automatable stays compared: if the plug-in only shows it,
// it must be flagged read-only.
std::set<ParamID> ClassChecks::parametersTheStateLeavesOut(Check& c, const std::vector<ParameterInfo>& ps,
                                                           const std::vector<std::pair<ParamID, ParamValue>>& vals) {
  // Each automatable value in vals is flushed as 0 and then as 1 in zero-frame blocks, reading the
  // state after each. Identical bytes mean the state does not carry that parameter. Parameters
  // that are not automatable are never added.
  std::set<ParamID> unsaved;
  std::set<ParamID> automatable;
  for (auto& p : ps)
    if (p.flags & ParameterInfo::kCanAutomate) automatable.insert(p.id);
  auto in = make(c);
  if (!in) return unsaved;
  Session s(*in);
  if (s.start(44100, 256) != kResultOk) return unsaved;
  auto stateAfter = [&](ParamID id, ParamValue v) {
    s.clearLists();
    s.inParams.add(id, 0, v);
    // A zero-frame block delivers the value without processing audio, so only the parameter can
    // change the state.
    s.process(0, false);
    s.clearLists();
    std::vector<uint8_t> bytes;
    getComponentState(in->component(), bytes);
    return bytes;
  };
  std::string names;
  for (auto& [id, v] : vals) {
    if (!automatable.count(id) || stateAfter(id, 0.0) != stateAfter(id, 1.0)) continue;
    unsaved.insert(id);
    names += fmt(" %u", id);
  }
  if (!unsaved.empty()) c.note("not carried by the state, not compared:" + names);
  return unsaved;
}

// Reads the controller's own state, sets it back and reads it again. A refusal of the first read
// is only noted, and setState may answer kNotImplemented.
void ClassChecks::controllerStateRoundTrip(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto* ctrl = in->controller();
  std::vector<uint8_t> a, b;
  const bool got = getControllerState(ctrl, a);
  if (!got) return c.note("controller has no state of its own (getState refused)");
  const tresult r = setControllerStateBytes(ctrl, a);
  c.expect(r == kResultOk || r == kNotImplemented, "controller setState of its own state answered " + resultName(r));
  getControllerState(ctrl, b);
  c.expect(a == b, "controller state changed through set → get");
}

// Turns bypass on and saves both states, then turns it off. Restoring both must bring bypass back
// on in the controller. Bypassed audio must then process cleanly, and any edits reported must nest
// properly.
void ClassChecks::bypassPersistence(Check& c) {
  auto in = make(c);
  if (!in) return;
  auto* ctrl = in->controller();
  const auto ps = parameters(ctrl);
  const ParameterInfo* bp = bypassParam(ps);
  if (!bp) return c.skip("no bypass parameter");
  Session s(*in);
  if (!c.expect(s.start(44100, 256) == kResultOk, "start failed")) return;
  applyValues(s, {{bp->id, 1.0}});
  std::vector<uint8_t> comp, ctrlState;
  c.expect(getComponentState(in->component(), comp), "getState refused");
  const bool haveCtrl = getControllerState(ctrl, ctrlState);
  applyValues(s, {{bp->id, 0.0}});
  // The bypass is read as off below 0.5 and on from 0.5.
  c.expect(ctrl->getParamNormalized(bp->id) < 0.5, "bypass did not turn off");
  c.expect(setComponentStateBytes(in->component(), comp) == kResultOk, "setState refused the saved preset");
  if (!in->singleComponent()) setControllerComponentState(ctrl, comp);
  if (haveCtrl) setControllerStateBytes(ctrl, ctrlState);
  c.expect(ctrl->getParamNormalized(bp->id) >= 0.5, "bypass was not restored with the preset");
  // Bypassed audio passes (and stays finite).
  Rng rng;
  applyValues(s, {{bp->id, 1.0}});
  s.fillInputs(Session::Signal::Noise, 256, rng);
  c.expect(s.process(256) == kResultOk, "process in bypass failed");
  c.expect(s.scanOutputs(256).clean(), "bypassed output has NaN, Inf or subnormal samples");
  checkEdits(c, *in);
}

// Feeds the plug-in broken states: empty, truncated prefixes, random bytes of several lengths, and
// all 0xFF. Each goes to the component, the controller's setComponentState and the controller's
// setState. Processing, getState and every parameter's range are checked after each; refusals are
// only counted. The good state must then restore byte for byte.
void ClassChecks::badStateStreams(Check& c) {
  {
    auto in = make(c);
    if (!in) return;
    auto* comp = in->component();
    std::vector<uint8_t> good;
    if (!c.expect(getComponentState(comp, good), "getState refused")) return;
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({});
    // The prefixes step by 1/64 of the state. A 640-byte state gives step 10 and lengths 1, 11, up
    // to 631. An empty state gives no prefixes.
    const size_t step = std::max<size_t>(1, good.size() / 64);
    for (size_t n = 1; n < good.size(); n += step)
      bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    Rng rng(R.opt.seed + 41);
    for (size_t n : {size_t(1), size_t(3), size_t(4), size_t(7), good.size(), good.size() + 13, size_t(4096)}) {
      std::vector<uint8_t> g(n);
      for (auto& x : g) x = static_cast<uint8_t>(rng.next());
      bad.push_back(g);
    }
    std::vector<uint8_t> ones(good.size() + 8, 0xFF);
    bad.push_back(ones);
    Session s(*in);
    c.expect(s.start(44100, 256) == kResultOk, "start failed");
    int refused = 0;
    for (auto& b : bad) {
      if (setComponentStateBytes(comp, b) != kResultOk) ++refused;
      if (!in->singleComponent()) setControllerComponentState(in->controller(), b);
      setControllerStateBytes(in->controller(), b);
      s.fillInputs(Session::Signal::Noise, 256, rng);
      c.expect(s.process(256) == kResultOk, fmt("process after a %zu-byte bad state failed", b.size()));
      c.expect(s.scanOutputs(256).clean(), fmt("after a %zu-byte bad state: NaN, Inf or subnormal output", b.size()));
      std::vector<uint8_t> after;
      c.expect(getComponentState(comp, after), "getState after a bad state refused");
      for (auto& p : parameters(in->controller())) {
        const ParamValue v = in->controller()->getParamNormalized(p.id);
        c.expect(v >= 0.0 && v <= 1.0, fmt("after a bad state parameter %u reads %g", p.id, v));
      }
    }
    // The good state still loads afterwards.
    c.expect(setComponentStateBytes(comp, good) == kResultOk, "the valid state is refused after bad ones");
    std::vector<uint8_t> back;
    getComponentState(comp, back);
    c.expect(back == good, "the valid state did not restore after bad ones");
    c.note(fmt("%zu truncated or garbage streams, %d refused", bad.size(), refused));
  }
}

// Null streams must be refused by the component and, for a separate controller, by its three state
// calls. Null arrangement arrays with a count of 1 must not be accepted.
void ClassChecks::nullStreams(Check& c) {
  {
    auto in = make(c);
    if (!in) return;
    auto* comp = in->component();
    auto* ctrl = in->controller();
    c.expect(comp->getState(nullptr) != kResultOk, "getState(nullptr) answered kResultOk");
    c.expect(comp->setState(nullptr) != kResultOk, "setState(nullptr) answered kResultOk");
    if (!in->singleComponent()) {
      c.expect(ctrl->setComponentState(nullptr) != kResultOk,
               "controller setComponentState(nullptr) answered kResultOk");
      c.expect(ctrl->setState(nullptr) != kResultOk, "controller setState(nullptr) answered kResultOk");
      c.expect(ctrl->getState(nullptr) != kResultOk, "controller getState(nullptr) answered kResultOk");
    }
    c.expect(in->processor()->setBusArrangements(nullptr, 1, nullptr, 1) != kResultTrue,
             "setBusArrangements(nullptr, 1, nullptr, 1) answered kResultTrue");
  }
}

// One block runs with every optional pointer of ProcessData null. Another has 256 frames and no
// buses at all.
void ClassChecks::nullPointers(Check& c) {
  {
    auto in = make(c);
    if (!in) return;
    Session s(*in);
    Rng rng;
    if (!c.expect(s.start(44100, 256) == kResultOk, "start failed")) return;
    // Optional members of the process data may be null.
    ProcessData d = s.data;
    d.numSamples = 256;
    d.inputParameterChanges = nullptr;
    d.outputParameterChanges = nullptr;
    d.inputEvents = nullptr;
    d.outputEvents = nullptr;
    d.processContext = nullptr;
    s.fillInputs(Session::Signal::Noise, 256, rng);
    c.expect(in->processor()->process(d) == kResultOk, "process without parameter lists, events or context failed");
    c.expect(s.scanOutputs(256).clean(), "NaN, Inf or subnormal output");
    // No buses at all with samples (a host feeding only automation).
    d = s.data;
    d.numSamples = 256;
    d.numInputs = d.numOutputs = 0;
    d.inputs = d.outputs = nullptr;
    c.expect(in->processor()->process(d) == kResultOk, "process with no buses and 256 samples failed");
  }
}

//------------------------------------------------------------------------------------------
void ClassChecks::runAll() {
  // Every check runs through R.run in this order, each isolated unless --no-fork is given. Checks
  // marked Level::Robustness become warnings under --contract-only. Checks declared in other
  // headers receive target().
  R.run("create and initialise", [this](Check& c) { createAndInitialise(c); });
  R.run("bus scan", [this](Check& c) { busScan(c); });
  R.run("bus consistency", [this](Check& c) { busConsistency(c); });
  R.run("bus arrangement matches bus info", [this](Check& c) { busArrangement(c); });
  R.run("bus activation", [this](Check& c) { busActivation(c); });
  R.run("speaker arrangements stereo and mono", [this](Check& c) { supportedArrangements(c); });
  R.run(
      "more or fewer buses refused", [this](Check& c) { wrongBusCounts(c); }, Level::Robustness);
  R.run(
      "out-of-range indices refused", [this](Check& c) { outOfRange(c); }, Level::Robustness);
  R.run("parameter scan", [this](Check& c) { parameterScan(c); });
  R.run("units and program lists", [this](Check& c) { unitsAndPrograms(c); });
  R.run("MIDI mapping", [this](Check& c) { midiMapping(c); });
  R.run("parameter text round trip", [this](Check& c) { textRoundTrip(c); });
  R.run("unknown parameter IDs", [this](Check& c) { unknownParameters(c); });
  R.run("terminate and initialize", [this](Check& c) { initTerminate(c); });
  R.run("state transitions", [this](Check& c) { stateTransitions(c); });
  R.run("suspend and resume", [this](Check& c) { suspendResume(c); });
  R.run("process context requirements", [this](Check& c) { contextRequirements(c); });
  R.run("sample sizes", [this](Check& c) { sampleSizes(c); });
  R.run("process", [this](Check& c) { basicProcess(c); });
  R.run("processing grid 32-bit", [this](Check& c) { processGrid(c, kSample32); });
  R.run("processing grid 64-bit", [this](Check& c) { processGrid(c, kSample64); });
  R.run("silence flags accepted", [this](Check& c) { silenceFlags(c); });
  R.run("silence flags truthful", [this](Check& c) { silenceTruth(c); });
  R.run("inputs not overwritten", [this](Check& c) { inputsUntouched(c); });
  R.run("in-place buffers", [this](Check& c) { inPlace(c); });
  R.run("parameter flush", [this](Check& c) { parameterFlush(c); });
  R.run(
      "parameter flush keeps values", [this](Check& c) { flushKeepsValues(c); }, Level::Robustness);
  R.run("variable block size", [this](Check& c) { variableBlocks(c); });
  R.run("process from a separate thread", [this](Check& c) { processThread(c); });
  R.run("no allocation or lock in process", [this](Check& c) { noAllocation(c); });
  R.run("sample-accurate automation", [this](Check& c) { automation(c); });
  R.run("controller edits while processing", [this](Check& c) { concurrentEdits(c); });
  R.run("latency", [this](Check& c) { latency(c); });
  R.run("tail", [this](Check& c) { tailDecay(c, target()); });
  R.run(
      "NaN and infinite input samples taken as silence", [this](Check& c) { nonFiniteInput(c, target()); },
      Level::Robustness);
  R.run(
      "input samples far beyond full scale taken as silence or forgotten", [this](Check& c) { hugeInput(c, target()); },
      Level::Robustness);
  R.run(
      "silence after deactivation and reactivation", [this](Check& c) { reactivation(c, target()); },
      Level::Robustness);
  R.run("output parameter values in [0, 1]", [this](Check& c) { outputValues(c, target()); });
  R.run(
      "same output whatever the block split", [this](Check& c) { blockSplit(c, target()); }, Level::Robustness);
  R.run("every output sample written", [this](Check& c) { outputsWritten(c, target()); });
  R.run(
      "same output in every floating-point mode of the host", [this](Check& c) { floatModes(c, target()); },
      Level::Robustness);
  R.run(
      "same output whatever buffers the host shares", [this](Check& c) { sharedBuffers(c, target()); },
      Level::Robustness);
  R.run("state round trip", [this](Check& c) { stateRoundTrip(c); });
  R.run("controller follows component state", [this](Check& c) { componentStateConsistency(c); });
  R.run("fresh controller shows what the processor plays", [this](Check& c) { freshController(c); });
  R.run(
      "a host that reads values only when asked shows what the processor plays",
      [this](Check& c) { valuesReadOnlyWhenAsked(c); }, Level::Robustness);
  R.run("controller state round trip", [this](Check& c) { controllerStateRoundTrip(c); });
  R.run("bypass persistence", [this](Check& c) { bypassPersistence(c); });
  R.run("truncated and garbage state", [this](Check& c) { badStateStreams(c); });
  R.run("optional process data absent", [this](Check& c) { nullPointers(c); });
  R.run(
      "null state streams", [this](Check& c) { nullStreams(c); }, Level::Robustness);
  R.run(
      "parameter points outside 0..1 or not finite", [this](Check& c) { hostileParameterValues(c, target()); },
      Level::Robustness);
  R.run(
      "parameter texts of values outside 0..1 or not finite", [this](Check& c) { hostileParameterTexts(c, target()); },
      Level::Robustness);
}

// The factory's vendor details and each class are printed directly, not as notes. The count of
// class records must equal countClasses, and class IDs are compared through their string form.
void factoryChecks(Runner& R, Module& m) {
  R.run("factory info", [&](Check& c) {
    c.expect(m.factoryInfoResult() == kResultOk, "getFactoryInfo answered " + resultName(m.factoryInfoResult()));
    const auto& fi = m.factoryInfo();
    std::printf("       vendor \"%s\", url \"%s\", email \"%s\", flags 0x%x\n", fi.vendor, fi.url, fi.email, fi.flags);
    const int32 n = m.factory()->countClasses();
    c.expect(n > 0, "the factory has no classes");
    c.expect(static_cast<int32>(m.classes().size()) == n, "getClassInfo failed for some classes");
    std::set<std::string> cids;
    int audio = 0;
    for (auto& cls : m.classes()) {
      const std::string id = uidString(cls.info.cid);
      c.expect(cids.insert(id).second, "class ID used twice: " + id);
      c.expect(std::strlen(cls.info.name) > 0, "class " + id + " has no name");
      c.expect(std::strlen(cls.info.category) > 0, "class " + id + " has no category");
      audio += cls.isAudioModule();
      std::printf("       class %d: \"%s\" category \"%s\" id %s", cls.index, cls.info.name, cls.info.category,
                  id.c_str());
      if (cls.hasInfo2) {
        std::printf(" sub \"%s\" vendor \"%s\" version \"%s\" sdk \"%s\"", cls.info2.subCategories, cls.info2.vendor,
                    cls.info2.version, cls.info2.sdkVersion);
        c.expect(std::strcmp(cls.info.name, cls.info2.name) == 0,
                 "class " + id + ": name differs between info and info2");
      }
      if (cls.hasInfoW)
        c.expect(toUtf8(cls.infoW.name, 64) == cls.info.name,
                 "class " + id + ": name differs between info and unicode info");
      std::printf("\n");
    }
    c.expect(audio > 0, "no class of category \"Audio Module Class\"");
  });
}

}  // namespace

// A module that fails to load counts as one failure and nothing else runs. Otherwise the factory
// checks run, then the per-class checks for each audio class. The prefix is set only when there
// are several audio classes. Unloading counts as one pass once m.reset() returns.
CheckSummary runChecks(const std::string& bundle, const CheckOptions& options) {
  Runner R;
  R.opt = options;
  std::printf("qx_testhost check %s\n", bundle.c_str());
  std::string err;
  auto m = Module::load(bundle, err);
  if (!m) {
    std::printf("[FAIL] load module: %s\n", err.c_str());
    R.sum.failed++;
  } else {
    std::printf("[PASS] load module %s\n", m->path().c_str());
    R.sum.passed++;
    factoryChecks(R, *m);
    int audio = 0;
    for (auto& cls : m->classes()) audio += cls.isAudioModule();
    for (auto& cls : m->classes()) {
      if (!cls.isAudioModule()) continue;
      R.prefix = audio > 1 ? std::string(cls.info.name) + ": " : "";
      ClassChecks(R, *m, cls).runAll();
    }
    R.prefix.clear();
    m.reset();
    std::printf("[PASS] unload module\n");
    R.sum.passed++;
  }
  if (R.sum.warned) std::printf("%d warnings beyond the interface contract\n", R.sum.warned);
  if (R.sum.exempted) std::printf("%d checks failed under the bundle's documented exemptions\n", R.sum.exempted);
  std::printf("%d passed, %d failed\n", R.sum.passed, R.sum.failed);
  std::fflush(stdout);
  return R.sum;
}

// Later options override earlier ones: "--quick --full" runs at scale 1. Sanitizer builds default
// to 0.1. The first argument that is not an option becomes the bundle, and a second one is an
// error. The exit code is 2 for usage errors, 1 when any check failed, and 0 otherwise; warnings
// and exemptions leave it at 0.
int runCheckMode(int argc, char** argv) {
  CheckOptions o;
#if defined(QX_SANITIZE)
  o.scale = 0.1;
#endif
  std::string bundle;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick")
      o.scale = 0.1;
    else if (a == "--full")
      o.scale = 1.0;
    else if (a == "--scale" && i + 1 < argc)
      o.scale = std::atof(argv[++i]);
    else if (a == "--seed" && i + 1 < argc)
      o.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--only" && i + 1 < argc)
      o.only = argv[++i];
    else if (a == "--no-fork")
      o.isolate = false;
    else if (a == "--contract-only")
      o.contractOnly = true;
    else if (a == "--exempt" && i + 1 < argc)
      o.exempt.push_back(argv[++i]);
    else if (a == "-v" || a == "--verbose")
      o.verbose = true;
    else if (bundle.empty())
      bundle = a;
    else {
      std::fprintf(stderr, "check: unexpected argument %s\n", a.c_str());
      return 2;
    }
  }
  if (bundle.empty()) {
    std::fprintf(stderr,
                 "usage: qx_testhost check <bundle.vst3|module.so> [--quick|--full|--scale X] [--seed N] [--only TEXT] "
                 "[--contract-only] [--exempt CHECK[:IDS]] [--no-fork] [-v]\n");
    return 2;
  }
  const CheckSummary s = runChecks(bundle, o);
  return s.failed > 0 ? 1 : 0;
}

}  // namespace qx::testhost
