// Behaviour of a single 2x stage: its arithmetic, pipeline delay, state handling and
// buffer aliasing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "StageHelpers.h"

using namespace oversampling_test;

namespace {

std::vector<float> Noise(std::size_t n, unsigned seed, float scale = 1.0f)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-scale, scale);
  std::vector<float> v(n);
  for (float& x : v)
    x = dist(rng);
  return v;
}

/** One chain of first-order all-pass sections y = c * (x - y_prev) + x_prev: the
 *  sections of coefficients chain, chain + 2, chain + 4, ... */
struct AllPassChain
{
  explicit AllPassChain(int chain)
  {
    const std::vector<double> coefs = DesignedCoefs();
    for (std::size_t i = static_cast<std::size_t>(chain); i < coefs.size(); i += 2)
      c.push_back(static_cast<float>(coefs[i]));
    xPrev.assign(c.size(), 0.0f);
    yPrev.assign(c.size(), 0.0f);
  }

  float operator()(float x)
  {
    for (std::size_t i = 0; i < c.size(); ++i)
    {
      const float y = (x - yPrev[i]) * c[i] + xPrev[i];
      xPrev[i] = x;
      yPrev[i] = y;
      x = y;
    }
    return x;
  }

  std::vector<float> c, xPrev, yPrev;
};

} // namespace

// The stages must equal the textbook polyphase form: two all-pass chains at the lower
// rate. Compared bit for bit, so a section mix-up or a stray delay cannot hide behind
// a tolerance.
TEST(Stage2x, DownsamplerEqualsTwoAllPassChains)
{
  const std::vector<float> in = Noise(2 * 300, 1);
  hiir::Downsampler2x stage = MakeStage<hiir::Downsampler2x>();
  const std::vector<float> out = Process(stage, in);

  AllPassChain earlier(1);
  AllPassChain later(0);
  std::vector<float> expected(out.size(), 0.0f);
  for (std::size_t n = 0; n < out.size(); ++n)
    expected[n] = 0.5f * (later(in[2 * n + 1]) + earlier(in[2 * n]));
  EXPECT_EQ(out, expected);
}

TEST(Stage2x, UpsamplerEqualsTwoAllPassChains)
{
  const std::vector<float> in = Noise(300, 2);
  hiir::Upsampler2x stage = MakeStage<hiir::Upsampler2x>();
  const std::vector<float> out = Process(stage, in);

  AllPassChain first(0);
  AllPassChain second(1);
  std::vector<float> expected(out.size(), 0.0f);
  for (std::size_t n = 0; n < in.size(); ++n)
  {
    expected[2 * n] = first(in[n]);
    expected[2 * n + 1] = second(in[n]);
  }
  EXPECT_EQ(out, expected);
}

// The downsampler may run on one buffer: it writes sample i after reading 2i and 2i + 1.
TEST(Stage2x, DownsamplerWorksInPlace)
{
  const std::vector<float> in = Noise(2 * 257, 3);
  hiir::Downsampler2x separate = MakeStage<hiir::Downsampler2x>();
  const std::vector<float> expected = Process(separate, in);

  std::vector<float> buffer = in;
  hiir::Downsampler2x inPlace = MakeStage<hiir::Downsampler2x>();
  inPlace.process_block(buffer.data(), buffer.data(), 257);
  buffer.resize(257);
  EXPECT_EQ(buffer, expected);
}

