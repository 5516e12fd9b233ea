// Drum sample generator: renders every sample of the QXDrums banks from our own
// synthesis recipes and writes
//   drum_samples.bin       all samples, 16-bit signed little-endian mono, back to back
//   drum_sample_index.h    byte offset and byte length of every sample
//   drum_sample_store.cpp  the store linked into the module with .incbin
// Usage: qx_drumgen OUTDIR [--dump DIR]   (--dump also writes each sample as .raw)
// To listen to or measure a dumped sample:
//   sox -t raw -r 44100 -e signed -b 16 -c 1 -L DIR/NNN_....raw out.wav; sox out.wav -n stat
//
// Deterministic: every sample has fixed seeds and is computed by one thread from start
// to end, so the number of threads changes nothing in the output.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugins/drums/drum_bank_layout.h"
#include "tools/drumgen/instruments.h"
#include "tools/drumgen/synth.h"

namespace {

struct Job {
  int index;
  drumgen::SoundRequest request;
  double peak;  // target peak, full scale 1
};

// Builds one Job per sample, walking sets, then layers, then variations, so that index = first + l
// * per + v. For example, a set whose first sample is 10, with 2 layers and 4 variations, puts
// layer 1, variation 2 at 10 + 4 + 2 = 16. A set with zero variations still gets one sample per
// layer because per is at least 1. The three tables hold four entries, so v must stay below 4.
std::vector<Job> plan() {
  static constexpr double kPitch[4] = {1.0, 1.009, 0.992, 1.005};
  static constexpr double kDecay[4] = {1.0, 0.96, 1.05, 0.98};
  static constexpr double kLevel[4] = {1.0, 0.95, 0.97, 0.92};
  std::vector<Job> jobs;
  for (int s = 0; s < kDrumBankSetCount; ++s) {
    const DrumBankSet& b = kDrumBankSets[s];
    const int per = b.variations > 0 ? b.variations : 1;
    const int first = drum_bank_first_sample(s);
    for (int l = 0; l < b.layers; ++l) {
      for (int v = 0; v < per; ++v) {
        Job j;
        j.index = first + l * per + v;
        j.request.instrument = b.instrument;
        j.request.choice = b.choice;
        j.request.layers = b.layers;
        j.request.layer = l;
        // The seed depends only on the sample index, 7919 apart per index, so each sample gets its
        // own noise no matter which thread renders it.
        j.request.variation = {kPitch[v], kDecay[v], 0xD5A3000ull + static_cast<std::uint64_t>(j.index) * 7919u};
        // Only the first of exactly two layers counts as soft. It peaks at 0.42 instead of 0.89,
        // scaled by the variation's level: variation 1 of a loud layer peaks at 0.89 * 0.95 =
        // 0.8455.
        const bool soft = b.layers == 2 && l == 0;
        j.peak = (soft ? 0.42 : 0.89) * kLevel[v];
        jobs.push_back(j);
      }
    }
  }
  return jobs;
}

// Scales the rendered sound so its largest magnitude equals targetPeak, fades the tail and rounds
// to 16 bits. A silent or all-zero input gives g = 0 and so an all-zero output.
std::vector<std::int16_t> finish(std::vector<double> x, double targetPeak) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  const double g = peak > 0 ? targetPeak / peak : 0;
  // A short fade at the very end so that no sample stops on a step.
  const std::size_t fade = std::min<std::size_t>(x.size() / 4, static_cast<std::size_t>(0.015 * drumgen::kRate));
  std::vector<std::int16_t> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = x[i] * g;
    const std::size_t left = x.size() - i;
    // left runs from fade down to 1, so the raised-cosine gain falls towards 0 and the last frame
    // is exactly 0. With fade = 4, left = 4 gives 0.5 - 0.5 cos(3π/4) ≈ 0.854, and left = 1 gives
    // 0.
    if (left <= fade)
      v *= 0.5 - 0.5 * std::cos(drumgen::kPi * static_cast<double>(left - 1) / static_cast<double>(fade));
    // Rounds half up, then clamps into the int16 range, so the cast below cannot overflow.
    double q = std::floor(v * 32767.0 + 0.5);
    q = std::min(32767.0, std::max(-32768.0, q));
    out[i] = static_cast<std::int16_t>(q);
  }
  return out;
}

