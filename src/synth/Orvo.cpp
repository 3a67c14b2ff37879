#include "Orvo.h"

namespace {

iplug::Config MakeConfig()
{
  iplug::Config config;
  config.nParams = kNumParams;
  config.nPresets = 0;
  config.channelIOStr = "0-2";
  config.pluginName = "Orvo";
  config.productName = "";
  config.mfrName = "Glimmerwerk";
  config.vendorVersion = 0x00020004;
  config.uniqueID = iplug::MakeFourCC("Orvo");
  config.mfrID = iplug::MakeFourCC("Glim");
  config.latency = 0;
  config.plugDoesMidiIn = true;
  config.plugDoesMidiOut = true;
  config.plugDoesMPE = true;
  config.plugDoesChunks = true;
  config.plugType = iplug::kInstrument;
  config.plugHasUI = true;
  config.plugWidth = 874;
  config.plugHeight = 631;
  config.bundleID = "com.glimmerwerk.vst.Orvo";
  return config;
}

} // namespace

Orvo::Orvo(const iplug::InstanceInfo& info)
: iplug::IPlugVST2(info, MakeConfig())
{
  InitParameters();
  // Last: the idle calls start on the user-interface thread at once and must find
  // the plug-in complete.
  CreateTimer();
}

Orvo::~Orvo()
{
  StopTimer();
}
