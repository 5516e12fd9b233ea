// `qx_testhost vst2 <module .so or .vst3 bundle> [--rate HZ] [--block FRAMES] [--exempt CHECK[:IDS]]
//                   [--contract-only]`
//
// Loads the module as a VST2 host does (dlopen, VSTPluginMain with the host's own
// audioMaster callback) and drives the AEffect through its dispatcher, one step after the
// other (runVst2Mode at the end lists them): what the effect says of itself; parameters,
// their texts, names and short labels (which a host that keys settings by name must tell
// apart); sample rate, block size, resume, processReplacing and the buffers hosts pass; the
// extremes of rate and block size; the chunk round trip; settings written back by name; the
// host thread's floating-point modes; input far beyond full scale; hosts that change the
// setup or call from other threads while the audio thread plays (two dispatcher threads
// among them); a host whose callbacks wait for its other thread; pins pointed at shared
// buffers; suspend and close. Every check prints one line (and what a failing check over
// parameters found); the last line is "N passed, M failed".
#include "tools/testhost/vst2mode.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/vst2/aeffect.h"
#include "platform/vst2/param_names.h"
#include "tools/testhost/exemption.h"
#include "tools/testhost/float_modes.h"
#include "tools/testhost/hostile_vst2.h"
#include "tools/testhost/module.h"
#include "tools/testhost/waiting_vst2.h"

