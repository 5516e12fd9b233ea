// Buffers a host shares between channels (see shared_buffers.h).
#include "tools/testhost/shared_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qx::testhost {

namespace {

// Formats printf-style into a 768-byte buffer; snprintf cuts longer results to 767 characters.
template <typename... A>
std::string format(const char* f, A... a) {
  char b[768];
  std::snprintf(b, sizeof(b), f, a...);
  return b;
}

// Each channel its own buffer.
BufferLayout separate(int32 outputs, int32 inputs) {
  // Outputs take buffers 0 to outputs-1 and inputs the ones after: 2 outputs and 2 inputs give out
  // {0,1}, in {2,3} and buffers 4. compare_shared_buffers relies on the outputs coming first.
  BufferLayout l{"every channel in a buffer of its own", {}, {}, 0};
  for (int32 c = 0; c < outputs; ++c) l.out.push_back(l.buffers++);
  for (int32 c = 0; c < inputs; ++c) l.in.push_back(l.buffers++);
  return l;
}

}  // namespace

std::vector<BufferLayout> buffer_layouts(int32 outputs, int32 mainOutputs, int32 inputs) {
  // Clamping keeps mainOutputs within 0..outputs, so others is never negative.
  mainOutputs = std::clamp(mainOutputs, 0, outputs);
  const int32 others = outputs - mainOutputs;
  // Each shared layout starts from the separate one and repoints some channels; buffers left with
  // no channel still count in buffers.
  std::vector<BufferLayout> layouts = {separate(outputs, inputs)};
  if (inputs > 0 && mainOutputs > 0) {
    BufferLayout l = separate(outputs, inputs);
    l.name = "in-place: each main output channel in its input channel's buffer";
    // Only as many input channels as there are main output channels are repointed; the rest keep
    // their own buffers.
    for (int32 c = 0; c < std::min(inputs, mainOutputs); ++c)
      l.in[static_cast<size_t>(c)] = l.out[static_cast<size_t>(c)];
    layouts.push_back(l);
  }
  const int32 paired = std::min(inputs, mainOutputs);
  if (paired >= 2) {
    BufferLayout l = separate(outputs, inputs);
    l.name = "in-place with channels crossed: each main output channel in the next input channel's buffer";
    // Each main output's buffer goes to the next input channel, wrapping round: with paired 2,
    // in[1] = out[0] and in[0] = out[1].
    for (int32 c = 0; c < paired; ++c) l.in[static_cast<size_t>((c + 1) % paired)] = l.out[static_cast<size_t>(c)];
    layouts.push_back(l);
    l = separate(outputs, inputs);
    l.name = "a mono source in place: the first two input channels and the first output channel in one buffer";
    l.in[0] = l.in[1] = l.out[0];
    layouts.push_back(l);
    // Builds on the previous layout rather than a fresh one and adds out[1]; paired >= 2 implies
    // mainOutputs >= 2, so out[1] is a main channel.
    l.name = "a mono source in place on both outputs: the first two input and output channels in one buffer";
    l.out[1] = l.out[0];
    layouts.push_back(l);
  }
  if (mainOutputs >= 2) {
    BufferLayout l = separate(outputs, inputs);
    l.name = "the main output's channels in one buffer";
    // Every main channel after the first points at the first one's buffer.
    for (int32 c = 1; c < mainOutputs; ++c) l.out[static_cast<size_t>(c)] = l.out[0];
    layouts.push_back(l);
  }
  if (others >= 2) {
    BufferLayout l = separate(outputs, inputs);
    // Channel numbers in the name count from 1. With 6 outputs and mainOutputs 2 the name says
    // channels 3 to 6, which are indices 2 to 5, all moved to index 2's buffer.
    l.name = format("output channels %d to %d in one buffer", mainOutputs + 1, outputs);
    for (int32 c = mainOutputs + 1; c < outputs; ++c)
      l.out[static_cast<size_t>(c)] = l.out[static_cast<size_t>(mainOutputs)];
    layouts.push_back(l);
  }
  if (others >= 1 && mainOutputs >= 1) {
    BufferLayout l = separate(outputs, inputs);
    l.name = format("output channels %d to %d in the main output's buffers", mainOutputs + 1, outputs);
    for (int32 c = mainOutputs; c < outputs; ++c)
      l.out[static_cast<size_t>(c)] = l.out[static_cast<size_t>((c - mainOutputs) % mainOutputs)];
    layouts.push_back(l);
  }
  // others >= 1 keeps this from repeating the main-output layout when every output is a main one.
  if (others >= 1 && outputs >= 2) {
    BufferLayout l = separate(outputs, inputs);
    l.name = "every output channel in one buffer";
    for (int32 c = 1; c < outputs; ++c) l.out[static_cast<size_t>(c)] = l.out[0];
    layouts.push_back(l);
  }
  return layouts;
}

