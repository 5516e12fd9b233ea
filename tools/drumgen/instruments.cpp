// The recipes: one function per kind of drum, parameterised per choice. Each choice is
// made to sound like its display name: a dry short studio kick against long electronic
// ones, rimmed snares against a brush tap, dark rides against bright ones, and so on.
#include "tools/drumgen/instruments.h"

#include <algorithm>
#include <cmath>

#include "tools/drumgen/synth.h"

namespace drumgen {
namespace {

// Truncates towards zero, so a length never rounds up to an extra frame.
std::size_t frames_of(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

// Dividing by tanh(drive) keeps ±1 at ±1 while squashing what lies between. With drive 2, an input
// of 0.5 gives tanh(1) / tanh(2) ≈ 0.790. A drive of zero or less passes x through unchanged.
double soft_sat(double x, double drive) {
  if (drive <= 0.0) return x;
  return std::tanh(drive * x) / std::tanh(drive);
}

// Sample-and-hold decimation plus quantisation: the sound of an old sampler.
void lofi(std::vector<double>& s, int hold, int bits) {
  // Every hold-th frame is repeated over the frames that follow it; a hold of 1 or less skips this
  // step.
  if (hold > 1) {
    double held = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (i % static_cast<std::size_t>(hold) == 0) held = s[i];
      s[i] = held;
    }
  }
  if (bits > 0) {
    // Quantises relative to the sound's own peak, with 2^(bits-1) steps per peak. With bits 6, the
    // step is peak / 32. The tiny starting peak avoids dividing by zero on silence.
    const double q = std::ldexp(1.0, bits - 1);
    double peak = 1e-12;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    for (double& v : s) v = std::floor(v / peak * q + 0.5) / q * peak;
  }
}

// ---------------------------------------------------------------------------
// Kicks

struct KickP {
  double len, f0, f1, sweepTau, bodyTau, click, clickLp, noise, noiseTau, drive;
  double square;  // 0 sine .. 1 square-ish body
  int hold, bits;
  double lowpass;  // 0: none
  double shell;    // a second, higher shell mode
};

// The pitch glides exponentially from f0 towards f1. For Kick Drum 1, it starts at 165 Hz and
// reaches 60 + 105 / e ≈ 98.6 Hz at 20 ms, before v.pitch scaling. The body decays by a per-sample
// factor. A shell mode runs at 1.6 times the frequency and lasts 0.45 as long. One noise value per
// frame feeds both the 3.5 ms lowpassed click and the plain noise, so the seed fixes both.
std::vector<double> kick(const KickP& p, const Variation& v) {
  Rng rng(v.seed);
  std::vector<double> out(frames_of(p.len * v.decay));
  Biquad clickLp = Biquad::lowpass(p.clickLp, 0.7);
  double phase = rng.range(-0.05, 0.05), shellPhase = 0;
  const double body = decay_per_sample(p.bodyTau * v.decay);
  const double shellD = decay_per_sample(p.bodyTau * 0.45 * v.decay);
  double env = 1, shellEnv = 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = (p.f1 + (p.f0 - p.f1) * std::exp(-t / p.sweepTau)) * v.pitch;
    phase += 2 * kPi * f / kRate;
    shellPhase += 2 * kPi * f * 1.6 / kRate;
    double b = std::sin(phase);
    // square blends the sine towards tanh(5 sin), which has flatter tops; the square field at 1
    // uses only the shaped wave.
    if (p.square > 0) b = (1 - p.square) * b + p.square * std::tanh(5 * b);
    double x = b * env * rise(t, 0.6) + p.shell * std::sin(shellPhase) * shellEnv;
    const double n = rng.bipolar();
    x += p.click * clickLp(n) * std::exp(-t / 0.0035);
    x += p.noise * n * std::exp(-t / p.noiseTau);
    // Saturation is applied per frame before the optional lowpass and the lofi pass.
    out[i] = soft_sat(x, p.drive);
    env *= body;
    shellEnv *= shellD;
  }
  if (p.lowpass > 0) {
    Biquad lp = Biquad::lowpass(p.lowpass, 0.7);
    for (double& s : out) s = lp(s);
  }
  lofi(out, p.hold, p.bits);
  return out;
}

// Indexed directly by the request's choice, so choice must be 0 to 8. The column order follows
// KickP's field order.
const KickP kKicks[9] = {
    // len   f0   f1   sweep  body  click clickLp noise nTau  drive sq  hold bits lp     shell
    {0.32, 165, 60, 0.020, 0.06, 0.55, 6000, 0.05, 0.010, 1.6, 0.0, 1, 0, 0, 0.10},    // Kick Drum 1: dry studio
    {0.50, 140, 53, 0.032, 0.16, 0.35, 3500, 0.03, 0.012, 1.2, 0.0, 1, 0, 0, 0.18},    // Kick Drum 2: rounder
    {1.30, 230, 46, 0.040, 0.55, 0.12, 3000, 0.00, 0.010, 1.1, 0.0, 1, 0, 0, 0.00},    // Optic: long electronic
    {0.70, 185, 50, 0.028, 0.26, 0.60, 2200, 0.04, 0.010, 3.0, 0.0, 1, 0, 0, 0.05},    // Hip: punchy, saturated
    {0.50, 150, 55, 0.030, 0.20, 0.40, 3000, 0.06, 0.010, 1.5, 0.0, 4, 6, 3000, 0.0},  // LoFi
    {0.60, 260, 56, 0.018, 0.30, 0.70, 8000, 0.25, 0.006, 2.0, 0.0, 1, 0, 0, 0.00},    // Drum 4: snappy machine
    {0.60, 200, 60, 0.025, 0.25, 0.50, 5000, 0.08, 0.010, 6.0, 0.0, 1, 0, 0, 0.00},    // Turbo: driven hard
    {0.45, 420, 70, 0.050, 0.15, 0.20, 4000, 0.00, 0.010, 1.0, 1.0, 2, 8, 0, 0.00},    // Video: chiptune square
    {1.10, 120, 42, 0.060, 0.45, 0.25, 2500, 0.00, 0.010, 1.3, 0.0, 1, 0, 0, 0.00},    // West: deep, long
};

// ---------------------------------------------------------------------------
// Snares

struct SnareP {
  double len, fA, fB, toneTau, tone, noiseTau, noise, noiseHp, noiseLp, rim, attackMs, drive;
  int hold, bits;
  double room;
  int claps;  // extra noise bursts (hand-clap feel)
};

// Two tone partials share a pitch bend that starts 18% high and fades over 12 ms; the fB partial
// decays in 0.7 of the time. Noise passes through a highpass, then a lowpass. Clap bursts restart
// the noise at 0.009c + 0.002c² s, which is 11 ms for c = 1 and 22 ms for c = 2. The rim adds
// band-passed noise at 2600 Hz and a 920 Hz sine, both gone within about 6 ms.
std::vector<double> snare(const SnareP& p, const Variation& v) {
  Rng rng(v.seed);
  std::vector<double> out(frames_of(p.len * v.decay));
  Biquad hp = Biquad::highpass(p.noiseHp, 0.7), lp = Biquad::lowpass(p.noiseLp, 0.7);
  Biquad rimBp = Biquad::bandpass(2600 * v.pitch, 2.0);
  double pa = 0, pb = 0, pr = 0;
  const double toneD = decay_per_sample(p.toneTau * v.decay), toneBD = decay_per_sample(p.toneTau * 0.7 * v.decay);
  const double noiseD = decay_per_sample(p.noiseTau * v.decay);
  double ea = 1, eb = 1, en = 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double bend = 1 + 0.18 * std::exp(-t / 0.012);
    pa += 2 * kPi * p.fA * v.pitch * bend / kRate;
    pb += 2 * kPi * p.fB * v.pitch * bend / kRate;
    pr += 2 * kPi * 920 * v.pitch / kRate;
    const double n = rng.bipolar();
    double x = p.tone * (std::sin(pa) * ea + 0.6 * std::sin(pb) * eb);
    double burst = 1;
    for (int c = 1; c <= p.claps; ++c) {
      const double tc = t - 0.009 * c - 0.002 * c * c;
      if (tc >= 0) burst += std::exp(-tc / 0.006);
    }
    x += p.noise * lp(hp(n)) * en * burst;
    x += p.rim * (rimBp(n) * 2.5 + 0.5 * std::sin(pr)) * std::exp(-t / 0.006);
    out[i] = soft_sat(x * rise(t, p.attackMs), p.drive);
    ea *= toneD;
    eb *= toneBD;
    en *= noiseD;
  }
  // The room is mixed in after saturation, so it is not driven.
  if (p.room > 0) {
    const std::vector<double> wet = room(out, 1.0, 0.3);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] += p.room * wet[i];
  }
  lofi(out, p.hold, p.bits);
  return out;
}

