// Measured properties of the generated banks: what each choice's name promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "plugins/drums/drum_bank_layout.h"
#include "plugins/drums/drum_engine.h"

namespace {

// Sample rate used for every bank sample; it turns window sizes and bin indices into seconds and
// hertz.
constexpr double kRate = 44100.0;

// Borrowed view of one generated sample, as 16-bit PCM data and its length in samples.
struct Sound {
  const std::int16_t* data;
  std::int32_t length;
};

// Builds a slot for the id, selects the choice and returns that entry's pointer and length; only
// those two values are kept once the local slot goes out of scope.
Sound sample_of(std::int32_t id, std::int32_t choice, std::int32_t entry = 0) {
  DrumSlot s{};
  drum_slot_init(&s, id);
  drum_slot_select(&s, choice);
  return {s.samples[entry], s.lengths[entry]};
}

// Largest absolute sample as a fraction of full scale, so a sample of -32768 gives exactly 1.0.
double peak(const Sound& s) {
  int p = 0;
  for (int i = 0; i < s.length; ++i) p = std::max(p, std::abs(static_cast<int>(s.data[i])));
  return p / 32768.0;
}

// Seconds until the 10 ms RMS envelope last stays above peak - 40 dB.
double ring_time(const Sound& s, double dB = 40.0) {
  // 441 samples are 10 ms at 44.1 kHz; a trailing partial window is ignored.
  const int w = 441;
  double top = 0;
  std::vector<double> rms;
  for (int i = 0; i + w <= s.length; i += w) {
    double e = 0;
    for (int k = 0; k < w; ++k) e += static_cast<double>(s.data[i + k]) * s.data[i + k];
    rms.push_back(std::sqrt(e / w));
    top = std::max(top, rms.back());
  }
  // 40 dB below the loudest window's RMS is 1% of it; quiet stretches before a later window that
  // rises above this floor still count as ringing.
  const double floor = top * std::pow(10.0, -dB / 20.0);
  std::size_t last = 0;
  for (std::size_t k = 0; k < rms.size(); ++k)
    if (rms[k] >= floor) last = k;
  // Ends at the close of the last loud window. Example: a 2 s sound gives 200 windows; if window
  // 149 is the last at or above the floor, the result is 150 × 441 / 44100 = 1.5 s.
  return static_cast<double>((last + 1) * w) / kRate;
}

// Seconds from the start until a 1 ms window first reaches half the loudest one.
double attack_time(const Sound& s) {
  // 44-sample windows (about 1 ms) over at most the first 4410 samples, so at most 100 windows and
  // only the first 100 ms are searched.
  const int w = 44;
  std::vector<double> env;
  for (int i = 0; i + w <= std::min(s.length, 4410); i += w) {
    double e = 0;
    for (int k = 0; k < w; ++k) e += std::fabs(static_cast<double>(s.data[i + k]));
    env.push_back(e);
  }
  const double top = *std::max_element(env.begin(), env.end());
  // The scan always stops because the loudest window itself reaches half of top. Example: if the
  // fourth window (k = 3) is the first to reach half, the result is 3 × 44 / 44100 ≈ 3 ms, the
  // start of that window.
  std::size_t k = 0;
  while (env[k] < 0.5 * top) ++k;
  return static_cast<double>(k * w) / kRate;
}

// In-place iterative radix-2 forward transform with a negative exponent and no scaling; the
// bit-reversal step needs a power-of-two size, such as the 16384 used here.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Puts the array in bit-reversed index order, with j kept as the reversed counterpart of i by a
  // carry that runs from the top bit down; the i < j test swaps each pair once.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Butterfly passes of doubling length: each block of len joins its two halves using twiddles
  // that step by e^(-2πi/len).
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2 * 3.14159265358979323846 / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// Power spectrum of the first 16384 samples (Hann window), in 1/3-octave bands from 31 Hz.
std::vector<double> power_spectrum(const Sound& s) {
  // 16384 points give bins 44100 / 16384 ≈ 2.69 Hz apart. Shorter samples are zero-padded, and the
  // Hann curve spans all 16384 points whatever the sample's length, so a short sample is weighted
  // only by the curve's rising part.
  const std::size_t n = 16384;
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < n && i < static_cast<std::size_t>(s.length); ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * static_cast<double>(i) / (n - 1));
    a[i] = s.data[i] * hann;
  }
  fft(a);
  // Keeps bins 0 to 8191, up to just below Nyquist, as squared magnitudes.
  std::vector<double> p(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k) p[k] = std::norm(a[k]);
  return p;
}