// A later channel overwrites each earlier one sharing its buffer, so every member of a group ends
// with the highest-numbered member's samples. In the mono layout x[0] and x[1] both hold input[1].
Tracks layout_inputs(const BufferLayout& layout, const Tracks& input) {
  Tracks x = input;
  for (size_t c = 0; c < layout.in.size() && c < x.size(); ++c)
    for (size_t k = c + 1; k < layout.in.size() && k < input.size(); ++k)
      if (layout.in[k] == layout.in[c]) x[c] = input[k];
  return x;
}

std::vector<std::string> compare_layout(const BufferLayout& layout, const Tracks& reference, const Tracks& rendered,
                                        int32 mainOutputs, const std::function<std::string(int32)>& channelName) {
  std::vector<std::string> problems;
  // rendered is indexed by buffer and reference by output channel, so rendered needs
  // layout.buffers tracks and reference needs one per output channel.
  for (int32 b = 0; b < layout.buffers; ++b) {
    std::vector<int32> sharing, mains;
    for (int32 c = 0; c < static_cast<int32>(layout.out.size()); ++c)
      if (layout.out[static_cast<size_t>(c)] == b) {
        sharing.push_back(c);
        if (c < mainOutputs) mains.push_back(c);
      }
    // Buffers that only inputs use are not checked.
    if (sharing.empty()) continue;
    // When main channels share the buffer only they may be matched; otherwise any sharing channel
    // may.
    const std::vector<int32>& allowed = mains.empty() ? sharing : mains;
    const std::vector<float>& got = rendered[static_cast<size_t>(b)];
    bool held = false;
    for (int32 c : allowed) {
      const std::vector<float>& want = reference[static_cast<size_t>(c)];
      // The match is bitwise through memcmp, so 0.0 against -0.0 or NaNs with different bits count
      // as differences, and tracks of unequal length never match.
      held =
          held || (want.size() == got.size() && std::memcmp(want.data(), got.data(), got.size() * sizeof(float)) == 0);
    }
    if (held) continue;
    // Measured against the channel a plug-in writes last, the last one allowed.
    const int32 c = allowed.back();
    const std::vector<float>& want = reference[static_cast<size_t>(c)];
    size_t first = 0, differing = 0;
    double gotPeak = 0, wantPeak = 0, largest = 0;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
      gotPeak = std::max(gotPeak, static_cast<double>(std::fabs(got[i])));
      wantPeak = std::max(wantPeak, static_cast<double>(std::fabs(want[i])));
      // Samples compare bitwise here too; the peaks are gathered before this skip so they cover
      // every sample.
      if (std::memcmp(&got[i], &want[i], sizeof(float)) == 0) continue;
      if (differing++ == 0) first = i;
      // NaN (a sample never written) counts as the largest difference there is.
      const double d = std::fabs(static_cast<double>(got[i]) - static_cast<double>(want[i]));
      // Once infinity is recorded it stays, since max with infinity is infinity.
      largest = std::isnan(d) ? std::numeric_limits<double>::infinity() : std::max(largest, d);
    }
    std::string names;
    for (int32 s : sharing) names += (names.empty() ? "" : ", ") + channelName(s);
    // A zero peak prints as -999 dBFS; a peak of 0.5 gives about -6.0.
    const auto dB = [](double x) { return x > 0 ? 20.0 * std::log10(x) : -999.0; };
    problems.push_back(format(
        "%s: the buffer of %s holds none of %s: %zu of %zu samples differ from %s, the first at sample %zu (%.9g, "
        "not %.9g), the largest by %.3g; peak %.1f dBFS, not %.1f dBFS",
        layout.name.c_str(), names.c_str(), allowed.size() == 1 ? "its channel's samples" : "their samples", differing,
        got.size(), channelName(c).c_str(), first, first < got.size() ? got[first] : 0.f,
        first < want.size() ? want[first] : 0.f, largest, dB(gotPeak), dB(wantPeak)));
  }
  return problems;
}