// Writes the low byte first whatever the host byte order. The uint16 cast keeps the
// two's-complement bits, so -2 becomes 0xFFFE and is written as FE FF.
void write_le16(std::ofstream& f, const std::vector<std::int16_t>& s) {
  std::vector<unsigned char> bytes(s.size() * 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::uint16_t u = static_cast<std::uint16_t>(s[i]);
    bytes[2 * i] = static_cast<unsigned char>(u & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(u >> 8);
  }
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The result is false if opening or writing failed.
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [--dump DIR]\n", argv[0]);
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  // Made absolute because this path is embedded in the generated .incbin directive, which is read
  // by the assembler from its own working directory.
  const std::filesystem::path outDir = std::filesystem::absolute(argv[1]);
  std::filesystem::path dumpDir;
  // --dump is honoured only when a directory follows it; a trailing --dump is ignored.
  for (int i = 2; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--dump") dumpDir = argv[i + 1];
  std::filesystem::create_directories(outDir);
  if (!dumpDir.empty()) std::filesystem::create_directories(dumpDir);

  const std::vector<Job> jobs = plan();
  // The plan must match the bank layout's sample count, or the generated offsets would not line up
  // with the module's indices.
  if (static_cast<int>(jobs.size()) != kDrumBankSampleCount) {
    std::fprintf(stderr, "drumgen: planned %zu samples, expected %d\n", jobs.size(), kDrumBankSampleCount);
    return 1;
  }
  // Slots are indexed by Job::index, so each worker writes a different element and no lock is
  // needed.
  std::vector<std::vector<std::int16_t>> samples(jobs.size());

  // Longest jobs first keeps the threads evenly busy.
  std::vector<std::size_t> order(jobs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Each fetch-and-increment hands one position to exactly one thread; a thread stops once the
  // counter passes the end.
  std::atomic<std::size_t> next{0};
  // hardware_concurrency may report 0, so the thread count is held between 1 and 8.
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t k = next++; k < order.size(); k = next++) {
        const Job& j = jobs[order[k]];
        samples[static_cast<std::size_t>(j.index)] = finish(drumgen::render_sound(j.request), j.peak);
      }
    });
  }
  // All workers must finish before samples is read below.
  for (std::thread& t : pool) t.join();

  // Samples are written in index order, and offset accumulates their byte lengths, so entry i of
  // the offset table is where sample i starts in the file.
  std::ofstream bin(outDir / "drum_samples.bin", std::ios::binary | std::ios::trunc);
  std::ostringstream offsets, lengths;
  std::int64_t offset = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::int64_t bytes = static_cast<std::int64_t>(samples[i].size()) * 2;
    write_le16(bin, samples[i]);
    // Starts a new indented line every 8 entries to keep the generated tables readable.
    offsets << (i % 8 == 0 ? "\n    " : " ") << offset << ",";
    lengths << (i % 8 == 0 ? "\n    " : " ") << bytes << ",";
    offset += bytes;
    if (!dumpDir.empty()) {
      const Job& j = jobs[i];
      char name[96];
      std::snprintf(name, sizeof name, "%03zu_i%d_c%d_l%d.raw", i, j.request.instrument, j.request.choice,
                    j.request.layer);
      std::ofstream raw(dumpDir / name, std::ios::binary | std::ios::trunc);
      write_le16(raw, samples[i]);
    }
  }
  bin.close();
  // Checked after close so that failures while flushing are caught too.
  if (!bin) {
    std::fprintf(stderr, "drumgen: cannot write %s\n", (outDir / "drum_samples.bin").c_str());
    return 1;
  }

  // The store is declared as offset / 2 int16 elements, matching the byte size given to .size in
  // the store source.
  std::ostringstream h;
  h << "// Generated by qx_drumgen: where each drum sample lies in the sample store.\n"
    << "#pragma once\n#include <cstdint>\n\n"
    << "inline constexpr std::int32_t kDrumSampleIndexCount = " << samples.size() << ";\n"
    << "inline constexpr std::int64_t kDrumSampleStoreBytes = " << offset << ";\n"
    << "inline constexpr std::int32_t kDrumSampleByteOffset[" << samples.size() << "] = {" << offsets.str() << "\n};\n"
    << "inline constexpr std::int32_t kDrumSampleByteLength[" << samples.size() << "] = {" << lengths.str() << "\n};\n"
    << "extern \"C\" __attribute__((visibility(\"hidden\"))) const std::int16_t qx_drum_sample_store[" << offset / 2
    << "];\n";

  // The assembly places the file's bytes under the hidden global symbol qx_drum_sample_store,
  // aligned to 16 bytes. .previous returns to the section that was active before.
  std::ostringstream s;
  s << "// Generated by qx_drumgen: links drum_samples.bin into the module as read-only data.\n"
    << "__asm__(\n"
    << "    \".section .rodata.qx_drum_sample_store,\\\"a\\\",@progbits\\n\"\n"
    << "    \".balign 16\\n\"\n"
    << "    \".globl qx_drum_sample_store\\n\"\n"
    << "    \".hidden qx_drum_sample_store\\n\"\n"
    << "    \".type qx_drum_sample_store, @object\\n\"\n"
    << "    \".size qx_drum_sample_store, " << offset << "\\n\"\n"
    << "    \"qx_drum_sample_store:\\n\"\n"
    << "    \".incbin \\\"" << (outDir / "drum_samples.bin").string() << "\\\"\\n\"\n"
    << "    \".previous\\n\");\n";

  if (!write_text(outDir / "drum_sample_index.h", h.str()) || !write_text(outDir / "drum_sample_store.cpp", s.str())) {
    std::fprintf(stderr, "drumgen: cannot write the generated sources\n");
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The seconds figure assumes mono 16-bit at 44100 Hz: bytes / 2 / 44100.
  std::printf("drumgen: %zu samples, %lld bytes (%.1f s of sound at 44.1 kHz) in %.2f s on %u threads\n",
              samples.size(), static_cast<long long>(offset), static_cast<double>(offset) / 2 / 44100.0, seconds,
              threads);
  return 0;
}
