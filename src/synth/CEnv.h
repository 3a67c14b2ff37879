#pragma once

#include "CSmoother.h"

enum EEnvStage
{
  kEnvIdle = 0,
  kEnvAttack = 1,
  kEnvDecay = 2,
  kEnvSustain = 3,
  kEnvRelease = 4,
  kEnvFastRelease = 5
};

/** The running state of one envelope in one voice. */
struct SEnvState
{
  EEnvStage stage = kEnvIdle;
  CSmoothMixer mainLane; // the contour, weighted 0.99
  CSmoothMixer fineLane; // a gentler copy of it, weighted 0.01
};