void compare_shared_buffers(const SharedBufferComparison& run) {
  // Lengths form the outer loop, so every set is rendered at one length before the next length
  // starts.
  for (const int32 length : run.lengths)
    for (int set = 0; set < run.sets; ++set) {
      const std::string setName =
          format("%s, blocks of %d after announcing %d", set == 0 ? "default values" : "random values",
                 static_cast<int>(length), static_cast<int>(run.announced));
      Tracks reference;
      // A failed render ends the whole comparison, not just this set or layout.
      if (!run.render(run.layouts[0], set, run.input, length, reference)) return;
      // Dropping the input buffers' tracks leaves exactly one track per output channel, which is
      // what compare_layout indexes the reference by.
      reference.resize(static_cast<size_t>(run.outputs));  // the output channels' buffers come first
      if (run.usable && !run.usable(setName, reference)) continue;
      for (size_t k = 1; k < run.layouts.size(); ++k) {
        Tracks rendered, own;
        const Tracks x = layout_inputs(run.layouts[k], run.input);
        if (!run.render(run.layouts[k], set, x, length, rendered)) return;
        // Inputs that share a buffer hold the same samples: so do they in this layout's reference.
        if (x != run.input) {
          if (!run.render(run.layouts[0], set, x, length, own)) return;
          own.resize(static_cast<size_t>(run.outputs));
        }
        // When the layout leaves the inputs as given, the shared reference is used and no extra
        // render is made.
        run.report(setName, run.layouts[k],
                   compare_layout(run.layouts[k], x != run.input ? own : reference, rendered, run.mainOutputs,
                                  run.channelName));
      }
    }
}

// The pitch index steps by two per block and wraps at the table's 24 entries, and offsets wrap
// into the block. Block 1 of 512 frames gets offsets 97 and 243 and velocities of about 0.567 and
// 0.7.
std::vector<SharedBufferNote> shared_buffer_notes(int32 block, int32 frames) {
  // Kick, snare, toms, crash, ride, hi-hats and the rest of 31 to 59 in turn.
  static constexpr int16 kPitches[] = {36, 38, 41, 49, 51, 42, 37, 39, 35, 40, 43, 57,
                                       59, 46, 53, 52, 55, 31, 44, 45, 47, 48, 56, 58};
  constexpr int32 n = static_cast<int32>(sizeof kPitches / sizeof kPitches[0]);
  std::vector<SharedBufferNote> notes = {
      {kPitches[(2 * block) % n], (block * 97) % frames, 0.4f + 0.5f * static_cast<float>(block % 4) / 3.f},
      {kPitches[(2 * block + 1) % n], (block * 193 + 50) % frames, 0.9f - 0.2f * static_cast<float>(block % 3)}};
  // Sorting keeps the notes in time order when the second offset wraps before the first: block 3
  // of 512 frames gives 291 and 629 mod 512 = 117.
  std::sort(notes.begin(), notes.end(),
            [](const SharedBufferNote& a, const SharedBufferNote& b) { return a.offset < b.offset; });
  return notes;
}

// Seeds differ by 101 per channel, so no two channels hold the same noise; stretches last 300 to
// 2999 samples at levels from 0.9 down to 0.009.
Tracks shared_buffer_input(int32 channels, int32 frames, uint64_t seed) {
  Tracks x;
  for (int32 ch = 0; ch < channels; ++ch) {
    Rng rng(seed + 101 * static_cast<uint64_t>(ch + 1));
    std::vector<float> v(static_cast<size_t>(frames));
    fill_level_stretches(v, rng, 0, 300, 3000, 2.0);
    x.push_back(std::move(v));
  }
  return x;
}

}  // namespace qx::testhost