namespace {

using PluginMain = AEffect* (*)(audioMasterCallback);
using qx::testhost::call;
using qx::testhost::sendNote;
using Steinberg::Vst::vst2::hostNameKey;

struct HostRecord {
  int automateCalls = 0;
  int beginEdits = 0;
  int endEdits = 0;
  bool answerVersion = true;
  VstTimeInfo time{};
};
HostRecord gHost;

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  switch (opcode) {
    case audioMasterVersion:
      return gHost.answerVersion ? 2400 : 0;
    case audioMasterAutomate:
      ++gHost.automateCalls;
      return 0;
    case audioMasterBeginEdit:
      ++gHost.beginEdits;
      return 0;
    case audioMasterEndEdit:
      ++gHost.endEdits;
      return 0;
    case audioMasterGetTime:
      return reinterpret_cast<intptr_t>(&gHost.time);
    case audioMasterGetVendorString:
      if (ptr) std::strcpy(static_cast<char*>(ptr), "QX");
      return ptr ? 1 : 0;
    case audioMasterGetProductString:
      if (ptr) std::strcpy(static_cast<char*>(ptr), "qx_testhost");
      return ptr ? 1 : 0;
    case audioMasterCanDo:
      if (ptr && (!std::strcmp(static_cast<const char*>(ptr), "sendVstEvents") ||
                  !std::strcmp(static_cast<const char*>(ptr), "sendVstMidiEvent") ||
                  !std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo")))
        return 1;
      return 0;
    default:
      return 0;
  }
}

intptr_t hostRefusing(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (opcode == audioMasterVersion) return 0;
  return hostCallback(e, opcode, index, value, ptr, opt);
}

struct Tally {
  int passed = 0;
  int failed = 0;
  int exempted = 0;
  int warned = 0;
  std::vector<qx::testhost::Exemption> exemptions;
  // Set for modules the project does not build: what the interfaces do not promise is
  // reported as a warning (robust), not a failure.
  bool contractOnly = false;

  bool check(bool ok, const std::string& what) { return settle(ok, what, {}, ok ? 0 : 1, ""); }
  // A check over parameters: it fails for the ids in `failedIds` (VST3 ids of the parameters,
  // described in `detail`); a failure whose ids are not known names no parameter.
  bool checkParameters(const std::string& what, const std::set<uint32_t>& failedIds, bool idsKnown,
                       const std::string& detail) {
    const bool ok = failedIds.empty();
    return settle(ok, what, idsKnown ? failedIds : std::set<uint32_t>{}, ok || idsKnown ? 0 : 1, detail);
  }
  bool robust(bool ok, const std::string& what) {
    if (ok || !contractOnly) return check(ok, what);
    ++warned;
    std::printf("WARN %s (beyond the interface contract)\n", what.c_str());
    return ok;
  }

 private:
  bool settle(bool ok, const std::string& what, const std::set<uint32_t>& ids, int unattributed,
              const std::string& detail) {
    const bool named = std::any_of(exemptions.begin(), exemptions.end(),
                                   [&](const qx::testhost::Exemption& e) { return e.check == what; });
    if (!ok && qx::testhost::exempted(exemptions, what, ids, unattributed)) {
      ++exempted;
      std::printf("EXEMPT %s (the bundle's documented exemption)%s\n", what.c_str(), detail.c_str());
      return ok;
    }
    (ok ? passed : failed)++;
    std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.c_str(),
                !ok && named  ? " (beyond the parameters the bundle's exemption names)"
                : ok && named ? " (the bundle is exempt from this check, yet passes it: the exemption can go)"
                              : "");
    return ok;
  }
};

// The VST3 id of each VST2 parameter index: the wrapper numbers the controller's parameters
// in the controller's order, so the module's own VST3 side tells them. Empty when it cannot.
std::vector<uint32_t> vst3IdsByIndex(const std::string& modulePath) {
  std::vector<uint32_t> ids;
  std::string error;
  auto module = qx::testhost::Module::load(modulePath, error);
  if (!module) return ids;
  for (auto& cls : module->classes()) {
    if (!cls.isAudioModule()) continue;
    auto in = qx::testhost::Instance::create(*module, cls, error);
    if (!in || !in->controller()) break;
    for (int32_t i = 0, n = in->controller()->getParameterCount(); i < n; ++i) {
      Steinberg::Vst::ParameterInfo info{};
      ids.push_back(in->controller()->getParameterInfo(i, info) == Steinberg::kResultOk ? info.id : UINT32_MAX);
    }
    break;
  }
  return ids;
}

std::string text(AEffect* e, int32_t op, int32_t index = 0) {
  char buf[256];
  std::memset(buf, 0, sizeof(buf));
  call(e, op, index, 0, buf);
  buf[sizeof(buf) - 1] = 0;
  return buf;
}

// Planar audio with an array of channel pointers.
struct Buffers {
  std::vector<std::vector<float>> data;
  std::vector<float*> ptrs;
  Buffers(int channels, int frames)
      : data(static_cast<size_t>(std::max(channels, 0)), std::vector<float>(static_cast<size_t>(frames), 0.f)) {
    for (auto& d : data) ptrs.push_back(d.data());
    if (ptrs.empty()) ptrs.push_back(nullptr);
  }
  float** get() { return ptrs.data(); }
};

// A 440 Hz sine at about -12 dBFS on every channel, continued across blocks.
void fillSignal(Buffers& b, int64_t start, double rate) {
  for (auto& ch : b.data)
    for (size_t i = 0; i < ch.size(); ++i)
      ch[i] = static_cast<float>(
          0.25 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(start + static_cast<int64_t>(i)) / rate));
}

struct RenderResult {
  std::vector<float> samples;  // all output channels, block after block
  bool finite = true;
  double peak = 0;
};

RenderResult render(AEffect* e, int blocks, int frames, double rate, bool synth) {
  RenderResult r;
  Buffers in(e->numInputs, frames), out(e->numOutputs, frames);
  for (int b = 0; b < blocks; ++b) {
    fillSignal(in, static_cast<int64_t>(b) * frames, rate);
    if (synth && b == 0) sendNote(e, true);
    e->processReplacing(e, in.get(), out.get(), frames);
    for (auto& ch : out.data)
      for (float v : ch) {
        r.finite = r.finite && std::isfinite(v);
        r.peak = std::max(r.peak, static_cast<double>(std::fabs(v)));
        r.samples.push_back(v);
      }
  }
  if (synth) sendNote(e, false);
  return r;
}

