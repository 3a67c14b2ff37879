#pragma once

#include "IPlugVST2.h"
#include "OrvoParams.h"

/** The plug-in object: a polyphonic wavetable synthesizer. */
class Orvo final : public iplug::IPlugVST2
{
public:
  explicit Orvo(const iplug::InstanceInfo& info);
  ~Orvo() override;

private:
  // Parameter table (Orvo_Params.cpp).
  void InitParameters();
  void SetDisplayTextSampleRate(int paramIdx);
  void SetDisplayTextOscType(int paramIdx);
  void SetDisplayTextOscMode(int paramIdx);
  void SetDisplayTextShapeType(int paramIdx);
  void SetDisplayTextFilterRoute(int paramIdx);
};
