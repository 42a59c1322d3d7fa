// The XM writer: byte layout read back field by field, the pattern packing and sample delta
// coding against hand-worked bytes, refusal of modules no player could read, and libopenmpt
// loading, decoding and timing what was written.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/programs.h"
#include "xm/xmwriter.h"

namespace {

// Low byte first: the bytes 04 01 read as 0x0104. at() throws when the output is shorter than
// expected, so a truncated file fails the test instead of being read past its end.
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b.at(at) | (b.at(at + 1) << 8));
}
// The halves are already unsigned, so shifting a high half of 0x8000 or more does not overflow a
// signed int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return Le16(b, at) | (Le16(b, at + 2) << 16);
}
// Unlike the number readers this does not check the range: at + n must lie within b. Zero bytes
// and padding stay in the result.
std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// A sine of `period` points, looped over whole periods.
xm::Sample SineSample(int periods, int period, int16_t amplitude) {
  xm::Sample s;
  s.name = "sine";
  // Whole periods make the step from the last point back to the first an ordinary step of the
  // wave, so the loop closes without a jump.
  for (int i = 0; i < periods * period; ++i)
    s.data.push_back(static_cast<int16_t>(
        std::lround(amplitude * std::sin(2.0 * 3.14159265358979 * i / period))));
  s.loopStart = 0;
  // Counted in points, while the file stores bytes. The loop covers the full data, so moving
  // loopStart by even one point pushes it past the end.
  s.loopLength = static_cast<uint32_t>(s.data.size());
  s.loopType = 1;
  return s;
}

// Two instruments, patterns of 32 and 48 rows over 4 channels, order list 0 1 0 1.
xm::Module SmallModule() {
  xm::Module m;
  m.name = "fixture";
  m.channels = 4;
  m.speed = 5;
  m.bpm = 150;
  m.restart = 1;
  m.orders = {0, 1, 0, 1};
  for (int rows : {32, 48}) {
    xm::Pattern p;
    p.rows = rows;
    // Cells lie row by row, at row * channels + channel; the writer refuses a pattern with fewer
    // than rows x channels of them.
    p.cells.resize(static_cast<size_t>(rows) * 4);
    // Notes fall on every fourth row, in channels 0 and 2. Channels 1 and 3 and the rows between
    // stay empty, and later tests put their own cells there or expect nothing.
    for (int r = 0; r < rows; r += 4) {
      // The fields are note, instrument, volume column, effect and parameter. The volume column
      // holds the volume plus 0x10, so 0x50 is 64 and 0x30 is 32.
      p.cells[static_cast<size_t>(r) * 4] = {49, 1, 0x50, 0, 0};        // C-4, full volume
      p.cells[static_cast<size_t>(r) * 4 + 2] = {56, 2, 0x30, 0, 0};    // G-4
    }
    m.patterns.push_back(p);
  }
  for (int k = 0; k < 2; ++k) {
    xm::Instrument ins;
    ins.name = k == 0 ? "one" : "two";
    ins.sample = SineSample(16, 64, 20000);
    // Pairs of tick and value: ticks must rise and values may not pass 64. The sustain below is an
    // index into these points, so 2 is the last one allowed.
    ins.volumeEnvelope.points = {{0, 64}, {20, 32}, {60, 48}};
    ins.volumeEnvelope.sustain = 2;
    ins.fadeout = 512;
    m.instruments.push_back(ins);
  }
  return m;
}

// Offset of the first instrument: the 336-byte header, then each pattern's 9-byte header
// and its packed data.
size_t FirstInstrumentOffset(const std::vector<uint8_t>& b, int patterns) {
  // The size stored at offset 60 counts from that offset itself: 60 + 276 = 336.
  size_t at = 60 + Le32(b, 60);
  // Both sizes are read at the old position before it moves: the pattern's header length, then the
  // length of its packed data at offset 7.
  for (int p = 0; p < patterns; ++p) at += Le32(b, at) + Le16(b, at + 7);
  return at;
}