// What a host sets before it plays: the rate, the block size, then resume.
void resume(AEffect* e, double rate, int block) {
  call(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  call(e, effSetBlockSize, 0, block);
  call(e, effMainsChanged, 0, 1);
}

struct Options {
  std::string modulePath;
  std::vector<std::string> exempt;
  double rate = 48000.0;
  int block = 256;
  bool contractOnly = false;
};

// Renders of about a quarter of a second, four blocks at least.
int blocksOf(const Options& o) { return std::max(4, static_cast<int>(o.rate / o.block / 4)); }

std::string resolveModule(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    fs::path bundle(path);
    std::string name = bundle.filename().string();
    if (name.empty()) name = bundle.parent_path().filename().string();
    const std::string stem = name.substr(0, name.rfind('.'));
    return (bundle / "Contents" / "x86_64-linux" / (stem + ".so")).string();
  }
  return path;
}

AEffect* openEffect(PluginMain main, audioMasterCallback cb) {
  AEffect* e = main(cb);
  return e;
}

// Names as effGetParamName gives them, each asked into a buffer larger than the ABI's.
std::vector<std::string> parameterNames(AEffect* e) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < e->numParams; ++i) names.push_back(text(e, effGetParamName, i));
  return names;
}

// The short labels of effGetParameterProperties, each read up to its terminator (or to the
// end of its 8 bytes, where a longer one would show).
std::vector<std::string> shortLabels(AEffect* e) {
  std::vector<std::string> labels;
  for (int32_t i = 0; i < e->numParams; ++i) {
    VstParameterProperties props{};
    call(e, effGetParameterProperties, i, 0, &props);
    labels.emplace_back(props.shortLabel, strnlen(props.shortLabel, sizeof(props.shortLabel)));
  }
  return labels;
}

// What a set of names does wrong to a host that keys settings by name (hostNameKey, the
// comparison of param_names.h): a name longer than the ABI's 7 bytes, names that are the
// same to it. Empty when nothing.
std::string namesApart(const std::vector<std::string>& names) {
  std::map<std::string, std::vector<int32_t>> byKey;
  std::string detail;
  for (size_t i = 0; i < names.size(); ++i) {
    byKey[hostNameKey(names[i])].push_back(static_cast<int32_t>(i));
    if (names[i].size() > kVstMaxParamStrLen - 1)
      detail.append("\n       - parameter ")
          .append(std::to_string(i))
          .append(" \"")
          .append(names[i])
          .append("\" is longer than 7 bytes");
  }
  for (const auto& [key, indices] : byKey) {
    if (indices.size() < 2) continue;
    detail.append("\n       - \"").append(key).append("\" names parameters");
    for (int32_t i : indices)
      detail.append(" ").append(std::to_string(i)).append(" (\"").append(names[static_cast<size_t>(i)]).append("\")");
  }
  return detail;
}

// The names of effGetParamName and the short labels of effGetParameterProperties: each set
// fits the ABI's 7 bytes and no two of a set are the same to a host that keys settings by
// name.
void checkNamesTellParametersApart(Tally& t, AEffect* e) {
  const char* comparison = " (white space at the ends, ' _/\\:=' alike, no case)";
  const std::string names = namesApart(parameterNames(e));
  t.check(names.empty(), "parameter names fit 7 bytes and differ as hosts compare them" + (comparison + names));
  const std::string labels = namesApart(shortLabels(e));
  t.check(labels.empty(), "short labels fit 7 bytes and differ as hosts compare them" + (comparison + labels));
}

// One render through a fresh effect with the host's thread in the floating-point mode
// `mxcsr` during every call into it: notes at every velocity from 1 to 127 into an
// instrument, a tone into an effect.
std::vector<float> renderInMode(PluginMain main, unsigned int mxcsr, const Options& o, bool synth) {
  using qx::testhost::InHostMode;
  AEffect* e = nullptr;
  {
    const InHostMode m(mxcsr);
    e = openEffect(main, hostCallback);
    if (!e) return {};
    call(e, effOpen);
    resume(e, o.rate, o.block);
  }
  const int block = o.block;
  std::vector<float> samples;
  Buffers in(e->numInputs, block), out(e->numOutputs, block);
  for (int b = 0; b < 127; ++b) {
    fillSignal(in, static_cast<int64_t>(b) * block, o.rate);
    {
      const InHostMode m(mxcsr);
      if (synth) sendNote(e, true, 31 + b % 29, b + 1, b % block);
      e->processReplacing(e, in.get(), out.get(), block);
    }
    for (auto& ch : out.data) samples.insert(samples.end(), ch.begin(), ch.end());
  }
  {
    const InHostMode m(mxcsr);
    call(e, effMainsChanged, 0, 0);
    call(e, effClose);
  }
  return samples;
}

