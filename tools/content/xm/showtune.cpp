// "tovranic", the show's music: an A-minor tracker tune in 4/4 whose order list follows the
// show. Order 0 is the title's soft opening, order 1 starts with the flash, order 2 row 16 is
// where the title has faded to black, orders 2 to 6 carry the particle ring (order 6 is the
// break and the rising fill under the two browser fades), and orders 7 to 10 are the loop
// under the browser and the closing scene; order 10 leads back into order 7.
//
// Every instrument is synthesised here, from fixed seeds, so the file is the same on every run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "musl/maths.h"
#include "xm/xmwriter.h"

namespace xm {
namespace {

// ---------------------------------------------------------------------------------------------
// Timing. Speed 8 and 202 BPM: a row lasts 8 x 2.5 / 202 s = 99.0 ms, so a 16-row bar of four
// beats runs at about 151.5 beats a minute, and the 144 rows before order 2 row 16 take
// 2880 / 202 = 14.2574 s, which the 1193182 / 17045 Hz frame clock counts as tick 998.05 -
// just after the title's fade reaches black at tick 995.
constexpr int kSpeed = 8;
constexpr int kBpm = 202;
constexpr int kRows = 64;
constexpr int kChannels = 8;
constexpr int kOrderCount = 11;
constexpr int kRestart = 7;

// Channels.
constexpr int kChKick = 0, kChSnare = 1, kChHat = 2, kChBass = 3, kChPad = 4, kChLead = 5,
              kChEcho = 6, kChFx = 7;

// Instruments, 1-based as the pattern cells name them.
enum InstrumentId : uint8_t {
  kKick = 1, kSnare, kHat, kOpenHat, kCrash, kBass, kPadMinor, kPadMajor, kLead, kLeadEcho,
  kPluck, kPluckEcho, kRiser, kInstrumentCount = kRiser
};

// ---------------------------------------------------------------------------------------------
// Synthesis. A pitched sample is built so that one cycle of its C spans 128 sample points and
// relative note +24 makes C-4 play it at 4 x 8363 Hz: every instrument is then in tune with the
// others, and a loop that holds a whole number of cycles of every partial closes seamlessly.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 8363.0 * 4.0;  // playback rate of C-4 with relative note +24
constexpr int kCycle = 128;

// Noise and phases from a fixed linear congruential generator (the same numbers every run).
struct Random {
  uint32_t state;
  double Next() {  // -1 .. 1
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// The buffer scaled so its largest magnitude is `peak` (of full scale), as 16-bit values.
std::vector<int16_t> ToPcm(const std::vector<double>& x, double peak) {
  double largest = 1e-12;
  for (double v : x) largest = std::max(largest, std::fabs(v));
  std::vector<int16_t> out(x.size());
  const double scale = peak * 32767.0 / largest;
  for (size_t i = 0; i < x.size(); ++i) {
    const double v = std::clamp(std::round(x[i] * scale), -32767.0, 32767.0);
    out[i] = static_cast<int16_t>(v);
  }
  return out;
}

// Gain of a resonant two-pole low-pass at frequency f for cutoff fc and quality q: the
// "filter" of the analogue-style sounds, applied to each partial's amplitude.
double LowPass(double f, double fc, double q) {
  const double r = f / fc;
  return 1.0 / std::sqrt((1.0 - r * r) * (1.0 - r * r) + (r / q) * (r / q));
}

// Topology-preserving state-variable filter (stable at any cutoff below Nyquist).
struct Svf {
  double ic1 = 0, ic2 = 0;
  // Returns the band-pass output; `low` receives the low-pass one.
  double Run(double in, double fc, double rate, double q, double& low) {
    const double g = musl::tan(kPi * std::min(fc, rate * 0.45) / rate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
    const double v3 = in - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0 * v1 - ic1;
    ic2 = 2.0 * v2 - ic2;
    low = v2;
    return v1;
  }
};

// A tone made of whole cycles, each cycle's partial amplitudes chosen by `amps` (cycle index,
// harmonic number); the last cycle is the loop, so the sound holds its final colour.
template <typename Amps>
std::vector<double> CycleTone(int cycles, int harmonics, Amps amps) {
  std::vector<double> out(static_cast<size_t>(cycles) * kCycle, 0.0);
  std::array<double, kCycle> sine{};
  for (int n = 0; n < kCycle; ++n) sine[static_cast<size_t>(n)] = musl::sin(2.0 * kPi * n / kCycle);
  for (int c = 0; c < cycles; ++c) {
    for (int h = 1; h <= harmonics; ++h) {
      const double a = amps(c, h);
      double* cycle = &out[static_cast<size_t>(c) * kCycle];
      // h x n modulo 128 walks the sine table at the partial's rate.
      for (int n = 0; n < kCycle; ++n) cycle[n] += a * sine[static_cast<size_t>((h * n) % kCycle)];
    }
  }
  return out;
}

// One oscillator of a long-loop tone: `cycles` whole cycles of its fundamental per loop.
struct Partial {
  int cycles;
  double amplitude;
  double phase;
};

// A tone of partials that each fit the loop length `loop` exactly, preceded by `attack` points
// whose brightness `bright` (0..1 of the way to the loop's colour) the caller shapes; `colour`
// gives each partial's amplitude for a brightness.
template <typename Colour>
std::vector<double> LoopTone(const std::vector<Partial>& partials, int loop, int attack,
                             Colour colour) {
  const int length = attack + loop;
  std::vector<double> out(static_cast<size_t>(length), 0.0);
  for (size_t p = 0; p < partials.size(); ++p) {
    const Partial& part = partials[p];
    const double w = 2.0 * kPi * part.cycles / loop;
    for (int n = 0; n < length; ++n) {
      const double bright = n < attack ? static_cast<double>(n) / attack : 1.0;
      out[static_cast<size_t>(n)] += part.amplitude * colour(p, bright) * musl::sin(w * n + part.phase);
    }
  }
  return out;
}

Sample Pitched(const char* name, std::vector<double> wave, uint32_t loopStart, double peak,
               uint8_t volume, uint8_t panning) {
  Sample s;
  s.name = name;
  s.data = ToPcm(wave, peak);
  s.loopStart = loopStart;
  s.loopLength = static_cast<uint32_t>(s.data.size()) - loopStart;
  s.loopType = 1;
  s.volume = volume;
  s.panning = panning;
  s.relativeNote = 24;
  return s;
}

Sample OneShot(const char* name, const std::vector<double>& wave, double peak, uint8_t volume,
               uint8_t panning, int8_t relativeNote) {
  Sample s;
  s.name = name;
  s.data = ToPcm(wave, peak);
  s.volume = volume;
  s.panning = panning;
  s.relativeNote = relativeNote;
  return s;
}

std::vector<double> KickWave() {
  const int n = static_cast<int>(kRate * 0.42);
  std::vector<double> out(static_cast<size_t>(n));
  Random rnd{0x4B1C4u};
  double phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double f = 46.0 + 140.0 * musl::exp(-t / 0.022);  // the pitch drop is the punch
    phase += 2.0 * kPi * f / kRate;
    const double body = musl::tanh(1.8 * musl::sin(phase)) * musl::exp(-t / 0.26);
    const double click = rnd.Next() * musl::exp(-t / 0.0015) * 0.5;
    out[static_cast<size_t>(i)] = (body + click) * std::min(1.0, t / 0.0008);
  }
  return out;
}

std::vector<double> SnareWave() {
  const int n = static_cast<int>(kRate * 0.32);
  std::vector<double> out(static_cast<size_t>(n));
  Random rnd{0x5A4Eu};
  Svf svf;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double tone = (musl::sin(2.0 * kPi * 185.0 * t) + 0.5 * musl::sin(2.0 * kPi * 330.0 * t)) *
                        musl::exp(-t / 0.045);
    double low = 0.0;
    const double band = svf.Run(rnd.Next(), 4200.0, kRate, 0.7, low);
    const double noise = (rnd.Next() * 0.35 + band * 1.2) * musl::exp(-t / 0.10);
    out[static_cast<size_t>(i)] = 0.55 * tone + noise;
  }
  return out;
}

// Metallic noise: white noise high-passed (the input minus its low-pass) plus a few
// inharmonic square partials, decaying with `decay`.
std::vector<double> CymbalWave(double seconds, double decay, uint32_t seed, double metal) {
  const int n = static_cast<int>(kRate * seconds);
  std::vector<double> out(static_cast<size_t>(n));
  Random rnd{seed};
  Svf svf;
  const double ratios[6] = {1.0, 1.342, 1.2312, 1.6532, 1.9523, 2.1523};
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double in = rnd.Next();
    double low = 0.0;
    svf.Run(in, 7000.0, kRate, 0.6, low);
    double ring = 0.0;
    for (double r : ratios) ring += musl::sin(2.0 * kPi * 540.0 * r * t) > 0 ? 1.0 : -1.0;
    out[static_cast<size_t>(i)] = ((in - low) + metal * ring / 6.0) * musl::exp(-t / decay) *
                                  std::min(1.0, t / 0.0005);
  }
  return out;
}

// Filtered noise whose band rises from 180 Hz to 7 kHz and grows louder over 3.3 s: the fill's
// riser, synthesised at half rate (relative note +12) to halve its size.
std::vector<double> RiserWave() {
  const double rate = kRate / 2.0;
  const double seconds = 3.3;
  const int n = static_cast<int>(rate * seconds);
  std::vector<double> out(static_cast<size_t>(n));
  Random rnd{0x215Eu};
  Svf svf;
  for (int i = 0; i < n; ++i) {
    const double x = i / (rate * seconds);  // 0..1
    const double fc = 180.0 * musl::pow(7000.0 / 180.0, x);
    double low = 0.0;
    const double band = svf.Run(rnd.Next(), fc, rate, 4.0, low);
    const double fadeOut = std::min(1.0, (1.0 - x) / 0.02);
    out[static_cast<size_t>(i)] = band * (0.15 + 0.85 * x * x) * fadeOut;
  }
  return out;
}

// Bass: saw plus a little square through a resonant low-pass that closes from the 16th to
// the 3rd harmonic over the first 20 cycles (a third of a second on A-1, less higher up) -
// the squelch of each eighth note is in the sample.
std::vector<double> BassWave() {
  constexpr int kCycles = 32;
  return CycleTone(kCycles, 32, [](int c, int h) {
    const double x = std::min(1.0, c / 20.0);
    const double fc = 16.0 * musl::pow(3.0 / 16.0, x);
    const double saw = 1.0 / h;
    const double square = (h % 2 == 1) ? 0.6 / h : 0.0;
    return (saw + square) * LowPass(h, fc, 2.2);
  });
}

// Pluck for the arpeggios: hollow square tone that darkens quickly.
std::vector<double> PluckWave() {
  constexpr int kCycles = 40;
  return CycleTone(kCycles, 24, [](int c, int h) {
    const double x = std::min(1.0, c / 30.0);
    const double fc = 20.0 * musl::pow(4.0 / 20.0, x);
    const double square = (h % 2 == 1) ? 1.0 / h : 0.15 / h;
    return square * LowPass(h, fc, 1.4);
  });
}

// Lead: two saws detuned by one cycle in 128 (13.5 cents) for a slow chorus, the filter
// settling from bright to mellow over the attack.
std::vector<double> LeadWave() {
  constexpr int kLoop = kCycle * 128;
  constexpr int kAttack = 4096;
  constexpr int kHarmonics = 14;
  std::vector<Partial> parts;
  Random rnd{0x1EADu};
  for (int osc = 0; osc < 2; ++osc)
    for (int h = 1; h <= kHarmonics; ++h)
      parts.push_back({(128 + osc) * h, 1.0 / h, kPi * rnd.Next()});
  return LoopTone(parts, kLoop, kAttack, [](size_t p, double bright) {
    const double h = static_cast<double>(p % kHarmonics + 1);
    const double fc = 12.0 - 6.0 * bright;
    return LowPass(h, fc, 1.3);
  });
}

// Pad: a whole chord in one sample, just intonation so every partial closes on the loop
// (minor 10:12:15, major 4:5:6 over 120 cycles of the root), each note doubled one cycle sharp
// for width; the filter opens over the first loop length.
std::vector<double> PadWave(bool minor, uint32_t seed) {
  constexpr int kLoop = kCycle * 120;
  constexpr int kHarmonics = 8;
  const int notes[3] = {120, minor ? 144 : 150, 180};
  std::vector<Partial> parts;
  Random rnd{seed};
  for (int note : notes)
    for (int detune = 0; detune < 2; ++detune)
      for (int h = 1; h <= kHarmonics; ++h)
        parts.push_back({(note + detune) * h, 1.0 / h, kPi * rnd.Next()});
  return LoopTone(parts, kLoop, kLoop, [](size_t p, double bright) {
    const double h = static_cast<double>(p % kHarmonics + 1);
    return LowPass(h, 1.5 + 2.5 * bright, 1.1);
  });
}

Envelope MakeEnvelope(std::vector<std::pair<uint16_t, uint16_t>> points, int sustain) {
  Envelope e;
  e.points = std::move(points);
  e.sustain = sustain;
  return e;
}

Instrument MakeInstrument(const char* name, Sample sample, Envelope envelope, uint16_t fadeout) {
  Instrument ins;
  ins.name = name;
  ins.sample = std::move(sample);
  ins.volumeEnvelope = std::move(envelope);
  ins.fadeout = fadeout;
  return ins;
}

// Peak levels leave the mix headroom: eight channels may sound at once.
std::vector<Instrument> MakeInstruments() {
  std::vector<Instrument> list(kInstrumentCount);
  auto at = [&list](InstrumentId id) -> Instrument& { return list[id - 1u]; };
  at(kKick) = MakeInstrument("kick", OneShot("kick", KickWave(), 0.9, 64, 128, 24), {}, 0);
  at(kSnare) = MakeInstrument("snare", OneShot("snare", SnareWave(), 0.9, 60, 116, 24), {}, 0);
  at(kHat) = MakeInstrument(
      "hat", OneShot("hat", CymbalWave(0.09, 0.018, 0x4A7u, 0.3), 0.9, 30, 168, 24), {}, 0);
  at(kOpenHat) = MakeInstrument(
      "open hat", OneShot("open hat", CymbalWave(0.40, 0.11, 0x09E4u, 0.4), 0.9, 26, 92, 24), {},
      0);
  at(kCrash) = MakeInstrument(
      "crash", OneShot("crash", CymbalWave(1.6, 0.45, 0xC4A5u, 0.25), 0.9, 44, 104, 24), {}, 0);
  const Envelope bassEnv = MakeEnvelope({{0, 64}, {6, 50}, {40, 40}}, 2);
  at(kBass) = MakeInstrument("bass", Pitched("bass", BassWave(), 31 * kCycle, 0.9, 60, 128),
                             bassEnv, 3000);
  const Envelope padEnv = MakeEnvelope({{0, 0}, {28, 64}, {90, 52}}, 2);
  at(kPadMinor) = MakeInstrument(
      "pad minor", Pitched("pad minor", PadWave(true, 0x9AD1u), kCycle * 120, 0.9, 34, 112),
      padEnv, 500);
  at(kPadMajor) = MakeInstrument(
      "pad major", Pitched("pad major", PadWave(false, 0x9AD2u), kCycle * 120, 0.9, 34, 112),
      padEnv, 500);
  const Envelope leadEnv = MakeEnvelope({{0, 64}, {10, 54}, {60, 44}}, 2);
  const std::vector<double> lead = LeadWave();
  at(kLead) = MakeInstrument("lead", Pitched("lead", lead, 4096, 0.9, 44, 92), leadEnv, 1400);
  at(kLeadEcho) =
      MakeInstrument("lead echo", Pitched("lead echo", lead, 4096, 0.9, 18, 176), leadEnv, 1400);
  const Envelope pluckEnv = MakeEnvelope({{0, 64}, {10, 30}, {36, 10}, {80, 0}}, -1);
  const std::vector<double> pluck = PluckWave();
  at(kPluck) = MakeInstrument("pluck", Pitched("pluck", pluck, 39 * kCycle, 0.9, 36, 150),
                              pluckEnv, 0);
  at(kPluckEcho) = MakeInstrument(
      "pluck echo", Pitched("pluck echo", pluck, 39 * kCycle, 0.9, 16, 100), pluckEnv, 0);
  at(kRiser) = MakeInstrument("riser", OneShot("riser", RiserWave(), 0.9, 40, 128, 12), {}, 0);
  return list;
}

// ---------------------------------------------------------------------------------------------
// The score, written on one timeline of orders x 64 rows; each order becomes its own pattern.

struct Score {
  std::vector<Cell> cells = std::vector<Cell>(static_cast<size_t>(kOrderCount) * kRows * kChannels);
  Cell& At(int order, int row, int channel) {
    return cells[(static_cast<size_t>(order) * kRows + static_cast<size_t>(row)) * kChannels +
                 static_cast<size_t>(channel)];
  }
};

constexpr uint8_t kKeyOff = 97;

// XM note number of "A4", "C#5": C-0 is 1. A misspelt name is a mistake in the score, refused
// (at compile time where the name is a constant).
constexpr uint8_t N(std::string_view name) {
  constexpr int semis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  const bool sharp = name.size() == 3 && name[1] == '#';
  if (name.size() != (sharp ? 3u : 2u) || name[0] < 'A' || name[0] > 'G' ||
      name.back() < '0' || name.back() > '7')
    throw std::invalid_argument("tune: bad note name");
  const int semitone = semis[name[0] - 'A'] + (sharp ? 1 : 0);
  return static_cast<uint8_t>((name.back() - '0') * 12 + semitone + 1);
}

constexpr uint8_t Vol(int v) { return static_cast<uint8_t>(0x10 + std::clamp(v, 0, 64)); }

void Hit(Score& s, int order, int row, int channel, uint8_t instrument, uint8_t note, int volume) {
  Cell& c = s.At(order, row, channel);
  c.note = note;
  c.instrument = instrument;
  c.volume = Vol(volume);
}

// A line of one token per row from `row` on: a note name, "." for nothing, "=" for key off.
void Line(Score& s, int order, int row, int channel, uint8_t instrument, int volume,
          int transpose, std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && row < kRows) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    size_t end = pos;
    while (end < text.size() && text[end] != ' ') ++end;
    if (end == pos) break;
    const std::string_view token = text.substr(pos, end - pos);
    if (token == "=") {
      s.At(order, row, channel).note = kKeyOff;
    } else if (token != ".") {
      Hit(s, order, row, channel, instrument, static_cast<uint8_t>(N(token) + transpose), volume);
    }
    ++row;
    pos = end;
  }
}

