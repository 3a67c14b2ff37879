#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "HalfBandDesign.h"
#include "PolyphaseIir2Designer.h"
#include "Resampler2x.h"

namespace oversampling_test {

/** The coefficients every stage of the engine uses. */
inline std::vector<double> DesignedCoefs()
{
  std::array<double, hiir::PolyphaseIir2Designer::kMaxNbrCoefs> coefs{};
  const int count = halfband::Design(coefs.data());
  return std::vector<double>(coefs.begin(), coefs.begin() + count);
}

template <class Stage>
Stage MakeStage()
{
  Stage stage;
  const std::vector<double> coefs = DesignedCoefs();
  stage.set_coefs(coefs.data(), static_cast<int>(coefs.size()));
  return stage;
}

/** Samples read and written per unit of process_block's count. */
template <class Stage>
struct Rates;

template <>
struct Rates<hiir::Downsampler2x>
{
  static constexpr std::size_t kIn = 2;
  static constexpr std::size_t kOut = 1;
};

template <>
struct Rates<hiir::Upsampler2x>
{
  static constexpr std::size_t kIn = 1;
  static constexpr std::size_t kOut = 2;
};

/** Runs in through the stage as one block (in.size() must be a multiple of kIn). */
template <class Stage>
std::vector<float> Process(Stage& stage, const std::vector<float>& in)
{
  const std::size_t count = in.size() / Rates<Stage>::kIn;
  std::vector<float> out(count * Rates<Stage>::kOut);
  stage.process_block(out.data(), in.data(), static_cast<long>(count));
  return out;
}

} // namespace oversampling_test