TEST(XmWriterLayout, HeaderFieldsSitAtTheirOffsets) {
  xm::Module m = SmallModule();
  m.name = "a name longer than twenty characters";
  const std::vector<uint8_t> b = xm::WriteXm(m);
  // The plain b[...] reads below are unchecked and rely on the whole header being there.
  ASSERT_GE(b.size(), 336u);
  EXPECT_EQ(Text(b, 0, 17), "Extended Module: ");
  EXPECT_EQ(Text(b, 17, 20), "a name longer than t");  // cut to its field
  EXPECT_EQ(b[37], 0x1A);
  EXPECT_EQ(Text(b, 38, 20), "zebtune             ");  // padded with spaces
  EXPECT_EQ(Le16(b, 58), 0x0104u);
  // Four bytes for this size, eight 16-bit fields and the 256-byte order table: 4 + 16 + 256.
  EXPECT_EQ(Le32(b, 60), 276u);
  EXPECT_EQ(Le16(b, 64), 4u);   // song length
  EXPECT_EQ(Le16(b, 66), 1u);   // restart
  EXPECT_EQ(Le16(b, 68), 4u);   // channels
  EXPECT_EQ(Le16(b, 70), 2u);   // patterns
  EXPECT_EQ(Le16(b, 72), 2u);   // instruments
  EXPECT_EQ(Le16(b, 74), 1u);   // linear frequencies
  EXPECT_EQ(Le16(b, 76), 5u);   // speed
  EXPECT_EQ(Le16(b, 78), 150u); // BPM
  const uint8_t expectedOrders[6] = {0, 1, 0, 1, 0, 0};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(b[80 + i], expectedOrders[i]) << i;
  // The table has a fixed size; entries past the song length are zero, and the length at offset 64
  // tells them from real uses of pattern 0.
  for (size_t i = 6; i < 256; ++i) ASSERT_EQ(b[80 + i], 0) << i;
  m.linearFrequencies = false;
  EXPECT_EQ(Le16(xm::WriteXm(m), 74), 0u);
}

TEST(XmWriterLayout, PatternHeadersAndInstrumentHeader) {
  const xm::Module m = SmallModule();
  const std::vector<uint8_t> b = xm::WriteXm(m);
  size_t at = 336;
  for (int rows : {32, 48}) {
    EXPECT_EQ(Le32(b, at), 9u);
    EXPECT_EQ(b[at + 4], 0);  // packing type
    EXPECT_EQ(Le16(b, at + 5), static_cast<uint32_t>(rows));
    // The walk uses the fixed 9, while FirstInstrumentOffset uses the stored header length; the
    // assertion after the loop makes sure both arrive at the same place.
    at += 9 + Le16(b, at + 7);
  }
  ASSERT_EQ(at, FirstInstrumentOffset(b, 2));
  EXPECT_EQ(Le32(b, at), 263u);
  // The explicit length keeps the zero byte in the expected string. Instrument names are padded
  // with zeros, unlike the space-padded text at offset 38.
  EXPECT_EQ(Text(b, at + 4, 4), std::string("one\0", 4));
  EXPECT_EQ(b[at + 26], 0);              // type
  EXPECT_EQ(Le16(b, at + 27), 1u);       // one sample
  EXPECT_EQ(Le32(b, at + 29), 40u);      // sample header size
  // One entry for each of 96 notes, all pointing at sample 0, the instrument's single sample.
  for (size_t k = 0; k < 96; ++k) ASSERT_EQ(b[at + 33 + k], 0) << k;  // keymap
  const uint32_t points[3][2] = {{0, 64}, {20, 32}, {60, 48}};
  for (size_t p = 0; p < 3; ++p) {
    // Tick and value take two bytes each, so points lie four bytes apart: the second has its tick
    // at 133 and its value at 135.
    EXPECT_EQ(Le16(b, at + 129 + 4 * p), points[p][0]);
    EXPECT_EQ(Le16(b, at + 131 + 4 * p), points[p][1]);
  }
  EXPECT_EQ(b[at + 225], 3);      // volume points
  EXPECT_EQ(b[at + 227], 2);      // sustain point
  EXPECT_EQ(b[at + 233], 1 | 2);  // on, sustain, no loop
  EXPECT_EQ(b[at + 234], 0);      // panning envelope off
  EXPECT_EQ(Le16(b, at + 239), 512u);
  const size_t sh = at + 263;  // sample header
  // 1024 points of two bytes give 2048.
  EXPECT_EQ(Le32(b, sh), 16u * 64u * 2u);      // length in bytes
  EXPECT_EQ(Le32(b, sh + 4), 0u);
  EXPECT_EQ(Le32(b, sh + 8), 16u * 64u * 2u);  // loop length in bytes
  EXPECT_EQ(b[sh + 12], 64);                   // volume
  // The low bits carry the loop type and 0x10 marks 16-bit data.
  EXPECT_EQ(b[sh + 14], 0x10 | 1);             // 16-bit, forward loop
  EXPECT_EQ(b[sh + 15], 128);                  // panning
  EXPECT_EQ(Text(b, sh + 18, 4), std::string("sine"));
  // Two instruments of one sample each end the file.
  const size_t instrumentBytes = 263 + 40 + 16 * 64 * 2;
  // Each instrument takes 263 + 40 + 2048 = 2351 bytes; the exact size also rules out stray bytes
  // after the last sample.
  EXPECT_EQ(b.size(), at + 2 * instrumentBytes);
}

