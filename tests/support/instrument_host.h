// An instrument's processor as a host drives it: initialised, set up and switched on,
// with stereo output buses, parameter changes in and out, note events, and blocks run
// with what the test queued; what each block wrote is kept until the next one.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "tests/support/host_doubles.h"
#include "tests/support/process_data.h"

namespace qx::test {

template <class Processor>
struct InstrumentHost {
  IPtr<Processor> proc;
  Changes in, out;
  EventList events;
  StereoBuses outputs;
  ProcessData data{};

  // `buses` stereo outputs of `frames` frames at `rate`; switched on unless asked not to be.
  InstrumentHost(int32 buses, int32 frames, double rate, bool activate = true)
      : proc(owned(new Processor)), outputs(buses, frames) {
    EXPECT_EQ(proc->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, frames, rate};
    EXPECT_EQ(proc->setupProcessing(setup), kResultOk);
    if (activate) {
      EXPECT_EQ(proc->setActive(true), kResultOk);
    }
  }
  ~InstrumentHost() { proc->terminate(); }
  InstrumentHost(const InstrumentHost&) = delete;
  InstrumentHost& operator=(const InstrumentHost&) = delete;

  // One block of `frames` (all by default) on the first `numOutputs` buses, with the queued
  // changes and notes; the changes and notes are used up.
  tresult run(int32 frames = -1, int32 numOutputs = -1) {
    if (frames < 0) frames = outputs.frames;
    if (numOutputs < 0) numOutputs = outputs.count();
    data = process_data({.frames = frames,
                         .outputs = numOutputs > 0 ? outputs.buses.data() : nullptr,
                         .outputBuses = numOutputs,
                         .inChanges = &in,
                         .outChanges = &out,
                         .events = &events});
    out.clear();
    const tresult r = proc->process(data);
    in.clear();
    events.clear();
    return r;
  }
  void note(int16 pitch, float velocity, int32 offset = 0) {
    auto e = qx::testhost::makeNoteOn(offset, 0, pitch, velocity, -1);
    EXPECT_EQ(events.addEvent(e), kResultOk);
  }
  void noteOff(int16 pitch, float velocity) {
    auto e = qx::testhost::makeNoteOff(0, 0, pitch, velocity, -1);
    EXPECT_EQ(events.addEvent(e), kResultOk);
  }
  // The value the last block wrote for `id` (at offset 0), or NaN when it wrote none.
  double sent(ParamID id) {
    auto* q = out.find(id);
    if (!q || q->points().empty()) return std::nan("");
    EXPECT_EQ(q->points().back().offset, 0);
    return q->points().back().value;
  }
  double energy(int channel) const { return outputs.energy(static_cast<std::size_t>(channel)); }
  double energyAll() const {
    double e = 0;
    for (std::size_t c = 0; c < outputs.channels.size(); ++c) e += outputs.energy(c);
    return e;
  }
};

}  // namespace qx::test