// Both channels at once give what each gives alone, bit for bit: in place, over block
// lengths that cut across the memories' flush period, through a fall to silence that
// the flush ends, and with stages out of step (which take the channels one by one).
TEST(Stage2x, StereoDownsamplerEqualsTwoStages)
{
  std::vector<float> left = Noise(2 * 3000, 5);
  std::vector<float> right = Noise(2 * 3000, 6, 0.5f);
  std::fill(left.begin() + 2000, left.end(), 0.0f);
  std::fill(right.begin() + 2400, right.end(), 0.0f);
  hiir::Downsampler2x aloneL = MakeStage<hiir::Downsampler2x>();
  hiir::Downsampler2x aloneR = MakeStage<hiir::Downsampler2x>();
  const std::vector<float> expectedL = Process(aloneL, left);
  const std::vector<float> expectedR = Process(aloneR, right);

  hiir::Downsampler2x stereoL = MakeStage<hiir::Downsampler2x>();
  hiir::Downsampler2x stereoR = MakeStage<hiir::Downsampler2x>();
  std::vector<float> bufL = left, bufR = right;
  long done = 0;
  for (const long length : {1L, 63L, 64L, 1L, 200L, 7L, 2664L})
  {
    hiir::Downsampler2x::process_block_stereo(stereoL, stereoR, bufL.data() + done, bufL.data() + 2 * done,
                                              bufR.data() + done, bufR.data() + 2 * done, length);
    done += length;
  }
  ASSERT_EQ(done, 3000);
  bufL.resize(3000);
  bufR.resize(3000);
  EXPECT_EQ(bufL, expectedL);
  EXPECT_EQ(bufR, expectedR);
  EXPECT_EQ(bufL.back(), 0.0f);

  hiir::Downsampler2x outOfStep = MakeStage<hiir::Downsampler2x>();
  std::vector<float> first(2, 0.25f), firstOut(1);
  outOfStep.process_block(firstOut.data(), first.data(), 1);
  hiir::Downsampler2x inStep = MakeStage<hiir::Downsampler2x>();
  std::vector<float> outL(3000), outR(3000);
  hiir::Downsampler2x::process_block_stereo(outOfStep, inStep, outL.data(), left.data(), outR.data(), right.data(),
                                            3000);
  EXPECT_EQ(outR, expectedR);
}

// The upsampler cannot run with out == in (it would overwrite input it has not read),
// but it may read its input from the upper half of its output buffer.
TEST(Stage2x, UpsamplerReadsInputFromUpperHalfOfOutput)
{
  constexpr long kCount = 257;
  const std::vector<float> in = Noise(kCount, 4);
  hiir::Upsampler2x separate = MakeStage<hiir::Upsampler2x>();
  const std::vector<float> expected = Process(separate, in);

  std::vector<float> buffer(2 * kCount);
  std::copy(in.begin(), in.end(), buffer.begin() + kCount);
  hiir::Upsampler2x shared = MakeStage<hiir::Upsampler2x>();
  shared.process_block(buffer.data(), buffer.data() + kCount, kCount);
  EXPECT_EQ(buffer, expected);
}

template <class Stage>
class StageState : public ::testing::Test
{
protected:
  static constexpr std::size_t kIn = Rates<Stage>::kIn;
  static constexpr std::size_t kOut = Rates<Stage>::kOut;

  Stage stage = MakeStage<Stage>();
};

using Stages = ::testing::Types<hiir::Downsampler2x, hiir::Upsampler2x>;
TYPED_TEST_SUITE(StageState, Stages);

// Once the input falls silent, the memories decay and are set to exact zero once they
// are far below hearing, rather than crawling through denormal numbers for seconds:
// within a second of blocks the output is exact silence.
TYPED_TEST(StageState, SilenceAfterASignalBecomesExactZero)
{
  Process(this->stage, Noise(64 * this->kIn, 5));
  const std::vector<float> silence(256 * this->kIn, 0.0f);
  for (int block = 0; block < 200; ++block)
    Process(this->stage, silence);
  for (float y : Process(this->stage, silence))
    ASSERT_EQ(y, 0.0f);
}

// A cleared stage behaves like a new one with the same coefficients.
TYPED_TEST(StageState, ClearBuffersRestartsFromSilenceAndKeepsCoefs)
{
  Process(this->stage, Noise(64 * this->kIn, 6));
  this->stage.clear_buffers();
  const std::vector<float> in = Noise(64 * this->kIn, 7);
  const std::vector<float> afterClear = Process(this->stage, in);

  TypeParam fresh = MakeStage<TypeParam>();
  EXPECT_EQ(afterClear, Process(fresh, in));
}

TYPED_TEST(StageState, SplitBlocksGiveTheSameOutputAsOneBlock)
{
  const std::vector<float> in = Noise(200 * this->kIn, 8);
  const std::vector<float> whole = Process(this->stage, in);

  TypeParam split = MakeStage<TypeParam>();
  std::vector<float> pieces(whole.size());
  std::size_t done = 0;
  for (std::size_t count : {0, 1, 2, 3, 0, 5, 64, 7, 118})
  {
    split.process_block(pieces.data() + done * this->kOut, in.data() + done * this->kIn, static_cast<long>(count));
    done += count;
  }
  ASSERT_EQ(done, 200u);
  EXPECT_EQ(pieces, whole);
}
