#pragma once

// The smallest framework plug-in with an X11 editor, for tests of the window host's
// own behaviour: one parameter, "Level", and a window of the given size; each test
// supplies the editor and its layout.

#include "IPlugAPIBase.h"

class OneParamPlugin : public iplug::IPlugAPIBase
{
public:
  OneParamPlugin(int width, int height)
  : iplug::IPlugAPIBase([&] {
    iplug::Config config;
    config.nParams = 1;
    config.plugHasUI = true;
    config.plugWidth = width;
    config.plugHeight = height;
    return config;
  }())
  {
    GetParam(0)->InitDouble("Level", 0.5, 0.0, 1.0, 0.01);
  }
};
