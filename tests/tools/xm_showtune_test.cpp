// The show's music as libopenmpt plays it: the order list the timeline expects, order 2 row 16
// where the title has faded out, a tempo that never changes, a repeat into the restart order,
// no clipping at unity gain, and every section audible.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "support/programs.h"
#include "xm/xmwriter.h"

namespace {

constexpr double kTickHz = 1193182.0 / 17045.0;  // the show's frame clock
constexpr int kRate = 48000;

using OpenMpt = testsupport::OpenMptModule;

OpenMpt Load(const std::vector<uint8_t>& bytes) { return testsupport::LoadOpenMpt(bytes.data(), bytes.size()); }

// Loudness of the stretches the show cares about, from one pass through the whole song.
struct Loudness {
  double sum = 0.0;
  double count = 0.0;
  void Add(double square) {
    sum += square;
    count += 1.0;
  }
  double Rms() const { return count == 0.0 ? 0.0 : std::sqrt(sum / count); }
};

struct Rendering {
  double peak = 0.0;
  bool finite = true;
  double seconds = 0.0;
  std::vector<Loudness> orders;
  Loudness flash;      // order 1 rows 0-1
  Loudness breakPart;  // order 6 rows 0-31
};

class ShowTune : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = new xm::Module(xm::MakeShowTune());
    bytes_ = new std::vector<uint8_t>(xm::WriteXm(*module_));
    rendering_ = new Rendering(RenderOnce(*bytes_));
  }
  static void TearDownTestSuite() {
    delete module_;
    delete bytes_;
    delete rendering_;
  }

  // The whole song once, at the library's default (unity) gain, in 10 ms slices, each slice
  // counted for the order and row the player reports after it.
  static Rendering RenderOnce(const std::vector<uint8_t>& bytes) {
    Rendering out;
    const OpenMpt mod = Load(bytes);
    if (!mod) return out;
    out.orders.resize(static_cast<size_t>(openmpt_module_get_num_orders(mod.get())));
    constexpr size_t kSlice = kRate / 100;
    std::vector<float> left(kSlice), right(kSlice);
    size_t frames = 0;
    for (;;) {
      const int order = openmpt_module_get_current_order(mod.get());
      const int row = openmpt_module_get_current_row(mod.get());
      const size_t got =
          openmpt_module_read_float_stereo(mod.get(), kRate, kSlice, left.data(), right.data());
      if (got == 0) break;
      frames += got;
      for (size_t i = 0; i < got; ++i) {
        for (float v : {left[i], right[i]}) {
          if (!std::isfinite(v)) out.finite = false;
          out.peak = std::max(out.peak, static_cast<double>(std::fabs(v)));
          const double sq = static_cast<double>(v) * v;
          if (order >= 0 && static_cast<size_t>(order) < out.orders.size())
            out.orders[static_cast<size_t>(order)].Add(sq);
          if (order == 1 && row < 2) out.flash.Add(sq);
          if (order == 6 && row < 32) out.breakPart.Add(sq);
        }
      }
    }
    out.seconds = static_cast<double>(frames) / kRate;
    return out;
  }

  static xm::Module* module_;
  static std::vector<uint8_t>* bytes_;
  static Rendering* rendering_;
};

xm::Module* ShowTune::module_ = nullptr;
std::vector<uint8_t>* ShowTune::bytes_ = nullptr;
Rendering* ShowTune::rendering_ = nullptr;

TEST_F(ShowTune, OrderListAndChannelsFitTheTimeline) {
  const xm::Module& m = *module_;
  EXPECT_GE(m.orders.size(), 9u);
  EXPECT_GE(m.restart, 7);
  EXPECT_LT(static_cast<size_t>(m.restart), m.orders.size());
  EXPECT_EQ(m.channels, 8);
  const OpenMpt mod = Load(*bytes_);
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(openmpt_module_get_num_orders(mod.get()), static_cast<int>(m.orders.size()));
  EXPECT_EQ(openmpt_module_get_num_channels(mod.get()), 8);
  for (size_t o = 0; o < m.orders.size(); ++o) {
    const int pattern = openmpt_module_get_order_pattern(mod.get(), static_cast<int>(o));
    EXPECT_EQ(openmpt_module_get_pattern_num_rows(mod.get(), pattern), 64) << "order " << o;
  }
  EXPECT_GE(openmpt_module_get_num_instruments(mod.get()), 6);
  EXPECT_EQ(openmpt_module_get_num_samples(mod.get()), openmpt_module_get_num_instruments(mod.get()));
}

// Order 2 row 16 is the 145th row; with a constant speed and BPM it starts at
// 144 x speed x 2.5 / BPM seconds, which the frame clock must count as 995 to 1000.
TEST_F(ShowTune, Order2Row16StartsAsTheTitleReachesBlack) {
  const double nominal = 144.0 * module_->speed * 2.5 / module_->bpm * kTickHz;
  EXPECT_GE(nominal, 995.0);
  EXPECT_LE(nominal, 1000.0);
  const OpenMpt mod = Load(*bytes_);
  ASSERT_NE(mod, nullptr);
  const double played = openmpt_module_set_position_order_row(mod.get(), 2, 16) * kTickHz;
  EXPECT_GE(played, 995.0);
  EXPECT_LE(played, 1000.0);
}