// Power-weighted mean frequency in hertz; the loop starts at bin 1 so a DC offset does not pull it
// down.
double centroid(const Sound& s) {
  const std::vector<double> p = power_spectrum(s);
  double num = 0, den = 0;
  for (std::size_t k = 1; k < p.size(); ++k) {
    const double f = static_cast<double>(k) * kRate / 16384.0;
    num += f * p[k];
    den += p[k];
  }
  return num / den;
}

// Share of the whole spectrum's power in each third-octave band, in dB, so levels compare across
// samples of different loudness.
std::vector<double> bands(const Sound& s) {
  const std::vector<double> p = power_spectrum(s);
  std::vector<double> b;
  double total = 0;
  for (double v : p) total += v;
  // 1.2599 is about the cube root of 2; starting at 31.25 Hz this gives 28 bands, the last
  // starting near 16 kHz.
  for (double lo = 31.25; lo < 20000; lo *= 1.2599) {
    double e = 0;
    for (std::size_t k = 1; k < p.size(); ++k) {
      const double f = static_cast<double>(k) * kRate / 16384.0;
      if (f >= lo && f < lo * 1.2599) e += p[k];
    }
    b.push_back(10 * std::log10(e / total + 1e-6));  // bands 60 dB down count as empty
  }
  return b;
}

// RMS difference in dB over the bands; both vectors always hold the same 28 bands, because the
// band edges do not depend on the sample.
double band_distance(const Sound& a, const Sound& b) {
  const std::vector<double> x = bands(a), y = bands(b);
  double d = 0;
  for (std::size_t i = 0; i < x.size(); ++i) d += (x[i] - y[i]) * (x[i] - y[i]);
  return std::sqrt(d / static_cast<double>(x.size()));
}

// Every bank sample must peak between 0.3 and 0.9 of full scale, end within 64 steps of zero
// (about 54 dB below full scale), and differ from all others in its (length, hash) pair.
TEST(DrumSounds, EverySampleIsLoudEnoughEndsQuietlyAndIsUnique) {
  std::vector<std::pair<std::int32_t, std::uint64_t>> fingerprints;
  for (int i = 0; i < kDrumBankSampleCount; ++i) {
    const std::int16_t* d = nullptr;
    std::int32_t n = 0;
    drum_bank_sample(i, &d, &n);
    const Sound s{d, n};
    EXPECT_GT(peak(s), 0.3) << i;
    EXPECT_LE(peak(s), 0.9) << i;
    EXPECT_LT(std::abs(static_cast<int>(d[n - 1])), 64) << i;
    std::uint64_t sum = 0;
    // Rolling hash over the raw 16-bit patterns that wraps modulo 2^64; sorting the pairs
    // afterwards puts any duplicates next to each other for adjacent_find.
    for (int k = 0; k < n; ++k) sum = sum * 31u + static_cast<std::uint16_t>(d[k]);
    fingerprints.push_back({n, sum});
  }
  std::sort(fingerprints.begin(), fingerprints.end());
  EXPECT_EQ(fingerprints.end(), std::adjacent_find(fingerprints.begin(), fingerprints.end()));
}

