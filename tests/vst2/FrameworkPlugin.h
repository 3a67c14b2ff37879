#pragma once

// A plug-in of the framework alone (no synth), built in this process, for what a
// host cannot see of Orvo.so: what the adapter hands the plug-in and its editor.

#include <utility>
#include <vector>

#include "IPlugVST2.h"
#include "VstHost.h"

class FrameworkPlugin : public iplug::IPlugVST2
{
public:
  explicit FrameworkPlugin(audioMasterCallback host, int nPresets = 0, const char* channelIO = "0-2")
  : iplug::IPlugVST2(iplug::InstanceInfo{host}, MakeConfig(nPresets, channelIO))
  {
    GetParam(0)->InitDouble("Level", 0.5, 0.0, 1.0, 0.01);
    GetParam(1)->InitInt("Count", 3, 1, 8);
    GetParam(2)->InitBool("Switch", false);
    GetParam(3)->InitDouble("Depth", 0.0, 0.0, 100.0, 0.1, "%");
  }

  /** What the timer does every 20 ms, here on the calling thread: the editor's side
   *  of the queues. */
  void DrainToEditor() { OnTimer(); }

  /** The values that reached the editor, oldest first. */
  std::vector<std::pair<int, double>> editorValues;

  void SendParameterValueFromDelegate(int paramIdx, double value, bool /*normalized*/) override
  {
    editorValues.emplace_back(paramIdx, value);
  }

  /** The MIDI messages that reached the editor, oldest first. */
  std::vector<iplug::IMidiMsg> editorMidi;

  void SendMidiMsgFromDelegate(const iplug::IMidiMsg& msg) override { editorMidi.push_back(msg); }

  using iplug::IPlugVST2::GetHostExtensions;

private:
  static iplug::Config MakeConfig(int nPresets, const char* channelIO)
  {
    iplug::Config config;
    config.nParams = 4;
    config.nPresets = nPresets;
    config.channelIOStr = channelIO;
    config.pluginName = "Framework";
    config.mfrName = "Tests";
    config.vendorVersion = 0x00010000;
    config.plugDoesMidiIn = true;
    config.plugDoesMidiOut = true;
    config.plugDoesChunks = true;
    config.plugType = iplug::kInstrument;
    config.plugHasUI = true;
    config.plugWidth = 400;
    config.plugHeight = 300;
    return config;
  }
};

/** A host with a FrameworkPlugin, adopted but not yet opened. */
struct FrameworkHost : TestHost
{
  FrameworkPlugin* plug; // deleted by effClose

  explicit FrameworkHost(int nPresets = 0, const char* channelIO = "0-2")
  : plug(new FrameworkPlugin(HostCallback(), nPresets, channelIO))
  {
    Adopt(&plug->GetAEffect());
  }
};