// What the effect plays does not depend on the floating-point mode of the host's thread
// (float_modes.h): every mode renders the samples of the default mode.
void checkFloatModes(Tally& t, PluginMain main, const Options& o, bool synth) {
  const std::vector<qx::testhost::HostFloatMode>& modes = qx::testhost::hostFloatModes();
  const std::vector<float> reference = renderInMode(main, modes[0].mxcsr, o, synth);
  std::string detail;
  int differ = 0;
  for (size_t m = 1; m < modes.size(); ++m) {
    const std::vector<float> got = renderInMode(main, modes[m].mxcsr, o, synth);
    size_t samples = got.size() == reference.size() ? 0 : std::max(got.size(), reference.size());
    for (size_t i = 0; i < std::min(got.size(), reference.size()); ++i)
      samples += std::memcmp(&got[i], &reference[i], sizeof(float)) != 0;
    if (samples == 0) continue;
    ++differ;
    detail.append("\n       - ")
        .append(modes[m].name)
        .append(": ")
        .append(std::to_string(samples))
        .append(" samples differ");
  }
  t.check(!reference.empty() && differ == 0, "the host thread's rounding and flush modes change no sample (" +
                                                 std::to_string(differ) + " of " + std::to_string(modes.size() - 1) +
                                                 " modes differ from rounding to nearest)" + detail);
}

// What a host that keeps settings by parameter name does (Audacity): it reads every name
// and value, then writes each value to every parameter of that name. Played after that,
// the effect gives what a twin gives that was left alone.
void checkSettingsKeyedByName(Tally& t, PluginMain main, const Options& o, bool synth) {
  AEffect* kept = openEffect(main, hostCallback);
  AEffect* replayed = openEffect(main, hostCallback);
  if (t.check(kept && replayed, "two more instances for a host that keys settings by name")) {
    std::map<std::string, float> settings;
    const std::vector<std::string> names = parameterNames(replayed);
    for (int32_t i = 0; i < replayed->numParams; ++i)
      settings[hostNameKey(names[static_cast<size_t>(i)])] = replayed->getParameter(replayed, i);
    for (int32_t i = 0; i < replayed->numParams; ++i)
      replayed->setParameter(replayed, i, settings[hostNameKey(names[static_cast<size_t>(i)])]);
    std::vector<float> out[2];
    for (AEffect* x : {kept, replayed}) {
      call(x, effOpen);
      resume(x, o.rate, o.block);
      out[x == replayed] = render(x, blocksOf(o), o.block, o.rate, synth).samples;
      call(x, effMainsChanged, 0, 0);
    }
    t.check(out[0] == out[1], "settings written back by parameter name play as those never written back");
  }
  if (kept) call(kept, effClose);
  if (replayed) call(replayed, effClose);
}