// Indexed by choice (0 to 7), with columns in SnareP field order. BrushTap has zero drive, so
// soft_sat leaves it unshaped.
const SnareP kSnares[8] = {
    // len  fA   fB   toneTau tone nTau  noise hp    lp     rim  atk   drive hold bits room claps
    {0.38, 185, 330, 0.070, 0.80, 0.12, 0.75, 1500, 9000, 0.6, 0.0, 1.3, 1, 0, 0.00, 0},   // Drum 1: rimmed
    {0.34, 220, 390, 0.060, 0.70, 0.10, 0.85, 2000, 11000, 0.9, 0.0, 1.3, 1, 0, 0.00, 0},  // Drum 2: higher, crisper
    {0.34, 205, 360, 0.060, 0.75, 0.10, 0.80, 1500, 4500, 0.5, 0.0, 1.5, 3, 7, 0.00, 0},   // LoFi
    {0.30, 210, 380, 0.040, 0.25, 0.09, 1.00, 3000, 14000, 0.3, 0.0, 1.0, 1, 0, 0.00, 0},  // Hash: mostly noise
    {0.32, 180, 330, 0.050, 0.90, 0.08, 0.60, 1200, 7000, 0.0, 0.0, 1.5, 1, 0, 0.00, 0},   // DJ: machine snare
    {0.26, 240, 420, 0.030, 0.50, 0.05, 0.85, 1100, 8000, 0.2, 0.0, 1.2, 1, 0, 0.00, 2},   // RnB: tight, clap-layered
    {0.60, 160, 280, 0.100, 0.80, 0.18, 0.80, 1000, 8000, 0.5, 0.0, 2.5, 1, 0, 0.35, 0},   // Macho: big, roomy
    {0.32, 200, 350, 0.030, 0.15, 0.07, 1.00, 300, 1800, 0.0, 12.0, 0.0, 1, 0, 0.00, 0},   // BrushTap: soft swish
};