TEST(XmWriterLayout, EnvelopeLoopAndEmptyInstrument) {
  xm::Module m = SmallModule();
  m.instruments[0].volumeEnvelope.loopStart = 0;
  m.instruments[0].volumeEnvelope.loopEnd = 1;
  m.instruments[1].sample.data.clear();  // no sample: the short header
  // The loop is switched off as well, because its 1024 points no longer fit the emptied data.
  m.instruments[1].sample.loopType = 0;
  const std::vector<uint8_t> b = xm::WriteXm(m);
  const size_t at = FirstInstrumentOffset(b, 2);
  EXPECT_EQ(b[at + 228], 0);
  EXPECT_EQ(b[at + 229], 1);
  // The loop adds bit 4 to the on and sustain bits; it needs both ends set, as one alone is
  // refused.
  EXPECT_EQ(b[at + 233], 1 | 2 | 4);
  const size_t second = at + 263 + 40 + 16 * 64 * 2;
  // The short header stops right after the sample count at offset 27, so neither a sample header
  // nor data follows.
  EXPECT_EQ(Le32(b, second), 29u);
  EXPECT_EQ(Le16(b, second + 27), 0u);
  EXPECT_EQ(b.size(), second + 29);
}

struct PackCase {
  const char* what;
  xm::Cell cell;
  std::vector<uint8_t> bytes;
};

// A packed cell starts with 0x80 plus one bit per field present: 1 note, 2 instrument, 4 volume, 8
// effect, 16 parameter. Note, instrument, effect and parameter give 0x80 + 1 + 2 + 8 + 16 = 0x9B.
// A full cell drops the flag byte and takes five bytes instead of six; its note is at most 97, so
// its first byte cannot be taken for flags.
TEST(XmWriterPacking, EachCellPacksToItsHandWorkedBytes) {
  const PackCase cases[] = {
      {"empty", {0, 0, 0, 0, 0}, {0x80}},
      {"note only", {49, 0, 0, 0, 0}, {0x81, 49}},
      {"key off", {97, 0, 0, 0, 0}, {0x81, 97}},
      {"instrument and volume", {0, 2, 0x40, 0, 0}, {0x86, 2, 0x40}},
      {"arpeggio: effect 0 with a parameter", {0, 0, 0, 0, 0x37}, {0x90, 0x37}},
      {"effect without parameter", {0, 0, 0, 0x0A, 0}, {0x88, 0x0A}},
      {"four fields", {61, 2, 0, 0x0C, 0x20}, {0x9B, 61, 2, 0x0C, 0x20}},
      {"all five fields are stored raw", {61, 2, 0x30, 0x0C, 0x20}, {61, 2, 0x30, 0x0C, 0x20}},
  };
  for (const PackCase& c : cases) {
    // One row of one channel leaves just this cell in the packed data. Orders and restart shrink
    // with the pattern list, or the writer would refuse them; both instruments stay, since some
    // cells name instrument 2.
    xm::Module m = SmallModule();
    m.channels = 1;
    m.orders = {0};
    m.restart = 0;
    m.patterns.assign(1, xm::Pattern{1, {c.cell}});
    const std::vector<uint8_t> b = xm::WriteXm(m);
    // This must stop the test on a mismatch, because the range below takes that many bytes from
    // 345, which is 336 plus the 9-byte pattern header.
    ASSERT_EQ(Le16(b, 336 + 7), c.bytes.size()) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 345, b.begin() + 345 +
                                   static_cast<std::ptrdiff_t>(c.bytes.size())),
              c.bytes)
        << c.what;
  }
}