// Accepts the arguments with or without the program name and the mode word before them:
// everything up to the first "vst2" is skipped. False (after the usage) when they are wrong.
bool parseArguments(int argc, char** argv, Options& o) {
  int first = 0;
  for (int i = 0; i < argc; ++i)
    if (argv[i] && std::strcmp(argv[i], "vst2") == 0) {
      first = i + 1;
      break;
    }
  for (int i = first; i < argc; ++i) {
    const std::string a = argv[i] ? argv[i] : "";
    if (a == "--rate" && i + 1 < argc)
      o.rate = std::atof(argv[++i]);
    else if (a == "--block" && i + 1 < argc)
      o.block = std::atoi(argv[++i]);
    else if (a == "--exempt" && i + 1 < argc)
      o.exempt.push_back(argv[++i]);
    else if (a == "--contract-only")
      o.contractOnly = true;
    else if (o.modulePath.empty())
      o.modulePath = a;
  }
  if (o.modulePath.empty() || !(o.rate >= 1000.0 && o.rate <= 384000.0) || o.block < 1 || o.block > 8192) {
    std::fprintf(stderr,
                 "usage: qx_testhost vst2 <module .so | .vst3 bundle> [--rate 1000..384000] [--block 1..8192] "
                 "[--exempt CHECK[:IDS]] [--contract-only]\n");
    return false;
  }
  o.modulePath = resolveModule(o.modulePath);
  return true;
}

// The module's VST2 entry, null when it does not load or export one.
PluginMain loadEntry(Tally& t, const std::string& modulePath) {
  void* lib = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!t.check(lib != nullptr, "module loads: " + modulePath + (lib ? "" : std::string(" (") + dlerror() + ")")))
    return nullptr;
  auto main = reinterpret_cast<PluginMain>(dlsym(lib, "VSTPluginMain"));
  auto legacyMain = reinterpret_cast<PluginMain>(dlsym(lib, "MAIN"));
  t.check(legacyMain != nullptr, "module exports MAIN");
  if (!t.check(main != nullptr, "module exports VSTPluginMain")) return nullptr;
  // The module stays loaded: a module may keep threads or atexit handlers.
  return main;
}