// ---------------------------------------------------------------------------
// Sticks, side stick, clap

std::vector<double> sticks(const Variation& v) {
  // The length is fixed at 0.12 s whatever v.decay is; v.decay only stretches the envelope.
  Rng rng(v.seed);
  std::vector<double> out(frames_of(0.12));
  Biquad a = Biquad::bandpass(1850 * v.pitch, 12), b = Biquad::bandpass(2930 * v.pitch, 14),
         c = Biquad::bandpass(4300 * v.pitch, 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Struck wood: an impulse with a little noise, so the variations stay close.
    const double n = (i == 0 ? 1.0 : 0.0) + 0.02 * rng.bipolar() * std::exp(-t / 0.0015);
    // A unit impulse rings the two narrow bandpasses, so the tone is mostly filter ringing, and
    // v.pitch shifts all three bands.
    out[i] = (6 * a(n) + 5 * b(n) + c(n)) * std::exp(-t / (0.025 * v.decay));
  }
  return out;
}

// set indexes three-entry tables, so it must be 0, 1 or 2.
std::vector<double> side_stick(int set, const Variation& v) {
  Rng rng(v.seed);
  const double tone[3] = {1650, 1200, 2400};  // A bright rim, B woody, C metallic
  const double body[3] = {450, 380, 520};
  std::vector<double> out(frames_of(0.2));
  Biquad bp = Biquad::bandpass(tone[set] * v.pitch, 6);
  double p1 = 0, p2 = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    p1 += 2 * kPi * tone[set] * v.pitch / kRate;
    p2 += 2 * kPi * body[set] * v.pitch / kRate;
    const double n = rng.bipolar();
    out[i] = 0.6 * std::sin(p1) * std::exp(-t / 0.018) + 0.5 * std::sin(p2) * std::exp(-t / 0.03) +
             3.0 * bp(n) * std::exp(-t / 0.01);
  }
  return out;
}

