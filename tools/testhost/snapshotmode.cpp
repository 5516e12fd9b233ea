// The snapshot mode: the plug-in's editor drawn by the toolkit's offscreen renderer while the
// instance plays a few seconds of music, then saved as a PNG. Meters and level displays show
// what they show in a host: output parameter changes go back to the controller after each
// block, and messages travel through the host's connection as they are sent.
#include "tools/testhost/snapshotmode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "tools/testhost/module.h"
#include "tools/testhost/session.h"
#include "vstgui/offscreen.h"

namespace qx::testhost {

namespace {

constexpr double kPi = 3.141592653589793;

// A bar of a simple groove at 120 beats per minute: a kick on every beat, a snare-like noise
// burst on two and four, a bass note under it. Peaks reach about -1 dBFS.
float groove(int64_t frame, double rate, uint64_t& noiseState) {
  const double t = static_cast<double>(frame) / rate;
  const double beat = std::fmod(t, 0.5);
  const int beatIndex = static_cast<int>(std::fmod(t, 2.0) / 0.5);
  noiseState ^= noiseState << 13;
  noiseState ^= noiseState >> 7;
  noiseState ^= noiseState << 17;
  const double noise = static_cast<double>(noiseState >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  const double kick =
      std::sin(2.0 * kPi * (50.0 * beat + 40.0 * (1.0 - std::exp(-beat * 30.0)) / 30.0)) * std::exp(-beat * 9.0) * 0.55;
  const double snare = (beatIndex % 2 == 1) ? noise * std::exp(-beat * 18.0) * 0.3 : 0.0;
  const double bass = std::sin(2.0 * kPi * 55.0 * t) * 0.2 * (0.6 + 0.4 * std::cos(2.0 * kPi * 0.5 * t));
  return static_cast<float>(kick + snare + bass);
}

// Drum notes for an instrument: kick, snare and hi-hat in the same groove.
void grooveNotes(Session& s, int64_t start, int32 frames) {
  const int64_t eighth = static_cast<int64_t>(s.sampleRate / 4);
  if (eighth <= 0) return;
  for (int32 i = 0; i < frames; ++i) {
    const int64_t t = start + i;
    if (t % eighth != 0) continue;
    const int64_t k = t / eighth;
    auto hat = makeNoteOn(i, 9, 42, 0.6f, -1);
    s.inEvents.addEvent(hat);
    if (k % 4 == 0) {
      auto kick = makeNoteOn(i, 9, 36, 0.9f, -1);
      s.inEvents.addEvent(kick);
    }
    if (k % 4 == 2) {
      auto snare = makeNoteOn(i, 9, 38, 0.8f, -1);
      s.inEvents.addEvent(snare);
    }
  }
}

// What a host does with the processor's output parameter changes: the last point of each
// queue goes to the controller.
void returnOutputs(Session& s) {
  for (int32 i = 0; i < s.outParams.getParameterCount(); ++i) {
    IParamValueQueue* q = s.outParams.getParameterData(i);
    if (!q || q->getPointCount() <= 0) continue;
    int32 offset = 0;
    ParamValue v = 0;
    if (q->getPoint(q->getPointCount() - 1, offset, v) == kResultOk)
      s.inst.controller()->setParamNormalized(q->getParameterId(), v);
  }
}

}  // namespace

int runSnapshotMode(int argc, char** argv) {
  std::vector<std::string> pos;
  double seconds = 4.0;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else
      pos.push_back(a);
  }
  if (pos.size() != 2 || !(seconds >= 0.0 && seconds <= 600.0)) {
    std::fprintf(stderr, "usage: qx_testhost snapshot <bundle> <out.png> [--seconds S]\n");
    return 2;
  }
  std::string err;
  auto m = Module::load(pos[0], err);
  if (!m) {
    std::fprintf(stderr, "snapshot: %s\n", err.c_str());
    return 1;
  }
  const ClassRecord* cls = nullptr;
  for (auto& c : m->classes())
    if (c.isAudioModule()) {
      cls = &c;
      break;
    }
  if (!cls) {
    std::fprintf(stderr, "snapshot: no audio module class\n");
    return 1;
  }
  auto inst = Instance::create(*m, *cls, err);
  if (!inst) {
    std::fprintf(stderr, "snapshot: %s\n", err.c_str());
    return 1;
  }
  int rc = 0;
  IPlugView* view = inst->controller()->createView(ViewType::kEditor);
  if (!view) {
    std::fprintf(stderr, "snapshot: the controller gives no editor\n");
    return 1;
  }
  {
    auto editor = std::make_unique<VSTGUI::OffscreenEditor>(view);
    if (!editor->isOpen()) {
      std::fprintf(stderr, "snapshot: the editor does not open offscreen\n");
      rc = 1;
    } else {
      Session s(*inst);
      const double rate = 44100;
      const int32 block = 441;  // 10 ms
      if (s.start(rate, block) != kResultOk) {
        std::fprintf(stderr, "snapshot: the plug-in refused %g Hz / %d frames\n", rate, block);
        rc = 1;
      } else {
        uint64_t noise = 0x9E3779B97F4A7C15ull;
        const auto frames = static_cast<int64_t>(seconds * rate);
        for (int64_t done = 0; done < frames; done += block) {
          const int32 n = static_cast<int32>(std::min<int64_t>(block, frames - done));
          s.clearLists();
          if (s.in.busCount() > 0)
            for (int32 i = 0; i < n; ++i) {
              const float x = groove(done + i, rate, noise);
              for (int32 c = 0; c < s.in.channels(0); ++c) s.in.channel32(0, c)[i] = x;
            }
          if (!s.layout.eventIn.empty()) grooveNotes(s, done, n);
          if (s.process(n, false) != kResultOk) {
            std::fprintf(stderr, "snapshot: process failed at frame %lld\n", static_cast<long long>(done));
            rc = 1;
            break;
          }
          returnOutputs(s);
          editor->advanceTime(10);
        }
        editor->advanceTime(100);
        s.stop();
      }
      if (rc == 0) {
        editor->render(true);
        if (!editor->savePNG(pos[1])) {
          std::fprintf(stderr, "snapshot: cannot write %s\n", pos[1].c_str());
          rc = 1;
        } else {
          std::printf("%s: %d x %d\n", pos[1].c_str(), editor->width(), editor->height());
        }
      }
    }
  }
  view->release();
  return rc;
}

}  // namespace qx::testhost