// What the effect says of itself; answers whether it is an instrument.
bool checkDescription(Tally& t, AEffect* e) {
  t.check(e->magic == kEffectMagic, "magic is 'VstP'");
  t.check(e->dispatcher && e->processReplacing && e->setParameter && e->getParameter, "entry functions are set");
  t.check((e->flags & effFlagsCanReplacing) != 0, "effFlagsCanReplacing is set");
  t.check((e->flags & effFlagsProgramChunks) != 0, "effFlagsProgramChunks is set");
  t.check(e->uniqueID != 0, "unique ID is set");
  t.check(e->numOutputs > 0 && e->numInputs >= 0 && e->numParams >= 0, "pin and parameter counts are sane");

  call(e, effOpen);
  const std::string name = text(e, effGetEffectName);
  const std::string vendor = text(e, effGetVendorString);
  const std::string product = text(e, effGetProductString);
  t.check(!name.empty() && name.size() < kVstMaxEffectNameLen, "effect name \"" + name + "\"");
  t.check(!vendor.empty() && vendor.size() < kVstMaxVendorStrLen, "vendor \"" + vendor + "\"");
  t.check(!product.empty(), "product \"" + product + "\"");
  const intptr_t category = call(e, effGetPlugCategory);
  const bool synth = category == kPlugCategSynth;
  t.check(category == kPlugCategEffect || category == kPlugCategSynth, "plug-in category is effect or synth");
  t.check(synth == ((e->flags & effFlagsIsSynth) != 0), "synth flag agrees with the category");
  if (synth) {
    t.check(call(e, effCanDo, 0, 0, const_cast<char*>("receiveVstEvents")) == 1, "instrument answers receiveVstEvents");
    t.check(call(e, effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")) == 1,
            "instrument answers receiveVstMidiEvent");
    t.check(e->numInputs == 0, "instrument has no inputs");
  }
  t.check(call(e, effGetVstVersion) == 2400, "VST version 2400");
  return synth;
}

// Parameters: names, texts, values kept; bad indices and null pointers.
void checkParameters(Tally& t, AEffect* e) {
  bool names = true, values = true, display = true;
  for (int32_t i = 0; i < e->numParams; ++i) {
    names = names && !text(e, effGetParamName, i).empty();
    const float v = e->getParameter(e, i);
    values = values && v >= 0.f && v <= 1.f;
    char buf[256]{};
    call(e, effGetParamDisplay, i, 0, buf);
    display = display && std::memchr(buf, 0, sizeof(buf)) != nullptr;
  }
  t.check(names, "every parameter has a name");
  checkNamesTellParametersApart(t, e);
  t.check(values, "every parameter value is within 0..1");
  t.check(display, "every parameter has a display text");
  bool kept = true;
  for (int32_t i = 0; i < e->numParams; ++i) {
    const float before = e->getParameter(e, i);
    e->setParameter(e, i, 0.25f);
    kept = kept && e->getParameter(e, i) == 0.25f;
    e->setParameter(e, i, before);
    kept = kept && e->getParameter(e, i) == before;
  }
  t.check(kept, "setParameter is read back by getParameter");
  t.check(e->getParameter(e, -1) == 0.f && e->getParameter(e, e->numParams) == 0.f, "bad parameter indices answer 0");
  e->setParameter(e, -1, 0.5f);
  e->setParameter(e, e->numParams, 0.5f);
  char small[256]{};
  call(e, effGetParamName, e->numParams, 0, small);
  call(e, effGetParamName, 0, 0, nullptr);
  call(e, effGetParamDisplay, -1, 0, nullptr);
  call(e, effGetChunk, 0, 0, nullptr);
  call(e, effSetChunk, 0, 0, nullptr);
  call(e, effProcessEvents, 0, 0, nullptr);
  call(e, effCanDo, 0, 0, nullptr);
  call(e, effGetEffectName, 0, 0, nullptr);
  t.check(true, "null pointers and bad indices are answered safely");
}

// Blocks of a signal (or a note), then what hosts do with buffers: none, blocks longer than
// announced, input and output in one buffer.
void checkProcessing(Tally& t, AEffect* e, const Options& o, bool synth) {
  const double rate = o.rate;
  const int block = o.block;
  t.check(call(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate)) == 1, "sample rate accepted");
  t.check(call(e, effSetBlockSize, 0, block) == 1, "block size accepted");
  call(e, effMainsChanged, 0, 1);
  {
    RenderResult r = render(e, blocksOf(o), block, rate, synth);
    t.check(r.finite, "processReplacing output is finite");
    t.check(r.peak > 1e-6, "processReplacing output is not silent for a signal");
  }
  {
    Buffers io(std::max(e->numInputs, e->numOutputs), block * 3 + 1);
    fillSignal(io, 0, rate);
    e->processReplacing(e, nullptr, nullptr, block);
    e->processReplacing(e, io.get(), io.get(), 0);
    e->processReplacing(e, io.get(), io.get(), block * 3 + 1);
    bool finite = true;
    for (int c = 0; c < e->numOutputs; ++c)
      for (float v : io.data[static_cast<size_t>(c)]) finite = finite && std::isfinite(v);
    t.check(finite, "null buffers, long blocks and in-place buffers are processed safely");
  }
  call(e, effMainsChanged, 0, 0);
}

// The extremes of rate and block size hosts use.
void checkExtremes(Tally& t, AEffect* e, const Options& o, bool synth) {
  const struct {
    float rate;
    int block;
  } extremes[] = {{1000.f, 1}, {384000.f, 8192}, {44100.f, 33}, {96000.f, 4096}};
  bool finite = true;
  for (const auto& x : extremes) {
    resume(e, x.rate, x.block);
    finite = finite && render(e, 3, x.block, x.rate, synth).finite;
    call(e, effMainsChanged, 0, 0);
  }
  t.check(finite, "finite output from 1000 Hz with 1-frame blocks to 384000 Hz with 8192-frame blocks");
  call(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(o.rate));
  call(e, effSetBlockSize, 0, o.block);
}

