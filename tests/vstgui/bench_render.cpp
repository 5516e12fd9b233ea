// Rendering speed of the fixture editor: a full repaint and the repaint of one knob.
#include <benchmark/benchmark.h>

#include "fixture.h"

namespace {
using namespace qx::test;

// Each benchmark builds one Bench, so the folder, the controller, its editor view and the
// offscreen editor are made once and reused by every iteration.
struct Bench {
  std::string folder = makeFixtureFolder();
  FixtureController* controller;
  IPlugView* view;
  std::unique_ptr<VSTGUI::OffscreenEditor> ed;
  Bench() {
    VSTGUI::setResourceFolder(folder);
    controller = new FixtureController();
    controller->initialize(nullptr);
    view = controller->createView(ViewType::kEditor);
    ed = std::make_unique<VSTGUI::OffscreenEditor>(view);
  }
  // Tears down in reverse order: the offscreen editor goes before the view it wraps is released,
  // and the view goes before the controller is terminated and released.
  ~Bench() {
    ed.reset();
    view->release();
    controller->terminate();
    controller->release();
    std::filesystem::remove_all(folder);
  }
};

void BM_FullRepaint(benchmark::State& state) {
  Bench b;
  // The argument true asks for the full repaint this benchmark measures.
  for (auto _ : state) b.ed->get()->paintOffscreen(true);
}
BENCHMARK(BM_FullRepaint);

void BM_KnobChangeRepaint(benchmark::State& state) {
  Bench b;
  double v = 0;
  for (auto _ : state) {
    // Climbs in steps of 0.05 and wraps to 0 once above 0.9, so every iteration moves the knob and
    // its label.
    v = v > 0.9 ? 0 : v + 0.05;
    b.controller->setParamNormalized(kGain, v);  // knob and its label follow
    b.ed->get()->paintOffscreen(false);
  }
}
BENCHMARK(BM_KnobChangeRepaint);
}  // namespace

BENCHMARK_MAIN();
