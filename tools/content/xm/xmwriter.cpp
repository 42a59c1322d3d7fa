// FastTracker 2 extended module writer: version 0104h layout, packed patterns, instruments with
// one delta-encoded 16-bit sample each. Every value taken from the Module is range-checked first,
// so a bad module is refused with a message instead of producing a file players misread.
#include "xm/xmwriter.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace xm {
namespace {

constexpr int kMaxEnvelopePoints = 12;
// Counted from the header-size field (offset 60) to the end of the 256-byte order table.
constexpr uint32_t kHeaderSize = 4 + 2 * 8 + 256;
// Size, name, type, sample count.
constexpr uint32_t kEmptyInstrumentSize = 4 + 22 + 1 + 2;
// With a sample: sample header size, keymap, two envelopes of 12 (x, y) words, 14 bytes of
// counts, points, types and vibrato, the fadeout word and 22 reserved bytes.
constexpr uint32_t kInstrumentHeaderSize =
    kEmptyInstrumentSize + 4 + 96 + 2 * kMaxEnvelopePoints * 4 + 14 + 2 + 22;
// Lengths and loop (3 x 4), volume, finetune, type, panning, relative note, reserved, name.
constexpr uint32_t kSampleHeaderSize = 3 * 4 + 6 + 22;
static_assert(kHeaderSize == 276 && kEmptyInstrumentSize == 29);
static_assert(kInstrumentHeaderSize == 263 && kSampleHeaderSize == 40);

void Fail(const std::string& what) { throw std::invalid_argument("xm: " + what); }

void Put8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v & 0xFF)); }
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  Put8(out, v);
  Put8(out, v >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}
// A fixed-width text field: cut at `width`, padded with `pad`.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width, uint8_t pad) {
  for (size_t i = 0; i < width; ++i)
    out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : pad);
}
void PutZeros(std::vector<uint8_t>& out, size_t count) { out.insert(out.end(), count, 0); }

void CheckModule(const Module& m) {
  if (m.channels < 1 || m.channels > 32) Fail("channel count must be 1..32");
  if (m.speed < 1 || m.speed > 31) Fail("speed must be 1..31 ticks a row");
  if (m.bpm < 32 || m.bpm > 255) Fail("BPM must be 32..255");
  if (m.orders.empty() || m.orders.size() > 256) Fail("order list must hold 1..256 entries");
  if (m.restart < 0 || static_cast<size_t>(m.restart) >= m.orders.size())
    Fail("restart position must name an entry of the order list");
  if (m.patterns.empty() || m.patterns.size() > 256) Fail("pattern count must be 1..256");
  if (m.instruments.size() > 128) Fail("at most 128 instruments");
  for (uint8_t order : m.orders)
    if (order >= m.patterns.size()) Fail("order list names a missing pattern");
}

void CheckCell(const Cell& c, size_t instrumentCount) {
  if (c.note > 97) Fail("note must be 0..97");
  if (c.instrument > instrumentCount) Fail("cell names a missing instrument");
  if (c.effect > 35) Fail("effect must be 0..35");
}

void CheckEnvelope(const Envelope& e) {
  const int count = static_cast<int>(e.points.size());
  if (count > kMaxEnvelopePoints) Fail("an envelope holds at most 12 points");
  for (int i = 0; i < count; ++i) {
    if (e.points[static_cast<size_t>(i)].second > 64) Fail("envelope values run 0..64");
    if (i > 0 && e.points[static_cast<size_t>(i)].first <= e.points[static_cast<size_t>(i) - 1].first)
      Fail("envelope ticks must rise");
  }
  if (e.sustain >= count || e.sustain < -1) Fail("envelope sustain point out of range");
  if ((e.loopStart >= 0) != (e.loopEnd >= 0)) Fail("envelope loop needs both ends");
  if (e.loopStart >= count || e.loopEnd >= count || e.loopStart > e.loopEnd || e.loopStart < -1)
    Fail("envelope loop points out of range");
}

void CheckSample(const Sample& s) {
  if (s.data.size() > 0x3FFFFFFF) Fail("sample too long");
  if (s.loopType > 2) Fail("loop type must be 0 (none), 1 (forward) or 2 (ping-pong)");
  if (s.volume > 64) Fail("sample volume runs 0..64");
  if (s.loopType != 0) {
    if (s.loopLength == 0) Fail("a looped sample needs a loop length");
    if (s.loopStart > s.data.size() || s.loopLength > s.data.size() - s.loopStart)
      Fail("sample loop runs past the sample's end");
  }
}

void WriteHeader(std::vector<uint8_t>& out, const Module& m) {
  PutText(out, "Extended Module: ", 17, 0);
  PutText(out, m.name, 20, ' ');
  Put8(out, 0x1A);
  PutText(out, m.tracker, 20, ' ');
  Put16(out, m.version);
  Put32(out, kHeaderSize);
  Put16(out, static_cast<uint32_t>(m.orders.size()));
  Put16(out, static_cast<uint32_t>(m.restart));
  Put16(out, static_cast<uint32_t>(m.channels));
  Put16(out, static_cast<uint32_t>(m.patterns.size()));
  Put16(out, static_cast<uint32_t>(m.instruments.size()));
  Put16(out, m.linearFrequencies ? 1u : 0u);
  Put16(out, static_cast<uint32_t>(m.speed));
  Put16(out, static_cast<uint32_t>(m.bpm));
  for (size_t i = 0; i < 256; ++i) Put8(out, i < m.orders.size() ? m.orders[i] : 0u);
}