struct Chord {
  uint8_t root;  // the pad's note: the chord sample sounds root, third and fifth on it
  bool minor;
};

constexpr Chord kAm{N("A3"), true}, kF{N("F3"), false}, kC{N("C4"), false},
    kG{N("G3"), false}, kDm{N("D4"), true}, kE{N("E3"), false}, kEm{N("E4"), true};

using Bars = std::array<Chord, 4>;

void Pads(Score& s, int order, const Bars& bars, int volume) {
  for (int bar = 0; bar < 4; ++bar)
    Hit(s, order, bar * 16, kChPad, bars[static_cast<size_t>(bar)].minor ? kPadMinor : kPadMajor,
        bars[static_cast<size_t>(bar)].root, volume);
}

// Root of a chord two octaves below the pad: E-1 to D-2.
uint8_t BassRoot(const Chord& chord) { return static_cast<uint8_t>(chord.root - 24); }

enum class BassStyle { kOctaves, kPulse, kLong };

// Octave-jumping eighths, the driving sixteenth pulse of the build, or one long note a bar.
void Bassline(Score& s, int order, const Bars& bars, BassStyle style, int volume) {
  for (int bar = 0; bar < 4; ++bar) {
    const uint8_t root = BassRoot(bars[static_cast<size_t>(bar)]);
    for (int r = 0; r < 16; ++r) {
      const int row = bar * 16 + r;
      if (style == BassStyle::kLong) {
        if (r == 0) Hit(s, order, row, kChBass, kBass, root, volume);
      } else if (style == BassStyle::kPulse) {
        Hit(s, order, row, kChBass, kBass, root, r % 4 == 0 ? volume : volume - 14);
      } else if (r % 2 == 0) {
        // Root on the beat, octave on the off-beat; the bar's last eighth walks to the fifth.
        const int step = (r % 4 == 2) ? 12 : 0;
        const int walk = (r == 14 && bar % 2 == 1) ? 7 : step;
        Hit(s, order, row, kChBass, kBass, static_cast<uint8_t>(root + walk),
            r % 4 == 0 ? volume : volume - 8);
      }
    }
  }
}