// Three 5 ms bursts at 0, 9 and 19 ms are followed by a 90 ms tail from 31 ms. The filters are
// fixed and v.pitch and v.decay are not used, so variations differ only in their noise.
std::vector<double> clap(const Variation& v) {
  Rng rng(v.seed);
  std::vector<double> out(frames_of(0.4));
  Biquad bp = Biquad::bandpass(1200, 1.2), hp = Biquad::highpass(600, 0.7);
  const double at[4] = {0.0, 0.009, 0.019, 0.031};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double e = 0;
    for (int k = 0; k < 3; ++k)
      if (t >= at[k]) e += std::exp(-(t - at[k]) / 0.005);
    if (t >= at[3]) e += std::exp(-(t - at[3]) / 0.09);
    out[i] = hp(bp(rng.bipolar())) * e;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Toms

struct TomP {
  double len, bend, bendTau, tau, noise, overtone, room;
};

const TomP kToms[4] = {
    {0.75, 0.12, 0.08, 0.28, 0.25, 0.35, 0.00},  // Std.
    {0.90, 0.05, 0.06, 0.40, 0.05, 0.15, 0.00},  // Clean: pure ring, little attack noise
    {0.85, 0.60, 0.15, 0.34, 0.00, 0.00, 0.00},  // Pure: electronic sine sweep
    {1.10, 0.12, 0.08, 0.30, 0.25, 0.35, 0.45},  // Room: with its room
};
// Base frequencies for instruments 30 to 34, indexed by instrument - 30.
const double kTomPitch[5] = {82, 98, 117, 139, 165};

// The pitch starts bent up by bend and settles over bendTau. For Pure, the lowest tom starts at 82
// * 1.6 = 131.2 Hz. An overtone at 1.52 times the pitch decays twice as fast. The length ignores
// v.decay.
std::vector<double> tom(int instrument, int choice, const Variation& v) {
  const TomP& p = kToms[choice];
  Rng rng(v.seed);
  std::vector<double> out(frames_of(p.len));
  const double f = kTomPitch[instrument - 30] * v.pitch;
  Biquad lp = Biquad::lowpass(4000, 0.7);
  double ph = 0, ph2 = 0;
  const double d = decay_per_sample(p.tau * v.decay), d2 = decay_per_sample(p.tau * 0.5 * v.decay);
  double e = 1, e2 = 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double fb = f * (1 + p.bend * std::exp(-t / p.bendTau));
    ph += 2 * kPi * fb / kRate;
    ph2 += 2 * kPi * fb * 1.52 / kRate;
    out[i] =
        soft_sat(std::sin(ph) * e + p.overtone * std::sin(ph2) * e2 + p.noise * lp(rng.bipolar()) * std::exp(-t / 0.02),
                 1.2) *
        rise(t, 0.5);
    e *= d;
    e2 *= d2;
  }
  if (p.room > 0) {
    const std::vector<double> wet = room(out, 1.2, 0.25);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] += p.room * wet[i];
  }
  return out;
}

// ---------------------------------------------------------------------------
// Metals: hi-hats, cymbals, rides

struct MetalP {
  double len;
  int partials;
  double fLo, fHi;   // partial range
  double tilt;       // partial amplitude ~ (f / 1 kHz)^tilt
  double tau;        // partial decay at 1 kHz, seconds
  double decayTilt;  // decay ~ (f / 1 kHz)^-decayTilt
  double noise, noiseHp, noiseLp, noiseTau;
  double attackMs;
  double stick;        // stick transient
  double bell, bellF;  // strong low partials of a bell
  double chick;        // pedal chick: low thud of closing cymbals
};