// One cell, packed: a flag byte (top bit set, bits 0..4 = note, instrument, volume, effect,
// parameter present) and the present fields. A cell with all five fields is stored raw, as
// FastTracker 2 does, because the flag would cost a byte; a note never has its top bit set, so
// the reader can tell the two apart.
void PackCell(std::vector<uint8_t>& out, const Cell& c) {
  const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
  uint8_t flags = 0;
  for (int i = 0; i < 5; ++i)
    if (fields[i] != 0) flags = static_cast<uint8_t>(flags | (1u << i));
  if (flags != 0x1F) out.push_back(static_cast<uint8_t>(0x80 | flags));
  for (int i = 0; i < 5; ++i)
    if (fields[i] != 0) out.push_back(fields[i]);
}

void WritePattern(std::vector<uint8_t>& out, const Pattern& p, const Module& m) {
  if (p.rows < 1 || p.rows > 256) Fail("pattern rows must be 1..256");
  const size_t cellCount = static_cast<size_t>(p.rows) * static_cast<size_t>(m.channels);
  if (p.cells.size() != cellCount) Fail("pattern must hold rows x channels cells");
  std::vector<uint8_t> packed;
  packed.reserve(cellCount * 2);
  for (const Cell& c : p.cells) {
    CheckCell(c, m.instruments.size());
    PackCell(packed, c);
  }
  if (packed.size() > 0xFFFF) Fail("packed pattern larger than 65535 bytes");
  Put32(out, 9);  // pattern header length
  Put8(out, 0);   // packing type
  Put16(out, static_cast<uint32_t>(p.rows));
  Put16(out, static_cast<uint32_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
}

void WriteEnvelopePoints(std::vector<uint8_t>& out, const Envelope& e) {
  for (int i = 0; i < kMaxEnvelopePoints; ++i) {
    const bool present = static_cast<size_t>(i) < e.points.size();
    Put16(out, present ? e.points[static_cast<size_t>(i)].first : 0u);
    Put16(out, present ? e.points[static_cast<size_t>(i)].second : 0u);
  }
}

uint8_t PointIndex(int index) { return index < 0 ? 0 : static_cast<uint8_t>(index); }

uint8_t EnvelopeType(const Envelope& e) {
  if (e.points.empty()) return 0;
  uint8_t type = 1;
  if (e.sustain >= 0) type |= 2;
  if (e.loopStart >= 0) type |= 4;
  return type;
}

void WriteSampleHeader(std::vector<uint8_t>& out, const Sample& s) {
  const bool looped = s.loopType != 0;
  Put32(out, static_cast<uint32_t>(s.data.size() * 2));  // lengths are in bytes: 16-bit data
  Put32(out, looped ? s.loopStart * 2 : 0u);
  Put32(out, looped ? s.loopLength * 2 : 0u);
  Put8(out, s.volume);
  Put8(out, static_cast<uint8_t>(s.finetune));
  Put8(out, 0x10u | s.loopType);  // bit 4: 16-bit data
  Put8(out, s.panning);
  Put8(out, static_cast<uint8_t>(s.relativeNote));
  Put8(out, 0);  // delta-encoded (not ADPCM)
  PutText(out, s.name, 22, 0);
}

// Each value is stored as its difference from the one before (the first from 0); unsigned
// arithmetic gives the wrap-around the readers undo.
void WriteSampleData(std::vector<uint8_t>& out, const Sample& s) {
  uint16_t previous = 0;
  for (int16_t value : s.data) {
    const uint16_t current = static_cast<uint16_t>(value);
    Put16(out, static_cast<uint16_t>(current - previous));
    previous = current;
  }
}

void WriteInstrument(std::vector<uint8_t>& out, const Instrument& ins) {
  const bool hasSample = !ins.sample.data.empty();
  Put32(out, hasSample ? kInstrumentHeaderSize : kEmptyInstrumentSize);
  PutText(out, ins.name, 22, 0);
  Put8(out, 0);  // type
  Put16(out, hasSample ? 1u : 0u);
  if (!hasSample) return;
  CheckEnvelope(ins.volumeEnvelope);
  CheckSample(ins.sample);
  const Envelope& v = ins.volumeEnvelope;
  Put32(out, kSampleHeaderSize);
  PutZeros(out, 96);  // every note plays sample 0
  WriteEnvelopePoints(out, v);
  WriteEnvelopePoints(out, Envelope{});  // no panning envelope
  Put8(out, static_cast<uint32_t>(v.points.size()));
  Put8(out, 0);
  Put8(out, PointIndex(v.sustain));
  Put8(out, PointIndex(v.loopStart));
  Put8(out, PointIndex(v.loopEnd));
  PutZeros(out, 3);  // panning sustain and loop points
  Put8(out, EnvelopeType(v));
  Put8(out, 0);       // panning envelope type
  PutZeros(out, 4);   // vibrato type, sweep, depth, rate
  Put16(out, ins.fadeout);
  PutZeros(out, 22);  // reserved
  WriteSampleHeader(out, ins.sample);
  WriteSampleData(out, ins.sample);
}

}  // namespace

std::vector<uint8_t> WriteXm(const Module& module) {
  CheckModule(module);
  std::vector<uint8_t> out;
  WriteHeader(out, module);
  for (const Pattern& p : module.patterns) WritePattern(out, p, module);
  for (const Instrument& ins : module.instruments) WriteInstrument(out, ins);
  return out;
}

bool WriteXmFile(const Module& module, const std::string& path) {
  const std::vector<uint8_t> bytes = WriteXm(module);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  const int saved = errno;
  const bool closed = std::fclose(file) == 0;
  if (written != bytes.size()) {
    errno = saved;
    return false;
  }
  return closed;
}

}  // namespace xm