// Broken chords on the pluck: root, fifth, octave and third climbing and falling, one note
// every `step` rows, an octave above the pad.
void Arpeggio(Score& s, int order, int channel, const Bars& bars, int step, int volume,
              int firstBar = 0) {
  const int shape[8] = {0, 2, 3, 1, 3, 2, 0, 2};  // indices into root, third, fifth, octave
  for (int bar = firstBar; bar < 4; ++bar) {
    const Chord& c = bars[static_cast<size_t>(bar)];
    const int tones[4] = {0, c.minor ? 3 : 4, 7, 12};
    for (int r = 0, k = 0; r < 16; r += step, ++k) {
      const uint8_t note = static_cast<uint8_t>(c.root + 12 + tones[shape[k % 8]]);
      Hit(s, order, bar * 16 + r, channel, kPluck, note, volume - (k % 2) * 6);
    }
  }
}

enum class Drums { kNone, kIntroHats, kHalf, kGroove, kGrooveBusy };

// One bar of drums from `row`: four-on-the-floor kick, snare on two and four, open hats on the
// off-beats and closed sixteenths when busy. `fill` ends the bar with a snare run.
void DrumBar(Score& s, int order, int row, Drums style, bool fill) {
  for (int r = 0; r < 16; ++r) {
    const int at = row + r;
    switch (style) {
      case Drums::kNone:
        break;
      case Drums::kIntroHats:
        if (r % 4 == 2) Hit(s, order, at, kChHat, kHat, N("C4"), 20 + r);
        break;
      case Drums::kHalf:
        if (r == 0 || r == 10) Hit(s, order, at, kChKick, kKick, N("C4"), 60);
        if (r == 8) Hit(s, order, at, kChSnare, kSnare, N("C4"), 52);
        if (r % 2 == 0 && r != 8) Hit(s, order, at, kChHat, kHat, N("C4"), r % 4 == 2 ? 44 : 28);
        break;
      case Drums::kGroove:
      case Drums::kGrooveBusy:
        if (r % 4 == 0) Hit(s, order, at, kChKick, kKick, N("C4"), 64);
        if (r == 4 || r == 12) Hit(s, order, at, kChSnare, kSnare, N("C4"), 64);
        if (r % 4 == 2) Hit(s, order, at, kChHat, kOpenHat, N("C4"), 46);
        if (style == Drums::kGrooveBusy && r % 2 == 1)
          Hit(s, order, at, kChHat, kHat, N("C4"), r % 4 == 1 ? 30 : 40);
        break;
    }
  }
  if (fill && style != Drums::kNone) {
    const int fillVolumes[4] = {34, 42, 50, 60};
    for (int k = 0; k < 4; ++k)
      Hit(s, order, row + 12 + k, kChSnare, kSnare, N("C4"), fillVolumes[k]);
    Hit(s, order, row + 14, kChKick, kKick, N("C4"), 58);
  }
}

