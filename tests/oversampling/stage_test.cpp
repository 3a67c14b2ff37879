// Behaviour of a single 2x stage: its arithmetic, pipeline delay, state handling and
// buffer aliasing.
#include <gtest/gtest.h>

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

/** The first-order all-pass section y = c * (x - y_prev) + x_prev. */
struct AllPass
{
  float operator()(float x)
  {
    const float y = (x - yPrev) * c + xPrev;
    xPrev = x;
    yPrev = y;
    return y;
  }

  float c;
  float xPrev = 0.0f;
  float yPrev = 0.0f;
};

AllPass Section(int index)
{
  return AllPass{static_cast<float>(DesignedCoefs()[static_cast<std::size_t>(index)])};
}

} // namespace

// The four-lane stages must equal the textbook polyphase form: two all-pass chains at
// the lower rate, both delayed by two lower-rate samples. Compared bit for bit, so a
// lane mix-up or a wrong delay cannot hide behind a tolerance.
TEST(Stage2x, DownsamplerEqualsTwoDelayedAllPassChains)
{
  const std::vector<float> in = Noise(2 * 300, 1);
  hiir::Downsampler2x stage = MakeStage<hiir::Downsampler2x>();
  const std::vector<float> out = Process(stage, in);

  AllPass earlier = Section(1);
  AllPass later = Section(0);
  std::vector<float> expected(out.size(), 0.0f);
  for (std::size_t n = 0; n + 2 < out.size(); ++n)
    expected[n + 2] = 0.5f * (earlier(in[2 * n]) + later(in[2 * n + 1]));
  EXPECT_EQ(out, expected);
}

TEST(Stage2x, UpsamplerEqualsTwoDelayedAllPassChains)
{
  const std::vector<float> in = Noise(300, 2);
  hiir::Upsampler2x stage = MakeStage<hiir::Upsampler2x>();
  const std::vector<float> out = Process(stage, in);

  AllPass first = Section(0);
  AllPass second = Section(1);
  std::vector<float> expected(out.size(), 0.0f);
  for (std::size_t n = 0; n + 2 < in.size(); ++n)
  {
    expected[2 * (n + 2)] = first(in[n]);
    expected[2 * (n + 2) + 1] = second(in[n]);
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
  // Outputs that are 0 whatever the input: two lower-rate samples of pipeline.
  static constexpr std::size_t kLeadingZeros = 2 * kOut;

  Stage stage = MakeStage<Stage>();
};

using Stages = ::testing::Types<hiir::Downsampler2x, hiir::Upsampler2x>;
TYPED_TEST_SUITE(StageState, Stages);

TYPED_TEST(StageState, FirstOutputsAreZeroThenTheSignalArrives)
{
  const std::vector<float> in = Noise(16 * this->kIn, 5, 1000.0f);
  const std::vector<float> out = Process(this->stage, in);
  for (std::size_t i = 0; i < this->kLeadingZeros; ++i)
    EXPECT_EQ(out[i], 0.0f) << "output " << i;
  EXPECT_NE(out[this->kLeadingZeros], 0.0f);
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