TEST(DrumSounds, CymbalsRingForSecondsAndDrumsAreShort) {
  struct Case {
    std::int32_t id, choice;
    double minRing, maxLength;
  };
  // Each case needs both its ring time and its length above minRing, and its length below
  // maxLength seconds.
  const Case cymbals[] = {{50, 0, 1.5, 4}, {50, 3, 1.5, 4}, {51, 1, 1.5, 4}, {60, 0, 1.2, 4}, {61, 5, 1.0, 4},
                          {62, 2, 1.2, 4}, {70, 0, 1.2, 4}, {71, 0, 0.6, 4}, {42, 0, 0.6, 2}};
  for (const Case& c : cymbals) {
    const Sound s = sample_of(c.id, c.choice);
    EXPECT_GT(ring_time(s), c.minRing) << c.id << "/" << c.choice;
    EXPECT_GT(s.length / kRate, c.minRing) << c.id << "/" << c.choice;
    EXPECT_LT(s.length / kRate, c.maxLength) << c.id << "/" << c.choice;
  }
  // These id/choice pairs must fade within 1 s and last under 1.2 s.
  const std::int32_t shortOnes[][2] = {{10, 0}, {10, 1}, {10, 5}, {20, 0}, {20, 3}, {20, 7}, {22, 0},
                                       {23, 0}, {24, 0}, {30, 0}, {34, 1}, {40, 0}, {41, 3}};
  for (const auto& c : shortOnes) {
    const Sound s = sample_of(c[0], c[1]);
    EXPECT_LT(ring_time(s), 1.0) << c[0] << "/" << c[1];
    EXPECT_LT(s.length / kRate, 1.2) << c[0] << "/" << c[1];
  }
}

TEST(DrumSounds, DryStudioKickIsShortAndElectronicOnesAreLong) {
  // Choice 0 of id 10 is the reference: it must ring under 0.35 s, and choices 2 and 8 must ring
  // more than 2.5 and 2 times as long.
  const double dry = ring_time(sample_of(10, 0));
  EXPECT_LT(dry, 0.35);
  EXPECT_GT(ring_time(sample_of(10, 2)), 2.5 * dry);  // Optic
  EXPECT_GT(ring_time(sample_of(10, 8)), 2.0 * dry);  // West
  // Every kick keeps its energy low: centroid well below a snare's.
  for (int c = 0; c < 9; ++c) EXPECT_LT(centroid(sample_of(10, c)), 1500.0) << c;
}

TEST(DrumSounds, BrushTapIsSofterEdgedAndDarkerThanRimmedSnares) {
  // Choice 7 must have a centroid over 20% below choices 0 and 1 and reach half its peak after 6
  // ms, while choice 0 must get there within 3 ms.
  const Sound brush = sample_of(20, 7), rim = sample_of(20, 0), crisp = sample_of(20, 1);
  EXPECT_LT(centroid(brush), 0.8 * centroid(rim));
  EXPECT_LT(centroid(brush), 0.8 * centroid(crisp));
  EXPECT_GT(attack_time(brush), 0.006);
  EXPECT_LT(attack_time(rim), 0.003);
  EXPECT_GT(centroid(sample_of(20, 3)), centroid(rim));    // Hash: mostly noise
  EXPECT_GT(ring_time(sample_of(20, 6)), ring_time(rim));  // Macho: big and roomy
}

TEST(DrumSounds, DarkRidesAgainstBrightRides) {
  // For ids 60 and 61, choice 3's centroid must exceed 1.5 times choice 5's, and choice 2's must
  // sit below choice 1's.
  for (std::int32_t id : {60, 61}) {
    const double dark = centroid(sample_of(id, 5));    // Monday
    const double bright = centroid(sample_of(id, 3));  // Zildjian
    EXPECT_LT(dark * 1.5, bright) << id;
    EXPECT_LT(centroid(sample_of(id, 2)), centroid(sample_of(id, 1))) << id;  // Sabian warmer than Paiste
  }
  // Crash 2002 is the brightest crash, Paiste 3,4 the darkest.
  for (std::int32_t id : {50, 51}) {
    // Ids 50 and 51 are compared on entry 1, the entry the soft/hard test below treats as the hard
    // one.
    EXPECT_GT(centroid(sample_of(id, 3, 1)), centroid(sample_of(id, 1, 1))) << id;
    EXPECT_LT(centroid(sample_of(id, 2, 1)), centroid(sample_of(id, 1, 1))) << id;
  }
  // HiHat Monday darker than HiHat ZK; the brushes swell in slowly.
  for (std::int32_t id = 40; id <= 44; ++id) {
    // For each id from 40 to 44, choice 4 must be over 30% darker than choice 3, and choice 1 must
    // take longer than choice 0 to reach half its peak.
    EXPECT_LT(centroid(sample_of(id, 4)), 0.7 * centroid(sample_of(id, 3))) << id;
    EXPECT_GT(attack_time(sample_of(id, 1)), attack_time(sample_of(id, 0))) << id;
  }
}