void DrumOrder(Score& s, int order, Drums style, bool fillAtEnd) {
  for (int bar = 0; bar < 4; ++bar) DrumBar(s, order, bar * 16, style, fillAtEnd && bar == 3);
}

void Crash(Score& s, int order, int row, int volume) {
  Hit(s, order, row, kChFx, kCrash, N("C4"), volume);
}

// The lead's echo: the same notes three rows (a dotted eighth) later on its own channel, at two
// fifths of the volume, with the instrument's twin whose sample sits on the other side.
void Echo(Score& s, uint8_t from, uint8_t to, int firstOrder, int lastOrder) {
  constexpr int kDelay = 3;
  const int first = firstOrder * kRows, last = (lastOrder + 1) * kRows;
  for (int t = last - 1 - kDelay; t >= first; --t) {
    const Cell& src = s.At(t / kRows, t % kRows, kChLead);
    if (src.note == 0) continue;
    Cell& dst = s.At((t + kDelay) / kRows, (t + kDelay) % kRows, kChEcho);
    if (src.note == kKeyOff) {
      dst.note = kKeyOff;
      continue;
    }
    if (src.instrument != from) continue;
    dst = src;
    dst.instrument = to;
    // Two fifths of the original's level: heard as a reflection, not a second voice.
    dst.volume = Vol((src.volume - 0x10) * 2 / 5);
  }
}

