#pragma once

/** The memories of one biquad stage: the last two inputs and outputs. */
struct SFilterBuffer
{
  double x1 = 0.0;
  double x2 = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
};

/** One biquad's settings and coefficients (not normalised by a0). */
class CFilter
{
public:
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a0 = 1.0;
  double a1 = 0.0;
  double a2 = 0.0;
  int type = 0;
  int cascade = 0; // the filter runs cascade + 1 stages
  double gain = 0.0; // dB
  double q = 0.0;
};