// What the user sees after a chunk: the display text of every automatable parameter of
// `b`, loaded from the chunk of `a`, is the one of `a`.
void checkTextsAfterChunk(Tally& t, AEffect* a, AEffect* b, const std::string& modulePath) {
  std::vector<int32_t> differ;
  std::string detail;
  for (int32_t i = 0; i < a->numParams; ++i)
    if (call(a, effCanBeAutomated, i)) {
      const std::string ta = text(a, effGetParamDisplay, i), tb = text(b, effGetParamDisplay, i);
      if (ta == tb) continue;
      differ.push_back(i);
      detail.append("\n       - parameter ").append(std::to_string(i)).append(" \"");
      detail.append(text(a, effGetParamName, i)).append("\": \"").append(ta).append("\" vs \"").append(tb);
      detail.append("\"");
    }
  // Named by their VST3 ids, as exemptions name them (looked up only when some differ).
  std::set<uint32_t> ids;
  bool idsKnown = false;
  if (!differ.empty()) {
    const std::vector<uint32_t> byIndex = vst3IdsByIndex(modulePath);
    idsKnown = byIndex.size() == static_cast<size_t>(a->numParams);
    for (int32_t i : differ)
      if (idsKnown) ids.insert(byIndex[static_cast<size_t>(i)]);
    if (idsKnown) {
      detail += "\n       - VST3 ids:";
      for (uint32_t id : ids) detail.append(" ").append(std::to_string(id));
    }
    if (!idsKnown) ids.insert(UINT32_MAX);  // failed, whatever the ids
  }
  t.checkParameters("automatable parameters show the same texts after the chunk", ids, idsKnown, detail);
}

// Chunk round trip: another instance loaded from the chunk gives the same bytes and the
// same audio as the instance that made it.
void checkChunkRoundTrip(Tally& t, PluginMain main, const Options& o, bool synth) {
  const double rate = o.rate;
  const int block = o.block;
  const int blocks = blocksOf(o);
  AEffect* a = openEffect(main, hostCallback);
  AEffect* b = openEffect(main, hostCallback);
  if (t.check(a && b, "two more instances for the chunk round trip")) {
    call(a, effOpen);
    call(b, effOpen);
    for (int32_t i = 0; i < a->numParams; ++i)
      if (call(a, effCanBeAutomated, i))
        a->setParameter(a, i, std::fmod(a->getParameter(a, i) + 0.3f + 0.07f * static_cast<float>(i % 5), 1.0f));
    void* chunkPtr = nullptr;
    const intptr_t size = call(a, effGetChunk, 0, 0, &chunkPtr);
    std::vector<uint8_t> chunkA;
    if (size > 0 && chunkPtr) chunkA.assign(static_cast<uint8_t*>(chunkPtr), static_cast<uint8_t*>(chunkPtr) + size);
    t.check(!chunkA.empty(), "effGetChunk answers a chunk (" + std::to_string(chunkA.size()) + " bytes)");
    t.check(call(b, effSetChunk, 0, static_cast<intptr_t>(chunkA.size()), chunkA.data()) == 1,
            "effSetChunk accepts it");
    chunkPtr = nullptr;
    const intptr_t sizeB = call(b, effGetChunk, 0, 0, &chunkPtr);
    t.check(sizeB == size && chunkPtr && std::memcmp(chunkPtr, chunkA.data(), chunkA.size()) == 0,
            "chunk read back is byte-identical");
    for (AEffect* x : {a, b}) resume(x, rate, block);
    RenderResult ra = render(a, blocks, block, rate, synth);
    RenderResult rb = render(b, blocks, block, rate, synth);
    t.check(ra.samples == rb.samples, "same audio after the chunk round trip");
    checkTextsAfterChunk(t, a, b, o.modulePath);
    // Bad chunks are refused or read safely, never crash.
    std::vector<uint8_t> garbage(chunkA.size() / 2 + 1, 0xA5);
    call(b, effSetChunk, 0, static_cast<intptr_t>(garbage.size()), garbage.data());
    call(b, effSetChunk, 0, -5, garbage.data());
    RenderResult rg = render(b, 2, block, rate, synth);
    t.check(rg.finite, "a garbage chunk leaves the effect processing finite audio");
    call(a, effMainsChanged, 0, 0);
    call(b, effMainsChanged, 0, 0);
  }
  if (a) call(a, effClose);
  if (b) call(b, effClose);
}