// The melodies, one token per row, four bars each.
constexpr std::string_view kThemeA =
    "A4 . . C5 . . E5 . A5 . . . G5 . E5 . "
    "F5 . . . . . E5 . C5 . . . A4 . . . "
    "G4 . . C5 . . E5 . G5 . . . F5 . E5 . "
    "D5 . . . . . B4 . G4 . . . . . = . ";
constexpr std::string_view kThemeB =
    "E5 . . A5 . . C6 . B5 . A5 . G5 . E5 . "
    "F5 . . . . . A5 . C6 . . . A5 . F5 . "
    "D5 . . F5 . . A5 . G5 . F5 . E5 . D5 . "
    "E5 . . . . . . . G#5 . . . B5 . . = ";
constexpr std::string_view kThemeC1 =
    "C6 . B5 . A5 . . . E5 . . . A5 . B5 . "
    "C6 . . . A5 . . . F5 . . . A5 . C6 . "
    "E6 . . . D6 . C6 . G5 . . . C6 . D6 . "
    "B5 . . . . . . . G5 . . . D6 . B5 . ";
constexpr std::string_view kThemeC2 =
    "C6 . B5 . A5 . . . E5 . . . A5 . C6 . "
    "F6 . . . E6 . C6 . A5 . . . C6 . A5 . "
    "D6 . . . C6 . A5 . F5 . . . A5 . D6 . "
    "B5 . . . . . G#5 . E5 . . . G#5 . B5 . ";
