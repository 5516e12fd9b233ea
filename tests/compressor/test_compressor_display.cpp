// The compressor's row of the level display: its engine record as "Core" (the fields at
// their byte positions) and the controller side's reading of it with the compressor's
// conversion, for long blocks and for blocks shorter than a slot.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/display/display_channel.h"
#include "framework/display/level.h"
#include "plugins/compressor/compressor_engine.h"

namespace {

using namespace Steinberg;

template <class T>
T field(const std::vector<unsigned char>& record, std::size_t at) {
  T v{};
  std::memcpy(&v, record.data() + at, sizeof v);
  return v;
}

// An engine after one stereo block of n frames: left 0.2, right -0.7 on every frame,
// and a louder frame in the third slot.
struct EngineFixture {
  CompressorEngine engine{};
  EngineFixture() {
    compressor_init(&engine, 2, 44100);
    compressor_set_params(&engine, 0, 0, 0, 1.0f, 1.0f, 1.0f, 880, 8800);
  }
  ~EngineFixture() { compressor_free(&engine); }
  void run(int n) {
    std::vector<float> l(n, 0.2f), r(n, -0.7f), ol(n), orr(n);
    if (n > 500) l[500] = 0.9f;
    const float* in[] = {l.data(), r.data()};
    float* out[] = {ol.data(), orr.data()};
    compressor_process(&engine, out, in, n, 2);
  }
};

TEST(DisplayChannel, RecordTravelsWithItsFieldsAtTheirPositions) {
  EngineFixture f;
  f.run(1000);
  // The record as the controller side gets it out of the message.
  qx::CoreMessage* m = qx::CoreMessage::create(sizeof f.engine);
  ASSERT_EQ(m->setBinary("Core", &f.engine, sizeof f.engine), kResultOk);
  const void* data = nullptr;
  uint32 size = 0;
  ASSERT_EQ(m->getBinary("Core", data, size), kResultOk);
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::vector<unsigned char> rec(bytes, bytes + size);
  m->release();
  ASSERT_EQ(rec.size(), 3208u);
  EXPECT_EQ(field<std::int32_t>(rec, 8), 44100 / 8);  // frames
  EXPECT_EQ(field<std::int32_t>(rec, 12), 2);         // channels
  EXPECT_EQ(field<std::int32_t>(rec, 16), 44100);     // sampleRate
  EXPECT_EQ(field<std::int32_t>(rec, 32), 880);       // attack
  EXPECT_EQ(field<std::int32_t>(rec, 36), 8800);      // release
  EXPECT_EQ(field<float>(rec, 56), 0.9f);             // inPeak
  EXPECT_EQ(field<std::int32_t>(rec, 108), 220);      // samplesPerSlot
  for (std::size_t trace : {112u, 1144u, 2176u}) {
    EXPECT_EQ(field<std::int32_t>(rec, trace + 1024), 4) << trace;  // 1000 frames: 4 slots
  }
  // The partial fifth slot: 120 frames, two values a frame in the level traces.
  EXPECT_EQ(field<std::int32_t>(rec, 112 + 1028), 2 * 120);
  EXPECT_EQ(field<std::int32_t>(rec, 1144 + 1028), 2 * 120);
  EXPECT_EQ(field<std::int32_t>(rec, 2176 + 1028), 120);
  // Input slots: the larger channel of each frame; slot 2 (frames 440..659) holds 0.9.
  EXPECT_EQ(field<float>(rec, 112 + 0), 0.7f);
  EXPECT_EQ(field<float>(rec, 112 + 4 * 2), 0.9f);
  EXPECT_EQ(field<float>(rec, 112 + 4 * 3), 0.7f);
  // Output slots: the ring's silence for the first 256 frames, then the delayed input.
  EXPECT_EQ(field<float>(rec, 1144 + 0), 0.0f);
  EXPECT_EQ(field<float>(rec, 1144 + 4 * 1), 0.7f);
  EXPECT_EQ(field<float>(rec, 1144 + 4 * 2), 0.7f);
  EXPECT_EQ(field<float>(rec, 1144 + 4 * 3), 0.9f);  // frame 500 comes out at 756
  // Gain slots: unity, nothing above the threshold of 1.0.
  EXPECT_EQ(field<float>(rec, 2176 + 0), 1.0f);
  // The record is the engine's, byte for byte.
  EXPECT_EQ(std::memcmp(rec.data(), &f.engine, sizeof f.engine), 0);
}

TEST(DisplayChannel, ControllerPushesFinishedSlotsWithTheCompressorConversion) {
  EngineFixture f;
  f.run(1000);
  qx::CoreMessage* m = qx::CoreMessage::create(sizeof f.engine);
  m->setMessageID("Process Data");
  m->setBinary("Core", &f.engine, sizeof f.engine);
  qx::TraceFeed feed;
  int reader = 0;
  feed.open(&reader);
  tresult result = kResultFalse;
  ASSERT_TRUE(qx::receive_display_message(m, qx::kCompressorTraces, qx::compressor_trace_value, feed, result));
  EXPECT_EQ(result, kResultOk);
  std::vector<qx::TraceSlotValues> got;
  feed.drain(&reader, [&](const qx::TraceSlotValues& v) { got.push_back(v); });
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].v[0], gain_to_norm(f.engine.inTrace.slot[i], 0, -18)) << i;
    EXPECT_EQ(got[i].v[1], gain_to_norm(f.engine.outTrace.slot[i], 0, -18)) << i;
    EXPECT_EQ(got[i].v[2], gain_to_norm(f.engine.gainTrace.slot[i], 0, -18)) << i;
  }
  EXPECT_EQ(got[0].v[2], 1.0f);                              // unity gain: top of the scale
  EXPECT_EQ(got[0].v[0], gain_to_norm(0.7f, 0.0f, -18.0f));  // the louder channel
  m->release();
}

TEST(DisplayChannel, SixtyFourFrameBlocksSendOneSlotEveryFourthBlock) {
  EngineFixture f;
  qx::TraceFeed feed;
  int reader = 0;
  feed.open(&reader);
  qx::CoreMessage* m = qx::CoreMessage::create(sizeof f.engine);
  m->setMessageID("Process Data");
  std::vector<std::size_t> pushed;
  for (int block = 0; block < 5; ++block) {
    f.run(64);
    m->setBinary("Core", &f.engine, sizeof f.engine);
    tresult r;
    qx::receive_display_message(m, qx::kCompressorTraces, qx::compressor_trace_value, feed, r);
    pushed.push_back(feed.drain(&reader, [](const qx::TraceSlotValues&) {}));
  }
  EXPECT_EQ(pushed, (std::vector<std::size_t>{0, 0, 0, 1, 0}));
  m->release();
}

}  // namespace