TEST(XmWriterSamples, DataIsDeltaCodedWithWrapAround) {
  xm::Module m = SmallModule();
  xm::Sample& s = m.instruments[0].sample;
  // The steps between the extremes do not fit 16 bits and must wrap: from 32767 to -32768 is
  // -65535, stored as 1. A reader adding modulo 2^16 gets the value back.
  s.data = {0, 100, -100, 32767, -32768, -32768, 5};
  // loopLength keeps its old 1024, far beyond these seven points; with the loop off it is neither
  // refused nor written.
  s.loopType = 0;
  const std::vector<uint8_t> b = xm::WriteXm(m);
  const size_t data = FirstInstrumentOffset(b, 2) + 263 + 40;
  // Differences from the previous value, modulo 2^16: 0, 100, -200, 32867, -65535, 0, 32773.
  const uint32_t expected[7] = {0x0000, 0x0064, 0xFF38, 0x8063, 0x0001, 0x0000, 0x8005};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(Le16(b, data + 2 * i), expected[i]) << i;
  // Unlooped: loop fields written as zero, type only the 16-bit bit.
  const size_t sh = FirstInstrumentOffset(b, 2) + 263;
  EXPECT_EQ(Le32(b, sh + 8), 0u);
  EXPECT_EQ(b[sh + 14], 0x10);
}

struct BadCase {
  const char* what;
  // Changes one thing in a valid module; the lambdas capture nothing, so they convert to a plain
  // function pointer.
  void (*spoil)(xm::Module&);
};

TEST(XmWriterChecks, RefusesModulesPlayersCouldNotRead) {
  // Many cases sit just past a limit: order entry 2 with two patterns, restart 4 with four orders,
  // sustain 3 with three points, and a loop start of 1 that makes the loop end at 1025 of 1024
  // points.
  const BadCase cases[] = {
      {"no channels", [](xm::Module& m) { m.channels = 0; }},
      {"33 channels", [](xm::Module& m) { m.channels = 33; }},
      {"speed 0", [](xm::Module& m) { m.speed = 0; }},
      {"BPM 31", [](xm::Module& m) { m.bpm = 31; }},
      {"BPM 256", [](xm::Module& m) { m.bpm = 256; }},
      {"empty order list", [](xm::Module& m) { m.orders.clear(); }},
      {"order names a missing pattern", [](xm::Module& m) { m.orders[2] = 2; }},
      {"restart past the end", [](xm::Module& m) { m.restart = 4; }},
      {"negative restart", [](xm::Module& m) { m.restart = -1; }},
      {"cells fewer than rows x channels", [](xm::Module& m) { m.patterns[0].cells.pop_back(); }},
      {"pattern of 0 rows", [](xm::Module& m) { m.patterns[1] = {0, {}}; }},
      {"note 98", [](xm::Module& m) { m.patterns[0].cells[1].note = 98; }},
      {"missing instrument", [](xm::Module& m) { m.patterns[0].cells[1].instrument = 3; }},
      {"loop past the end",
       [](xm::Module& m) { m.instruments[0].sample.loopStart = 1; }},
      {"looped with no length", [](xm::Module& m) { m.instruments[0].sample.loopLength = 0; }},
      {"loop type 3", [](xm::Module& m) { m.instruments[0].sample.loopType = 3; }},
      {"sample volume 65", [](xm::Module& m) { m.instruments[0].sample.volume = 65; }},
      {"13 envelope points",
       [](xm::Module& m) {
         auto& p = m.instruments[0].volumeEnvelope.points;
         p.clear();
         // Ticks rise from 0 to 48 and the value is in range, so the number of points is the sole
         // fault.
         for (uint16_t i = 0; i < 13; ++i) p.push_back({static_cast<uint16_t>(i * 4), 32});
       }},
      {"envelope ticks not rising",
       [](xm::Module& m) { m.instruments[0].volumeEnvelope.points[1].first = 0; }},
      {"envelope value 65",
       [](xm::Module& m) { m.instruments[0].volumeEnvelope.points[1].second = 65; }},
      {"sustain past the points", [](xm::Module& m) { m.instruments[0].volumeEnvelope.sustain = 3; }},
      {"loop with one end", [](xm::Module& m) { m.instruments[0].volumeEnvelope.loopStart = 0; }},
  };
  // The unspoilt module must pass, or the exceptions below would prove nothing about the single
  // change.
  ASSERT_NO_THROW(xm::WriteXm(SmallModule()));
  for (const BadCase& c : cases) {
    xm::Module m = SmallModule();
    c.spoil(m);
    EXPECT_THROW(xm::WriteXm(m), std::invalid_argument) << c.what;
  }
}