constexpr std::string_view kThemeC3 =
    "A5 . . C6 . . F6 . E6 . . . C6 . A5 . "
    "B5 . . D6 . . G6 . F6 . . . D6 . B5 . "
    "G5 . . B5 . . E6 . D6 . . . B5 . G5 . "
    "A5 . . . . . . . . . . . E5 . A5 . ";
constexpr std::string_view kThemeC4 =
    "F5 . . A5 . . D6 . . . C6 . A5 . F5 . "
    "A5 . . C6 . . F6 . . . E6 . C6 . A5 . "
    "B5 . . D6 . . G6 . . . F6 . D6 . B5 . "
    "G#5 . . . B5 . . . E6 . . . . . = . ";

constexpr Bars kProgA{kAm, kF, kC, kG};
constexpr Bars kProgB{kAm, kF, kDm, kE};
constexpr Bars kProgC{kF, kG, kEm, kAm};
constexpr Bars kProgD{kDm, kF, kG, kE};

// Order 0: the soft opening under the title: pads and a rising pluck arpeggio, hats creeping in.
void Intro(Score& s) {
  Pads(s, 0, kProgA, 40);
  Arpeggio(s, 0, kChLead, kProgA, 2, 36);
  // The arpeggio grows from a whisper as the picture fades in.
  for (int r = 0; r < kRows; ++r) {
    Cell& c = s.At(0, r, kChLead);
    if (c.note != 0) c.volume = Vol(12 + r / 3 - (r % 4 == 2 ? 4 : 0));
  }
  for (int bar = 2; bar < 4; ++bar) DrumBar(s, 0, bar * 16, Drums::kIntroHats, false);
  // A snare swell into the flash.
  for (int r = 56; r < 64; ++r) Hit(s, 0, r, kChSnare, kSnare, N("C4"), 8 + (r - 56) * 5);
}