// Input no audio reaches, against a twin given 0 in its place.
void checkHugeInput(Tally& t, PluginMain main) {
  AEffect* a = openEffect(main, hostCallback);
  AEffect* b = openEffect(main, hostCallback);
  if (t.check(a && b, "two more instances for input far beyond full scale")) {
    call(a, effOpen);
    call(b, effOpen);
    qx::testhost::vst2HugeInput(a, b, [&t](bool ok, const std::string& what) { return t.robust(ok, what); });
  }
  if (a) call(a, effClose);
  if (b) call(b, effClose);
}

// Hosts that change the setup or call from their UI thread while the audio thread plays,
// or pass buffers of the ABI's sizes.
void checkDemandingHosts(Tally& t, PluginMain main) {
  AEffect* h = openEffect(main, hostCallback);
  if (t.check(h != nullptr, "one more instance for demanding hosts")) {
    call(h, effOpen);
    const qx::testhost::Vst2Check check = [&t](bool ok, const std::string& what) { return t.check(ok, what); };
    qx::testhost::vst2SetupChangesWhileProcessing(h, check);
    qx::testhost::vst2HostCallsWhileProcessing(h, check);
    qx::testhost::vst2TwoDispatcherThreads(h, check);
    qx::testhost::vst2TextSizes(h, check);
    call(h, effClose);
  }
}

// A host that answers a callback by waiting for another of its threads' dispatcher calls.
void checkWaitingHost(Tally& t, PluginMain main) {
  AEffect* w = openEffect(main, qx::testhost::vst2WaitingHost);
  if (t.check(w != nullptr, "one more instance for a host that waits in its callbacks")) {
    call(w, effOpen);
    qx::testhost::vst2CallbacksWaitingForAnotherThread(
        w, [&t](bool ok, const std::string& what) { return t.check(ok, what); });
    call(w, effClose);
  }
}

// Hosts that point pins at one buffer: outputs they do not use, inputs and outputs in place.
void checkSharedBuffers(Tally& t, PluginMain main, const Options& o) {
  const auto open = [&]() -> AEffect* {
    AEffect* x = openEffect(main, hostCallback);
    if (!x) return nullptr;
    call(x, effOpen);
    resume(x, o.rate, o.block);
    return x;
  };
  const auto close = [](AEffect* x) {
    call(x, effMainsChanged, 0, 0);
    call(x, effClose);
  };
  qx::testhost::vst2SharedBuffers(open, close, o.block,
                                  [&t](bool ok, const std::string& what) { return t.check(ok, what); });
}

int summary(const Tally& t) {
  if (t.exempted) std::printf("%d checks failed under the bundle's documented exemptions\n", t.exempted);
  if (t.warned) std::printf("%d warnings beyond the interface contract\n", t.warned);
  std::printf("%d passed, %d failed\n", t.passed, t.failed);
  return t.failed == 0 ? 0 : 1;
}

}  // namespace

int runVst2Mode(int argc, char** argv) {
  Options o;
  if (!parseArguments(argc, argv, o)) return 2;
  Tally t;
  t.exemptions = qx::testhost::parseExemptions(o.exempt);
  t.contractOnly = o.contractOnly;
  const PluginMain main = loadEntry(t, o.modulePath);
  if (!main) return summary(t);
  {
    AEffect* refused = openEffect(main, hostRefusing);
    t.check(refused == nullptr, "VSTPluginMain refuses a host that answers audioMasterVersion with 0");
    if (refused) call(refused, effClose);
  }
  AEffect* e = openEffect(main, hostCallback);
  if (!t.check(e != nullptr, "VSTPluginMain returns an effect")) return summary(t);
  const bool synth = checkDescription(t, e);
  checkParameters(t, e);
  checkProcessing(t, e, o, synth);
  checkExtremes(t, e, o, synth);
  checkChunkRoundTrip(t, main, o, synth);
  checkSettingsKeyedByName(t, main, o, synth);
  checkFloatModes(t, main, o, synth);
  checkHugeInput(t, main);
  checkDemandingHosts(t, main);
  checkWaitingHost(t, main);
  checkSharedBuffers(t, main, o);
  call(e, effClose);
  t.check(true, "effClose");
  return summary(t);
}