TEST(XmWriterFile, WritesTheBytesAndReportsFailure) {
  const xm::Module m = SmallModule();
  const std::string path = std::string(ZEB_BINARY_DIR) + "/xm_writer_test.xm";
  ASSERT_TRUE(xm::WriteXmFile(m, path));
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, xm::WriteXm(m));
  std::remove(path.c_str());
  // The module is valid, so false here comes from the missing folder: a file that cannot be
  // written is reported by the return value, not by an exception.
  EXPECT_FALSE(xm::WriteXmFile(m, std::string(ZEB_BINARY_DIR) + "/no such dir/x.xm"));
}

// --- libopenmpt reading what was written ---------------------------------------------------

using OpenMpt = testsupport::OpenMptModule;

// Callers compare the result with nullptr before handing the pointer to the library.
OpenMpt Load(const std::vector<uint8_t>& bytes) { return testsupport::LoadOpenMpt(bytes.data(), bytes.size()); }

TEST(XmWriterOpenMpt, LoadsWithTheWrittenStructure) {
  const OpenMpt mod = Load(xm::WriteXm(SmallModule()));
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(openmpt_module_get_num_orders(mod.get()), 4);
  EXPECT_EQ(openmpt_module_get_num_patterns(mod.get()), 2);
  EXPECT_EQ(openmpt_module_get_pattern_num_rows(mod.get(), 0), 32);
  EXPECT_EQ(openmpt_module_get_pattern_num_rows(mod.get(), 1), 48);
  EXPECT_EQ(openmpt_module_get_num_channels(mod.get()), 4);
  EXPECT_EQ(openmpt_module_get_num_instruments(mod.get()), 2);
  EXPECT_EQ(openmpt_module_get_num_samples(mod.get()), 2);
  // The library allocates these strings and the caller must free them. The comparisons use EXPECT,
  // so a mismatch still reaches the free call.
  const char* type = openmpt_module_get_metadata(mod.get(), "type");
  EXPECT_STREQ(type, "xm");
  openmpt_free_string(type);
  const char* title = openmpt_module_get_metadata(mod.get(), "title");
  EXPECT_STREQ(title, "fixture");
  openmpt_free_string(title);
}

// The packed cells decode to the same notes, instruments and volumes.
TEST(XmWriterOpenMpt, CellsDecodeAsWritten) {
  xm::Module m = SmallModule();
  xm::Pattern& p = m.patterns[1];
  p.cells[5 * 4 + 1] = {97, 0, 0, 0, 0};           // key off
  // The volume column is 0x21, which must read back as 17.
  p.cells[6 * 4 + 3] = {60, 2, 0x10 + 17, 0, 0};   // B-4, volume 17
  const OpenMpt mod = Load(xm::WriteXm(m));
  ASSERT_NE(mod, nullptr);
  // This and the two lambdas below read pattern 1, the one changed above, and differ only in the
  // field they ask for.
  auto note = [&](int row, int ch) {
    return openmpt_module_get_pattern_row_channel_command(mod.get(), 1, row, ch,
                                                          OPENMPT_MODULE_COMMAND_NOTE);
  };
  auto instrument = [&](int row, int ch) {
    return openmpt_module_get_pattern_row_channel_command(mod.get(), 1, row, ch,
                                                          OPENMPT_MODULE_COMMAND_INSTRUMENT);
  };
  auto volume = [&](int row, int ch) {
    return openmpt_module_get_pattern_row_channel_command(mod.get(), 1, row, ch,
                                                          OPENMPT_MODULE_COMMAND_VOLUME);
  };
  // The notes keep their distances (the player numbers octaves its own way).
  EXPECT_NE(note(0, 0), 0);
  EXPECT_EQ(note(0, 2) - note(0, 0), 56 - 49);
  EXPECT_EQ(note(6, 3) - note(0, 0), 60 - 49);
  EXPECT_EQ(note(1, 0), 0);
  EXPECT_EQ(instrument(0, 0), 1);
  EXPECT_EQ(instrument(0, 2), 2);
  EXPECT_EQ(instrument(1, 1), 0);
  EXPECT_EQ(volume(0, 0), 64);
  EXPECT_EQ(volume(0, 2), 32);
  EXPECT_EQ(volume(6, 3), 17);
  // The key off is checked through the library's text form, so the test does not depend on the
  // number the library uses for it.
  const char* off = openmpt_module_format_pattern_row_channel_command(
      mod.get(), 1, 5, 1, OPENMPT_MODULE_COMMAND_NOTE);
  EXPECT_STREQ(off, "===");
  openmpt_free_string(off);
}