// Order 1: the flash - crash, kick and the bass entering together - then a half-time groove.
void Entry(Score& s) {
  Crash(s, 1, 0, 64);
  Pads(s, 1, kProgA, 44);
  Arpeggio(s, 1, kChLead, kProgA, 2, 36);
  Bassline(s, 1, kProgA, BassStyle::kOctaves, 56);
  DrumOrder(s, 1, Drums::kHalf, true);
}

// Orders 2 to 5: the full groove under the particle ring. Row 16 of order 2 marks the change of
// scene with a crash.
void Groove(Score& s) {
  Pads(s, 2, kProgB, 40);
  Arpeggio(s, 2, kChLead, kProgB, 2, 38);
  Bassline(s, 2, kProgB, BassStyle::kOctaves, 62);
  DrumOrder(s, 2, Drums::kGroove, true);
  Crash(s, 2, 16, 60);

  Pads(s, 3, kProgA, 40);
  Line(s, 3, 0, kChLead, kLead, 52, 0, kThemeA);
  Arpeggio(s, 3, kChFx, kProgA, 2, 22, 1);
  Crash(s, 3, 0, 50);
  Bassline(s, 3, kProgA, BassStyle::kOctaves, 62);
  DrumOrder(s, 3, Drums::kGroove, false);

  Pads(s, 4, kProgB, 40);
  Line(s, 4, 0, kChLead, kLead, 52, 0, kThemeB);
  Arpeggio(s, 4, kChFx, kProgB, 2, 24);
  Bassline(s, 4, kProgB, BassStyle::kOctaves, 62);
  DrumOrder(s, 4, Drums::kGrooveBusy, true);

  Pads(s, 5, kProgA, 42);
  Line(s, 5, 0, kChLead, kLead, 56, 12, kThemeA);
  Arpeggio(s, 5, kChFx, kProgA, 1, 22);
  Bassline(s, 5, kProgA, BassStyle::kOctaves, 64);
  DrumOrder(s, 5, Drums::kGrooveBusy, false);
  // A snare roll over the last bar, growing into the break.
  for (int r = 48; r < 64; ++r) Hit(s, 5, r, kChSnare, kSnare, N("C4"), 24 + (r - 48) * 2);
}