// Nothing in the patterns changes speed or BPM or jumps: every order starts 64 rows after the
// one before, as the player measures it.
TEST_F(ShowTune, TempoNeverChanges) {
  for (size_t p = 0; p < module_->patterns.size(); ++p) {
    for (const xm::Cell& c : module_->patterns[p].cells) {
      ASSERT_NE(c.effect, 0x0F) << "speed/BPM effect in pattern " << p;
      ASSERT_NE(c.effect, 0x0B) << "position jump in pattern " << p;
      ASSERT_NE(c.effect, 0x0D) << "pattern break in pattern " << p;
      const int extended = c.effect == 0x0E ? c.param >> 4 : -1;
      ASSERT_NE(extended, 0x6) << "pattern loop in pattern " << p;
      ASSERT_NE(extended, 0xE) << "pattern delay in pattern " << p;
    }
  }
  const OpenMpt mod = Load(*bytes_);
  ASSERT_NE(mod, nullptr);
  const double rowSeconds = module_->speed * 2.5 / module_->bpm;
  for (int o = 0; o < static_cast<int>(module_->orders.size()); ++o) {
    const double expected = o * 64 * rowSeconds;
    EXPECT_NEAR(openmpt_module_set_position_order_row(mod.get(), o, 0), expected,
                expected * 0.002 + 1e-9)
        << "order " << o;
  }
}

// After the last row of the last order the song goes on at the restart order, row 0.
TEST_F(ShowTune, RepeatsIntoTheRestartOrder) {
  const OpenMpt mod = Load(*bytes_);
  ASSERT_NE(mod, nullptr);
  openmpt_module_set_repeat_count(mod.get(), -1);
  const int last = static_cast<int>(module_->orders.size()) - 1;
  openmpt_module_set_position_order_row(mod.get(), last, 63);
  const double rowSeconds = module_->speed * 2.5 / module_->bpm;
  const size_t frames = static_cast<size_t>(1.5 * rowSeconds * kRate);
  std::vector<float> left(frames), right(frames);
  ASSERT_EQ(openmpt_module_read_float_stereo(mod.get(), kRate, frames, left.data(), right.data()),
            frames);
  EXPECT_EQ(openmpt_module_get_current_order(mod.get()), module_->restart);
  EXPECT_EQ(openmpt_module_get_current_row(mod.get()), 0);
}

TEST_F(ShowTune, WholeSongStaysWithinHeadroomAtUnityGain) {
  const Rendering& r = *rendering_;
  const double expectedSeconds =
      static_cast<double>(module_->orders.size()) * 64 * module_->speed * 2.5 / module_->bpm;
  EXPECT_NEAR(r.seconds, expectedSeconds, 0.5);  // the whole song was rendered
  EXPECT_TRUE(r.finite);
  EXPECT_LT(r.peak, 0.9);
  EXPECT_GT(r.peak, 0.1);
}

TEST_F(ShowTune, EverySectionIsAudible) {
  const Rendering& r = *rendering_;
  ASSERT_EQ(r.orders.size(), module_->orders.size());
  EXPECT_GT(r.orders[0].Rms(), 0.015) << "the title's opening";
  EXPECT_GT(r.orders[7].Rms(), 0.03) << "the loop under the browser";
  for (size_t o = 0; o < r.orders.size(); ++o)
    EXPECT_GT(r.orders[o].Rms(), 0.015) << "order " << o;
}

// The flash at order 1 is an accent louder than the soft opening; the break in order 6 drops
// below the groove that leads into it.
TEST_F(ShowTune, TheFlashStandsOutAndTheBreakDrops) {
  const Rendering& r = *rendering_;
  ASSERT_GT(r.orders.size(), 6u);
  EXPECT_GT(r.flash.Rms(), 2.0 * r.orders[0].Rms());
  EXPECT_LT(r.breakPart.Rms(), 0.85 * r.orders[5].Rms());
}

// A looped sample that does not close on itself clicks on every pass: the jump from the last
// point back to the loop start must be no larger than the steps inside the loop.
TEST_F(ShowTune, LoopsCloseSmoothly) {
  for (const xm::Instrument& ins : module_->instruments) {
    const xm::Sample& s = ins.sample;
    if (s.loopType == 0) continue;
    const size_t begin = s.loopStart, end = s.loopStart + s.loopLength;
    ASSERT_LE(end, s.data.size()) << ins.name;
    int largestStep = 0;
    for (size_t i = begin + 1; i < end; ++i)
      largestStep = std::max(largestStep, std::abs(s.data[i] - s.data[i - 1]));
    EXPECT_LE(std::abs(s.data[begin] - s.data[end - 1]), largestStep) << ins.name;
  }
}

TEST_F(ShowTune, SameBytesEveryRunAndInTheBuiltFile) {
  EXPECT_EQ(xm::WriteXm(xm::MakeShowTune()), *bytes_);
  std::ifstream in(std::string(ZEB_BINARY_DIR) + "/tovranic.xm", std::ios::binary);
  ASSERT_TRUE(in.good()) << "the build writes tovranic.xm";
  const std::vector<uint8_t> built((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  EXPECT_EQ(built, *bytes_);
}

}  // namespace
