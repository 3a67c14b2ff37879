// The settings file reader: any text gives finite settings (the defaults where a line
// holds no usable number).
#include <cmath>
#include <cstdlib>

#include "FuzzInput.h"
#include "Orvo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  double values[kNumSettings];
  FuzzInput input(data, size);
  Orvo::ParseSettingsText(input.Rest(), values);
  for (const double v : values)
  {
    if (!std::isfinite(v))
      std::abort();
  }
  return 0;
}