// Order 6: the break (rows 0-31: drums out, the bass held under the pads, the last echoes
// dying away) and the rising fill (rows 32-63: the riser, a snare roll in eighths then
// sixteenths, and a pulsing bass on the dominant), landing on order 7.
void BreakAndFill(Score& s) {
  const Bars chords{kF, kG, kE, kE};
  Crash(s, 6, 0, 56);
  Pads(s, 6, chords, 44);
  Bassline(s, 6, Bars{kF, kG, kE, kE}, BassStyle::kLong, 50);
  Line(s, 6, 0, kChLead, kLead, 44, 0,
       "A5 . . . . . . . . . . . . . . . G5 . . . . . . . . . . . B5 . . = ");
  Hit(s, 6, 32, kChFx, kRiser, N("C4"), 64);
  for (int r = 32; r < 64; r += (r < 48 ? 2 : 1))
    Hit(s, 6, r, kChSnare, kSnare, N("C4"), 16 + (r - 32) * 3 / 2);
  for (int r = 48; r < 64; r += 4) Hit(s, 6, r, kChKick, kKick, N("C4"), 52 + (r - 48));
  for (int r = 32; r < 64; ++r)
    Hit(s, 6, r, kChBass, kBass, BassRoot(kE), r % 4 == 0 ? 54 : 40);
}

// Orders 7 to 10: the loop under the browser and the closing scene. Order 10 ends on the
// dominant with a fill, which resolves into order 7 when the song restarts there.
void MainLoop(Score& s) {
  const Bars progs[4] = {kProgA, kProgB, kProgC, kProgD};
  const std::string_view themes[4] = {kThemeC1, kThemeC2, kThemeC3, kThemeC4};
  for (int k = 0; k < 4; ++k) {
    const int order = 7 + k;
    Pads(s, order, progs[k], 40);
    Line(s, order, 0, kChLead, kLead, 54, -12, themes[k]);
    Arpeggio(s, order, kChFx, progs[k], k % 2 == 0 ? 2 : 1, 22, k == 0 ? 1 : 0);
    Bassline(s, order, progs[k], BassStyle::kOctaves, 62);
    DrumOrder(s, order, k % 2 == 0 ? Drums::kGroove : Drums::kGrooveBusy, k % 2 == 1);
  }
  Crash(s, 7, 0, 56);
}

// Vibrato on the lead's held notes: from the fourth row of a note held six rows or more, until
// the next event on the channel (the echo keeps its notes plain).
void Vibrato(Score& s) {
  constexpr int kTotal = kOrderCount * kRows;
  for (int t = 0; t < kTotal; ++t) {
    const Cell& start = s.At(t / kRows, t % kRows, kChLead);
    if (start.instrument != kLead || start.note == 0 || start.note == kKeyOff) continue;
    int end = t + 1;
    while (end < kTotal && s.At(end / kRows, end % kRows, kChLead).note == 0) ++end;
    if (end - t < 6) continue;
    for (int u = t + 3; u < end; ++u) {
      Cell& c = s.At(u / kRows, u % kRows, kChLead);
      c.effect = 0x4;   // vibrato
      c.param = 0x53;   // speed 5, depth 3: a gentle shimmer, not a wobble
    }
  }
}

Score Compose() {
  Score s;
  Intro(s);
  Entry(s);
  Groove(s);
  BreakAndFill(s);
  MainLoop(s);
  Echo(s, kPluck, kPluckEcho, 0, 2);
  Echo(s, kLead, kLeadEcho, 3, kOrderCount - 1);
  Vibrato(s);
  return s;
}

}  // namespace

Module MakeShowTune() {
  Module m;
  m.name = "tovranic";
  m.tracker = "zebtune";
  m.channels = kChannels;
  m.restart = kRestart;
  m.speed = kSpeed;
  m.bpm = kBpm;
  m.linearFrequencies = true;
  Score score = Compose();
  for (int order = 0; order < kOrderCount; ++order) {
    Pattern p;
    p.rows = kRows;
    const auto begin = score.cells.begin() + static_cast<std::ptrdiff_t>(order) * kRows * kChannels;
    p.cells.assign(begin, begin + kRows * kChannels);
    m.patterns.push_back(std::move(p));
    m.orders.push_back(static_cast<uint8_t>(order));
  }
  m.instruments = MakeInstruments();
  return m;
}

}  // namespace xm