// Rendering also moves the player on by the given time, and some tests call this for that alone.
// The song may end early, so the mean covers the frames actually delivered, two values each, and
// is 0 when there are none.
double Rms(openmpt_module* mod, double seconds) {
  const int rate = 48000;
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<float> left(frames), right(frames);
  const size_t got = openmpt_module_read_float_stereo(mod, rate, frames, left.data(), right.data());
  double sum = 0.0;
  for (size_t i = 0; i < got; ++i) sum += left[i] * left[i] + right[i] * right[i];
  return got == 0 ? 0.0 : std::sqrt(sum / (2.0 * static_cast<double>(got)));
}

TEST(XmWriterOpenMpt, RendersSoundAndSilenceWhereWritten) {
  const OpenMpt sounding = Load(xm::WriteXm(SmallModule()));
  ASSERT_NE(sounding, nullptr);
  EXPECT_GT(Rms(sounding.get(), 1.0), 0.02);
  xm::Module quiet = SmallModule();
  // Patterns, timing and instruments stay as they are; with the cells emptied, nothing starts a
  // sample.
  for (xm::Pattern& p : quiet.patterns)
    for (xm::Cell& c : p.cells) c = xm::Cell{};
  const OpenMpt silent = Load(xm::WriteXm(quiet));
  ASSERT_NE(silent, nullptr);
  EXPECT_LT(Rms(silent.get(), 1.0), 1e-6);
}

struct TimingCase {
  int speed, bpm;
  double seconds;
};

// After rendering N seconds the player stands at the row that speed and BPM predict:
// row duration = speed x 2.5 / BPM, the order list 0 1 0 1 of 32- and 48-row patterns.
TEST(XmWriterOpenMpt, PositionAfterRenderingFollowsSpeedAndBpm) {
  // For 5/150 a row lasts 0.0833 s, so 1.05 s is 12.6 rows: order 0, row 12. For 8/202 it is 91.91
  // rows: 91 less 32 and 48 leaves row 11 of order 2.
  const TimingCase cases[] = {{5, 150, 1.05}, {6, 125, 3.3}, {3, 200, 2.0}, {8, 202, 9.1}};
  for (const TimingCase& c : cases) {
    xm::Module m = SmallModule();
    m.speed = c.speed;
    m.bpm = c.bpm;
    const OpenMpt mod = Load(xm::WriteXm(m));
    ASSERT_NE(mod, nullptr);
    const double rowSeconds = c.speed * 2.5 / c.bpm;
    const double rows = c.seconds / rowSeconds;
    // The cases are chosen away from row boundaries, so rounding of tick lengths cannot
    // move the answer.
    ASSERT_GT(rows - std::floor(rows), 0.05);
    ASSERT_LT(rows - std::floor(rows), 0.95);
    int row = static_cast<int>(std::floor(rows));
    int order = 0;
    // The longest case reaches row 91 of 160, so the loop below ends before order runs off this
    // table.
    const int lengths[4] = {32, 48, 32, 48};
    while (row >= lengths[order]) row -= lengths[order++];
    Rms(mod.get(), c.seconds);
    EXPECT_EQ(openmpt_module_get_current_order(mod.get()), order) << c.speed << "/" << c.bpm;
    EXPECT_EQ(openmpt_module_get_current_row(mod.get()), row) << c.speed << "/" << c.bpm;
  }
}

// Past the last order play goes on at the restart position.
TEST(XmWriterOpenMpt, RepeatsFromTheRestartPosition) {
  const OpenMpt mod = Load(xm::WriteXm(SmallModule()));  // restart at order 1
  ASSERT_NE(mod, nullptr);
  // -1 repeats without end; otherwise play would stop after the last order.
  openmpt_module_set_repeat_count(mod.get(), -1);
  openmpt_module_set_position_order_row(mod.get(), 3, 47);
  // One and a half rows of 0.0833 s are 6000 frames: the last row of order 3 and half of the row
  // after it, far from either boundary.
  Rms(mod.get(), 1.5 * 5 * 2.5 / 150);  // into the row after the last
  // Restart 1 differs from the start of the song, so going back to order 0 would be noticed.
  EXPECT_EQ(openmpt_module_get_current_order(mod.get()), 1);
  EXPECT_EQ(openmpt_module_get_current_row(mod.get()), 0);
}

}  // namespace
