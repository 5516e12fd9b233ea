// process allocates nothing: every C++ allocation of this program is counted while a
// block runs on the test's thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/fixture/fixture_processor.h"
#include "tests/framework/host_doubles.h"

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;

void* allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {
using namespace Steinberg;
using namespace Steinberg::Vst;

TEST(Processor, ProcessAllocatesNothing) {
  IPtr<QXFixture::PlugProcessor> p(new QXFixture::PlugProcessor, false);
  ASSERT_EQ(p->initialize(nullptr), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
  ASSERT_EQ(p->setupProcessing(setup), kResultOk);
  ASSERT_EQ(p->setActive(true), kResultOk);

  float inL[200]{}, inR[200]{}, outL[200]{}, outR[200]{};
  float* ins[2] = {inL, inR};
  float* outs[2] = {outL, outR};
  AudioBusBuffers in{}, out{};
  in.numChannels = out.numChannels = 2;
  in.channelBuffers32 = ins;
  out.channelBuffers32 = outs;
  qx::test::Changes changes;
  changes.add(qx::fixture::kParamGain, {0.1, 0.2, 0.3});
  changes.add(qx::fixture::kParamBypass, {0.0});
  qx::test::Changes outChanges;
  ProcessData data{};
  data.symbolicSampleSize = kSample32;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &in;
  data.outputs = &out;
  data.inputParameterChanges = &changes;
  data.outputParameterChanges = &outChanges;

  for (int32 samples : {64, 1, 0, 200 /* longer than announced: in pieces */}) {
    data.numSamples = samples;
    outChanges.queues.clear();
    counting = true;
    allocations = 0;
    const tresult r = p->process(data);
    counting = false;
    EXPECT_EQ(r, kResultOk);
    EXPECT_EQ(allocations, 0) << samples << " samples";
  }
  p->setActive(false);
}
}  // namespace