// shape and rng are drawn alternately inside the loop, so reordering the draws changes every
// output. Frequencies are log-uniform between fLo and fHi, amplitudes follow (f / 1 kHz)^tilt, and
// decays follow tau * (f / 1 kHz)^-decayTilt. With decayTilt 0.35, a 4 kHz partial lasts 4^-0.35 ≈
// 0.62 of tau.
std::vector<double> metal(const MetalP& p, std::uint64_t soundSeed, const Variation& v, bool soft) {
  // The cymbal itself (its partials) comes from the sound's seed; a variation only
  // detunes it slightly and strikes it with other noise.
  Rng shape(soundSeed);
  Rng rng(v.seed);
  std::vector<double> out(frames_of(p.len * v.decay), 0.0);
  // The soft layer lowers tilt by 0.9, which darkens it: at tilt 0, a 4 kHz partial drops from 1
  // to 4^-0.9 ≈ 0.29.
  const double tilt = soft ? p.tilt - 0.9 : p.tilt;
  std::vector<Partial> partials;
  partials.reserve(static_cast<std::size_t>(p.partials) + 4);
  for (int k = 0; k < p.partials; ++k) {
    const double f = p.fLo * std::pow(p.fHi / p.fLo, shape.u01()) * v.pitch * (1 + 0.004 * rng.bipolar());
    const double rel = f / 1000.0;
    partials.push_back({f, std::pow(rel, tilt) * shape.range(0.5, 1.0),
                        p.tau * v.decay * std::pow(rel, -p.decayTilt) * shape.range(0.7, 1.3), rng.range(0, 2 * kPi)});
  }
  if (p.bell > 0) {
    // Four bell partials at fixed ratios of bellF, each weaker and shorter than the one before.
    const double ratios[4] = {1.0, 2.09, 3.31, 4.62};
    for (int k = 0; k < 4; ++k)
      partials.push_back({p.bellF * ratios[k] * v.pitch, p.bell / (1 + k), p.tau * v.decay * 1.4 / (1 + 0.5 * k),
                          rng.range(0, 2 * kPi)});
  }
  // Normalise the partial sum so that `noise` and `stick` keep their meaning.
  double sum = 0;
  for (const Partial& q : partials) sum += q.amp;
  // Scales the amplitudes so they sum to 6. A sum of 12 halves every amplitude. The guard leaves
  // them unchanged when the sum is not positive.
  for (Partial& q : partials) q.amp /= sum > 0 ? sum / 6.0 : 1.0;
  add_partials(out, partials, p.attackMs);

  Biquad hp = Biquad::highpass(p.noiseHp, 0.7);
  Biquad lp = Biquad::lowpass(soft ? p.noiseLp * 0.5 : p.noiseLp, 0.7);
  Biquad stickBp = Biquad::bandpass(4200 * v.pitch, 1.5);
  Biquad chickLp = Biquad::lowpass(900, 0.7);
  const double nd = decay_per_sample(p.noiseTau * v.decay);
  double ne = 1;
  // A single noise value per frame feeds the wash, the stick transient and the pedal chick.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double n = rng.bipolar();
    out[i] += p.noise * lp(hp(n)) * ne * rise(t, p.attackMs);
    out[i] += p.stick * stickBp(n) * std::exp(-t / 0.006);
    out[i] += p.chick * chickLp(n) * std::exp(-t / 0.012);
    ne *= nd;
  }
  return out;
}

// Hi-hats: articulation per instrument, sound per choice.
struct HatArt {
  double len, tau, noiseTau;
  double chick;
};
// Indexed by instrument - 40, so it covers hi-hats 40 to 44.
const HatArt kHatArt[5] = {
    {0.22, 0.045, 0.040, 0.0},  // 40 closed
    {0.26, 0.055, 0.050, 0.6},  // 41 pedal
    {1.20, 0.420, 0.380, 0.0},  // 42 open
    {0.62, 0.170, 0.150, 0.0},  // 43 half-open
    {0.85, 0.280, 0.260, 0.0},  // 44 loose
};

std::vector<double> hihat(int instrument, int choice, const Variation& v) {
  const HatArt& a = kHatArt[instrument - 40];
  // Value-initialised, so bell, attackMs and any field the switch does not set start at 0.
  MetalP p{};
  p.len = a.len;
  p.tau = a.tau;
  p.noiseTau = a.noiseTau;
  p.chick = a.chick;
  p.decayTilt = 0.2;
  switch (choice) {
    case 0:  // Std.: metallic, even
      p.partials = 24;
      p.fLo = 3200;
      p.fHi = 14000;
      p.tilt = 0.0;
      p.noise = 1.2;
      p.noiseHp = 6000;
      p.noiseLp = 15000;
      p.stick = 0.8;
      break;
    case 1:  // Brush: swished, soft, mostly filtered noise
      p.partials = 8;
      p.fLo = 2500;
      p.fHi = 8000;
      p.tilt = -0.6;
      p.noise = 3.0;
      p.noiseHp = 1500;
      p.noiseLp = 7000;
      p.attackMs = 14;
      p.stick = 0.0;
      break;
    case 2:  // Brush 2: darker, slower swish
      p.partials = 8;
      p.fLo = 2000;
      p.fHi = 6500;
      p.tilt = -0.8;
      p.noise = 3.0;
      p.noiseHp = 900;
      p.noiseLp = 5000;
      p.attackMs = 25;
      p.stick = 0.0;
      break;
    case 3:  // ZK: thin and bright
      p.partials = 24;
      p.fLo = 5500;
      p.fHi = 16500;
      p.tilt = 0.3;
      p.noise = 1.5;
      p.noiseHp = 8500;
      p.noiseLp = 18000;
      p.stick = 1.0;
      break;
    default:  // Monday: dark, trashy
      p.partials = 28;
      p.fLo = 1300;
      p.fHi = 8500;
      p.tilt = -0.5;
      p.noise = 0.9;
      p.noiseHp = 2500;
      p.noiseLp = 8000;
      p.stick = 0.5;
      break;
  }
  // Each instrument and choice pair gets its own seed, and so its own partials. Instrument 42 with
  // choice 3 gives an offset of 42 * 16 + 3 = 675. Hats are never rendered soft.
  const std::uint64_t soundSeed = 0x4A7000ull + static_cast<std::uint64_t>(instrument * 16 + choice);
  return metal(p, soundSeed, v, false);
}

