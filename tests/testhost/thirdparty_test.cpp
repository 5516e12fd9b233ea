// The test host against modules it did not build: Debian's zam-plugins. What works here
// works for any conforming VST3 module, so the project's bundles are loaded the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/testhost/checks.h"
#include "tools/testhost/modes.h"
#include "tools/testhost/module.h"
#include "tools/testhost/session.h"
#include "tools/testhost/wav.h"

using namespace qx::testhost;
namespace fs = std::filesystem;

namespace {

std::string bundle(const char* name) { return std::string(QX_THIRDPARTY_VST3_DIR) + "/" + name + ".vst3"; }

#define REQUIRE_BUNDLE(name) \
  if (!fs::exists(bundleBinaryPath(bundle(name)))) GTEST_SKIP() << name << " is not installed (zam-plugins)"

const ClassRecord* audioClass(Module& m) {
  for (auto& c : m.classes())
    if (c.isAudioModule()) return &c;
  return nullptr;
}

fs::path tempFile(const std::string& name) {
  return fs::temp_directory_path() / ("qx_testhost_" + std::to_string(::getpid()) + "_" + name);
}

}  // namespace

TEST(ThirdParty, LoadsTheModuleAndReadsItsClasses) {
  REQUIRE_BUNDLE("ZamComp");
  std::string err;
  auto m = Module::load(bundle("ZamComp"), err);
  ASSERT_TRUE(m) << err;
  EXPECT_EQ(m->factoryInfoResult(), kResultOk);
  const ClassRecord* cls = audioClass(*m);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->name(), "ZamComp");
  EXPECT_NE(cls->subCategories().find("Fx"), std::string::npos);
  auto in = Instance::create(*m, *cls, err);
  ASSERT_TRUE(in) << err;
  EXPECT_FALSE(in->singleComponent());
  EXPECT_GT(in->controller()->getParameterCount(), 0);
}

TEST(ThirdParty, ProcessesAKnownSignalToFiniteNonSilentOutput) {
  REQUIRE_BUNDLE("ZamComp");
  // A 1 kHz sine at -6 dBFS for half a second, through the render mode.
  WavData sine;
  sine.sampleRate = 48000;
  sine.channels.assign(1, std::vector<float>(24000));
  for (size_t i = 0; i < sine.channels[0].size(); ++i)
    sine.channels[0][i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000.0));
  const fs::path inPath = tempFile("in.wav"), outPath = tempFile("out.wav");
  std::string err;
  ASSERT_TRUE(writeWav(inPath.string(), sine, WavFormat::Pcm16, err)) << err;
  std::string b = bundle("ZamComp"), i = inPath.string(), o = outPath.string();
  char* argv[] = {b.data(),
                  i.data(),
                  o.data(),
                  const_cast<char*>("--block"),
                  const_cast<char*>("100"),
                  const_cast<char*>("--rate"),
                  const_cast<char*>("44100")};
  ASSERT_EQ(runRenderMode(7, argv), 0);
  WavData out;
  ASSERT_TRUE(readWav(o, out, err)) << err;
  fs::remove(inPath);
  fs::remove(outPath);
  EXPECT_EQ(out.sampleRate, 44100);
  ASSERT_GE(out.channels.size(), 1u);
  ASSERT_EQ(out.frames(), 24000);
  double energy = 0;
  for (float x : out.channels[0]) {
    ASSERT_TRUE(std::isfinite(x));
    energy += static_cast<double>(x) * x;
  }
  const double rms = std::sqrt(energy / out.frames());
  EXPECT_GT(rms, 0.05);  // a compressor at its defaults lets a -6 dBFS sine through
  EXPECT_LT(rms, 1.0);
}

TEST(ThirdParty, PassesEveryContractCheck) {
  REQUIRE_BUNDLE("ZamComp");
  CheckOptions o;
  o.contractOnly = true;
  o.scale = 0.2;
  const CheckSummary s = runChecks(bundle("ZamComp"), o);
  EXPECT_EQ(s.failed, 0);
  EXPECT_GT(s.passed, 30);
  // zam processes 32-bit only, answers nothing to a 0-sample flush and crashes on null
  // state streams: each of these is reported, none is a failure of the contract.
  EXPECT_GE(s.skipped, 1);
}

TEST(ThirdParty, StrictChecksReportWhatTheContractDoesNotPromise) {
  REQUIRE_BUNDLE("ZamComp");
  CheckOptions o;
  o.scale = 0.1;
  o.only = "null state streams";
  // zam dereferences a null state stream: the check runs in a child process, so the crash
  // is a reported failure and the host goes on.
  const CheckSummary s = runChecks(bundle("ZamComp"), o);
  EXPECT_EQ(s.failed, 1);
}

TEST(ThirdParty, TwoBundlesInOneProcessKeepTheirOwnFactoriesAndState) {
  REQUIRE_BUNDLE("ZamComp");
  REQUIRE_BUNDLE("ZamGate");
  std::string err;
  auto a = Module::load(bundle("ZamComp"), err);
  ASSERT_TRUE(a) << err;
  auto b = Module::load(bundle("ZamGate"), err);
  ASSERT_TRUE(b) << err;
  EXPECT_NE(a->factory(), b->factory());
  EXPECT_EQ(audioClass(*a)->name(), "ZamComp");
  EXPECT_EQ(audioClass(*b)->name(), "ZamGate");
  auto ia = Instance::create(*a, *audioClass(*a), err);
  ASSERT_TRUE(ia) << err;
  auto ib = Instance::create(*b, *audioClass(*b), err);
  ASSERT_TRUE(ib) << err;
  std::vector<uint8_t> sa, sb;
  ASSERT_TRUE(getComponentState(ia->component(), sa));
  ASSERT_TRUE(getComponentState(ib->component(), sb));
  EXPECT_NE(sa, sb);
  // Unloading one leaves the other working.
  ib.reset();
  b.reset();
  Session s(*ia);
  ASSERT_EQ(s.start(48000, 256), kResultOk);
  Rng rng;
  s.fillInputs(Session::Signal::Noise, 256, rng);
  EXPECT_EQ(s.process(256), kResultOk);
  EXPECT_TRUE(s.scanOutputs(256).clean());
}

TEST(ThirdParty, BenchReportsAShareOfOneCore) {
  REQUIRE_BUNDLE("ZamComp");
  BenchResult r;
  std::string err;
  ASSERT_TRUE(benchBundle(bundle("ZamComp"), {}, 3, 0.2, r, err)) << err;
  ASSERT_EQ(r.runs.size(), 3u);
  EXPECT_GT(r.percentOfCore, 0.0);
  EXPECT_NEAR(r.timesRealTime * r.percentOfCore, 100.0, 1e-6);
}

TEST(ThirdParty, MissingBundleIsAClearError) {
  std::string err;
  auto m = Module::load("/nonexistent/Nothing.vst3", err);
  EXPECT_FALSE(m);
  EXPECT_NE(err.find("dlopen"), std::string::npos);
  EXPECT_EQ(bundleBinaryPath("/x/Name.vst3"), "/x/Name.vst3/Contents/x86_64-linux/Name.so");
  EXPECT_EQ(bundleBinaryPath("/x/Name.vst3/"), "/x/Name.vst3/Contents/x86_64-linux/Name.so");
}