TEST(DrumSounds, SoftLayersAreQuieterAndDarkerThanHardOnes) {
  for (std::int32_t id : {50, 51}) {
    for (std::int32_t choice = 1; choice <= 3; ++choice) {
      const Sound soft = sample_of(id, choice, 0), hard = sample_of(id, choice, 1);
      // The hard entry must peak above 1.6 times the soft one, and the soft one's centroid must
      // stay under 85% of the hard one's.
      EXPECT_GT(peak(hard), 1.6 * peak(soft)) << id << "/" << choice;
      EXPECT_LT(centroid(soft), 0.85 * centroid(hard)) << id << "/" << choice;
    }
  }
}

TEST(DrumSounds, RoundRobinVariationsDifferOnlySlightly) {
  const std::int32_t sets[][2] = {{10, 0}, {20, 0}, {20, 7}, {40, 0}, {60, 0}, {61, 4}, {22, 0}};
  for (const auto& c : sets) {
    DrumSlot s{};
    drum_slot_init(&s, c[0]);
    drum_slot_select(&s, c[1]);
    const Sound first{s.samples[0], s.lengths[0]};
    const double c0 = centroid(first);
    // Each variation must not repeat entry 0's bytes over their common length, yet stay within 15%
    // of it in centroid, 10% in length and 3 dB RMS in band levels.
    for (int v = 1; v < s.sampleCount; ++v) {
      const Sound other{s.samples[v], s.lengths[v]};
      EXPECT_NE(
          0, std::memcmp(first.data, other.data, 2 * static_cast<std::size_t>(std::min(first.length, other.length))));
      EXPECT_NEAR(c0, centroid(other), 0.15 * c0) << c[0] << "/" << c[1] << " variation " << v;
      EXPECT_NEAR(first.length, other.length, 0.1 * first.length);
      EXPECT_LT(band_distance(first, other), 3.0) << c[0] << "/" << c[1] << " variation " << v;
    }
  }
}

TEST(DrumSounds, EveryChoiceOfAGroupSoundsDifferent) {
  struct Group {
    std::int32_t id, choices;
  };
  const Group groups[] = {{10, 9}, {20, 8}, {30, 4}, {31, 4}, {32, 4}, {33, 4}, {34, 4}, {40, 5}, {41, 5},
                          {42, 5}, {43, 5}, {44, 5}, {50, 4}, {51, 4}, {60, 6}, {61, 6}, {62, 6}};
  // Every pair of choices is compared, so a group of 9 choices gives 36 pairs.
  for (const Group& g : groups) {
    for (int a = 0; a < g.choices; ++a) {
      for (int b = a + 1; b < g.choices; ++b) {
        // For ids 50 and 51, choices above 0 are taken from entry 1; choice 0 and all other ids
        // use entry 0.
        const Sound sa = sample_of(g.id, a, g.id >= 50 && g.id <= 51 && a > 0 ? 1 : 0);
        const Sound sb = sample_of(g.id, b, g.id >= 50 && g.id <= 51 && b > 0 ? 1 : 0);
        const double d = band_distance(sa, sb);
        const double lengthRatio = static_cast<double>(std::max(sa.length, sb.length)) / std::min(sa.length, sb.length);
        const double ringRatio = std::max(ring_time(sa), ring_time(sb)) / std::min(ring_time(sa), ring_time(sb));
        // A pair passes if any one measure sets them apart: band levels more than 2 dB RMS apart,
        // or a length or ring-time ratio above 1.3. Example: rings of 0.4 s and 0.5 s give a ratio
        // of 1.25, so that pair needs a spectral or length difference instead.
        EXPECT_TRUE(d > 2.0 || lengthRatio > 1.3 || ringRatio > 1.3)
            << g.id << ": " << a << " and " << b << " spectral distance " << d << " ring ratio " << ringRatio;
      }
    }
  }
}

}  // namespace
