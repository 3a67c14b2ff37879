#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "PolyphaseIir2Designer.h"
#include "Resampler2x.h"

namespace oversampling_test {

/** The two coefficients every stage of the engine uses. */
inline std::array<double, 2> DesignedCoefs()
{
  std::array<double, 2> coefs{};
  hiir::PolyphaseIir2Designer::compute_coefs_spec_order_tbw(coefs.data(), 2, 0.1);
  return coefs;
}

template <class Stage>
Stage MakeStage()
{
  Stage stage;
  stage.set_coefs(DesignedCoefs().data());
  stage.clear_buffers();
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