std::vector<double> crash(int instrument, int choice, const Variation& v, bool soft) {
  MetalP p{};
  p.len = 2.8;
  p.decayTilt = 0.35;
  p.attackMs = 1.5;
  // Instrument 51 moves the whole partial range up 12%. fHi is then capped at 18 kHz; 2002 on 51
  // reaches 17920 Hz.
  const double shift = instrument == 51 ? 1.12 : 1.0;
  switch (choice) {
    case 0:  // Std.
      p.partials = 56;
      p.fLo = 380;
      p.fHi = 13000;
      p.tilt = -0.1;
      p.tau = 1.0;
      p.noise = 1.0;
      p.noiseHp = 3000;
      p.noiseLp = 12000;
      p.noiseTau = 0.7;
      break;
    case 1:  // Paiste 1,2: shimmering, long
      p.partials = 64;
      p.fLo = 450;
      p.fHi = 15000;
      p.tilt = 0.1;
      p.tau = 1.25;
      p.noise = 0.8;
      p.noiseHp = 4000;
      p.noiseLp = 15000;
      p.noiseTau = 0.8;
      break;
    case 2:  // Paiste 3,4: darker wash
      p.partials = 64;
      p.fLo = 300;
      p.fHi = 9000;
      p.tilt = -0.4;
      p.tau = 1.1;
      p.noise = 1.0;
      p.noiseHp = 2000;
      p.noiseLp = 8000;
      p.noiseTau = 0.8;
      break;
    default:  // 2002: bright and cutting
      p.partials = 64;
      p.fLo = 600;
      p.fHi = 16000;
      p.tilt = 0.35;
      p.tau = 0.95;
      p.noise = 1.2;
      p.noiseHp = 5000;
      p.noiseLp = 17000;
      p.noiseTau = 0.6;
      break;
  }
  p.fLo *= shift;
  p.fHi = std::min(p.fHi * shift, 18000.0);
  const std::uint64_t soundSeed = 0xC4A500ull + static_cast<std::uint64_t>(instrument * 16 + choice);
  return metal(p, soundSeed, v, soft);
}

// Has a fixed seed and ignores choice, so every china shares one cymbal.
std::vector<double> china(const Variation& v) {
  MetalP p{};
  p.len = 2.3;
  p.partials = 60;
  p.fLo = 420;
  p.fHi = 9000;
  p.tilt = -0.2;
  p.tau = 0.75;
  p.decayTilt = 0.3;
  p.noise = 2.0;
  p.noiseHp = 1500;
  p.noiseLp = 9000;
  p.noiseTau = 0.5;
  p.attackMs = 1.0;
  return metal(p, 0xC814Aull, v, false);
}

// Set 0 starts its partials lower than other sets, and each set has its own seed.
std::vector<double> splash(int set, const Variation& v) {
  MetalP p{};
  p.len = 1.2;
  p.partials = 48;
  p.fLo = set == 0 ? 750 : 950;
  p.fHi = 16000;
  p.tilt = 0.1;
  p.tau = 0.32;
  p.decayTilt = 0.3;
  p.noise = 1.0;
  p.noiseHp = 4500;
  p.noiseLp = 16000;
  p.noiseTau = 0.25;
  p.attackMs = 1.0;
  return metal(p, 0x5B1A5000ull + static_cast<std::uint64_t>(set), v, false);
}

std::vector<double> ride(int instrument, int choice, const Variation& v) {
  MetalP p{};
  p.len = 1.8;
  p.decayTilt = 0.25;
  p.stick = 1.2;
  const double shift = instrument == 61 ? 1.07 : 1.0;
  switch (choice) {
    case 0:  // Std.
      p.partials = 48;
      p.fLo = 420;
      p.fHi = 11000;
      p.tilt = -0.1;
      p.tau = 1.1;
      p.noise = 0.35;
      p.noiseHp = 4000;
      p.noiseLp = 10000;
      p.noiseTau = 0.6;
      break;
    case 1:  // Paiste: glassy
      p.partials = 48;
      p.fLo = 550;
      p.fHi = 13000;
      p.tilt = 0.1;
      p.tau = 1.2;
      p.noise = 0.3;
      p.noiseHp = 5000;
      p.noiseLp = 13000;
      p.noiseTau = 0.7;
      break;
    case 2:  // Sabian: warm
      p.partials = 48;
      p.fLo = 380;
      p.fHi = 9000;
      p.tilt = -0.3;
      p.tau = 1.2;
      p.noise = 0.3;
      p.noiseHp = 3000;
      p.noiseLp = 8000;
      p.noiseTau = 0.6;
      break;
    case 3:  // Zildjian: bright, pingy
      p.partials = 48;
      p.fLo = 700;
      p.fHi = 15000;
      p.tilt = 0.35;
      p.tau = 1.0;
      p.noise = 0.4;
      p.noiseHp = 6000;
      p.noiseLp = 16000;
      p.noiseTau = 0.5;
      p.stick = 1.6;
      break;
    case 4:  // Ride 5: washy
      p.partials = 56;
      p.fLo = 400;
      p.fHi = 12000;
      p.tilt = 0.0;
      p.tau = 1.3;
      p.noise = 0.9;
      p.noiseHp = 3000;
      p.noiseLp = 11000;
      p.noiseTau = 0.9;
      p.stick = 0.6;
      break;
    default:  // Monday: dark, dry
      p.partials = 48;
      p.fLo = 250;
      p.fHi = 5500;
      p.tilt = -0.7;
      p.tau = 1.0;
      p.noise = 0.25;
      p.noiseHp = 1500;
      p.noiseLp = 5000;
      p.noiseTau = 0.5;
      p.stick = 0.7;
      break;
  }
  // Instrument 62 keeps the choice's metal at half its partials (integer division: 48 to 24, 56 to
  // 28) and half its stick, and adds a bell at 560 + 40 * choice Hz. shift is 1 here, so choice 3
  // rings at 680 Hz.
  if (instrument == 62) {  // the bell: strong low partials on top of the choice's metal
    p.bell = 5.0;
    p.bellF = (560 + 40 * choice) * shift;
    p.partials /= 2;
    p.stick *= 0.5;
  }
  p.fLo *= shift;
  p.fHi = std::min(p.fHi * shift, 18000.0);
  const std::uint64_t soundSeed = 0x91DE00ull + static_cast<std::uint64_t>(instrument * 16 + choice);
  return metal(p, soundSeed, v, false);
}

}  // namespace

// Dispatches on the instrument number and uses choice as a table index without checking it. An
// unknown instrument returns 64 zero frames, which finish turns into silence. The crash soft flag
// matches plan's rule that the first of two layers is soft.
std::vector<double> render_sound(const SoundRequest& r) {
  const Variation& v = r.variation;
  switch (r.instrument) {
    case 10:
      return kick(kKicks[r.choice], v);
    case 20:
      return snare(kSnares[r.choice], v);
    case 22:
      return sticks(v);
    case 23:
      return side_stick(r.choice, v);
    case 24:
      return clap(v);
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
      return tom(r.instrument, r.choice, v);
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
      return hihat(r.instrument, r.choice, v);
    case 50:
    case 51:
      return crash(r.instrument, r.choice, v, r.layers == 2 && r.layer == 0);
    case 70:
      return china(v);
    case 71:
      return splash(r.choice, v);
    case 60:
    case 61:
    case 62:
      return ride(r.instrument, r.choice, v);
    default:
      return std::vector<double>(64, 0.0);
  }
}

}  // namespace drumgen
