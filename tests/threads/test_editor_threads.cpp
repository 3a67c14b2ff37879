// The editor reading the engine from the user-interface thread while the host plays,
// automates and loads state on threads of its own. Under ThreadSanitizer (the TSan
// build of `make sanitize`) any data race fails the run; the checks here hold in every
// build.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CPresetManager.h"
#include "IControl.h"
#include "IGraphicsHeadless.h"
#include "IPlugUIThread.h"
#include "Orvo.h"
#include "VST2Interface.h"

namespace {

using namespace iplug;
using namespace iplug::igraphics;
using Clock = std::chrono::steady_clock;

constexpr int kBlock = 256;

// The parameters the host automates: every plot's module, both tempo-sync switches
// and their speeds.
constexpr int kAutomated[] = {kOsc1Type,  kOsc2Type,     kEnv1AttackTime, kEnv2AttackTime, kLFO1Type,
                              kLFO2Type,  kFilter1Freq,  kFilter2Freq,    kLFO1TempoSync,  kLFO2TempoSync,
                              kLFO1Speed, kFilter1Q};

/** Orvo as a host sees it, with the host's side of the editor: the editor is opened,
 *  read and closed on the plug-in's user-interface thread, as the X11 window host does
 *  it. */
class HostedOrvo
{
public:
  HostedOrvo()
  : plug(std::make_unique<Orvo>(InstanceInfo{}))
  , effect(plug->GetAEffect())
  {
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.f);
    Dispatch(effSetBlockSize, 0, kBlock);
    Dispatch(effMainsChanged, 0, 1);
  }

  ~HostedOrvo()
  {
    CloseEditor();
    Dispatch(effMainsChanged, 0, 0);
  }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f)
  {
    return effect.dispatcher(&effect, opcode, index, value, ptr, opt);
  }

  std::vector<char> GetState()
  {
    void* data = nullptr;
    const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
    const char* bytes = static_cast<const char*>(data);
    return size > 0 ? std::vector<char>(bytes, bytes + size) : std::vector<char>();
  }

  /** Audio thread: one block with a note starting or ending at its start. */
  void PlayBlock(int block)
  {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    const int note = 48 + block % 24;
    event.midiData[0] = static_cast<char>(block % 3 == 2 ? 0x80 : 0x90);
    event.midiData[1] = static_cast<char>(block % 3 == 2 ? note - 2 : note);
    event.midiData[2] = 100;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&event);
    Dispatch(effProcessEvents, 0, 0, &events);
    Process();
  }

  /** Audio thread: one block. */
  void Process()
  {
    float left[kBlock], right[kBlock];
    float* outputs[2] = {left, right};
    effect.processReplacing(&effect, nullptr, outputs, kBlock);
  }

  /** Orvo's own editor, in the headless window host. */
  void OpenEditor()
  {
    ui->RunSync([this] {
      plug->AttachGraphics(plug->CreateEditorGraphics(true));
      static int parent = 0;
      plug->OpenWindow(&parent);
      Editor()->Tick();
    });
  }

  void CloseEditor()
  {
    ui->RunSync([this] {
      if (plug->GetUI())
        plug->CloseWindow();
    });
  }

  IGraphicsHeadless* Editor() const { return static_cast<IGraphicsHeadless*>(plug->GetUI()); }

  std::array<uint32_t, kNumPlots> Generations() const
  {
    std::array<uint32_t, kNumPlots> generations;
    for (int k = 0; k < kNumPlots; ++k)
      generations[k] = plug->PlotGeneration(static_cast<EPlot>(k));
    return generations;
  }

  UIThread::Ref ui;
  std::unique_ptr<Orvo> plug;
  AEffect& effect;
};

/** User-interface thread: what the plot controls and the value read-outs read, summed
 *  so that nothing is optimised away. */
double ReadPlotsAndLabels(Orvo& plug)
{
  double sum = 0.0;
  for (int k = 0; k < 2; ++k)
  {
    for (const auto& v : plug.OscRack(k).plotData)
      sum += v;
    for (const auto& v : plug.OscRack(k).subPlotData)
      sum += v;
    for (const auto& v : plug.Env(k).plotData)
      sum += v;
    sum += plug.Env(k).attackEnd + plug.Env(k).decayWidth;
    for (const auto& v : plug.LFO(k).plotData)
      sum += v;
    for (const auto& v : plug.FilterPlotter(k).plotData)
      sum += v;
  }
  std::string text;
  for (int i = 0; i < plug.NParams(); ++i)
  {
    plug.GetParam(i)->GetDisplayForHostWithLabel(text);
    sum += static_cast<double>(text.size() + std::strlen(plug.GetParam(i)->GetLabel()));
  }
  return sum;
}

/** Runs body on its own thread until stop is set, counting its rounds. */
class Loop
{
public:
  explicit Loop(std::function<void(int round)> body)
  : mThread([this, body = std::move(body)] {
    for (int round = 0; !mStop.load(); ++round)
    {
      body(round);
      mRounds.store(round + 1);
    }
  })
  {
  }
  ~Loop() { Stop(); }

  int Rounds() const { return mRounds.load(); }
  void Stop()
  {
    mStop.store(true);
    if (mThread.joinable())
      mThread.join();
  }

private:
  std::atomic<bool> mStop{false};
  std::atomic<int> mRounds{0};
  std::thread mThread;
};

TEST(EditorThreads, EditorReadsTheEngineWhileNotesPlayParametersMoveAndStateLoads)
{
  HostedOrvo host;
  const std::vector<char> state = host.GetState();
  ASSERT_FALSE(state.empty());
  host.OpenEditor();
  const auto opened = host.Generations();

  Loop audio([&](int round) { host.PlayBlock(round); });
  Loop automation([&](int round) {
    const int paramIdx = kAutomated[round % std::size(kAutomated)];
    const float value = static_cast<float>((round / std::size(kAutomated)) % 7) / 6.f;
    host.effect.setParameter(&host.effect, paramIdx, value);
  });
  Loop editor([&](int round) {
    host.ui->RunSync([&] {
      volatile double sink = ReadPlotsAndLabels(*host.plug);
      (void)sink;
      host.Editor()->Tick();
      CPresetManager& presets = host.plug->PresetManager();
      if (round == 5)
        presets.ReloadPresets();
      else if (round % 4 == 3)
        presets.MovePreset(true);
      volatile size_t names = presets.GetCurrentPresetName().size() + presets.GetCurrentFolder().size();
      (void)names;
    });
  });

  // The host's own thread loads the state and asks for programs and labels meanwhile.
  const auto start = Clock::now();
  char text[256];
  for (int round = 0; Clock::now() - start < std::chrono::seconds(1) || audio.Rounds() < 50 ||
                      automation.Rounds() < 2 * static_cast<int>(std::size(kAutomated)) || editor.Rounds() < 12;
       ++round)
  {
    host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(state.size()), const_cast<char*>(state.data()));
    host.Dispatch(effGetProgramName, 0, 0, text);
    host.Dispatch(effGetProgramNameIndexed, round % 70, 0, text);
    host.Dispatch(effGetParamLabel, kLFO1Speed, 0, text);
    host.Dispatch(effGetParamLabel, kLFO2Speed, 0, text);
    host.Dispatch(effSetProgram, 0, round % 3);
    host.GetState();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  automation.Stop();
  editor.Stop();
  audio.Stop();

  // Every plot moved while the notes played and its module was automated.
  const auto played = host.Generations();
  for (int k = 0; k < kNumPlots; ++k)
    EXPECT_GT(played[k], opened[k]) << "plot " << k;

  // Once the switching is over, each speed shows the unit its switch selects.
  for (int lfo : {kLFO1Base, kLFO2Base})
  {
    const bool synced = host.plug->GetParam(lfo + kLFOTempoSync)->Bool();
    EXPECT_STREQ(host.plug->GetParam(lfo + kLFOSpeed)->GetLabel(), synced ? "beat" : "Hz");
    host.Dispatch(effGetParamLabel, lfo + kLFOSpeed, 0, text);
    EXPECT_STREQ(text, synced ? "beat" : "Hz");
  }

  // A state loaded from the host's thread reaches every control at the editor's next
  // frame, on the editor's thread.
  host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(state.size()), const_cast<char*>(state.data()));
  bool shown = false;
  for (int attempt = 0; attempt < 200 && !shown; ++attempt)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.ui->RunSync([&] {
      host.Editor()->Tick();
      shown = true;
      IGraphics& graphics = *host.Editor();
      for (int c = 0; c < graphics.NControls(); ++c)
      {
        const IControl& control = *graphics.GetControl(c);
        if (control.GetParamIdx() >= 0)
          shown = shown && control.GetValue() == host.plug->GetParam(control.GetParamIdx())->GetNormalized();
      }
    });
  }
  EXPECT_TRUE(shown);
}

TEST(EditorThreads, PlotsAreComputedOnlyWhileTheEditorIsOpen)
{
  HostedOrvo host;
  int block = 0;
  auto playWhileChanging = [&](int blocks) {
    for (int i = 0; i < blocks; ++i, ++block)
    {
      for (int paramIdx : {kOsc1Type, kEnv1AttackTime, kLFO1Type, kFilter1Freq})
        host.effect.setParameter(&host.effect, paramIdx, static_cast<float>(block % 4) / 3.f);
      host.PlayBlock(block);
    }
  };

  playWhileChanging(20);
  const auto closed = host.Generations();
  EXPECT_EQ(closed, (std::array<uint32_t, kNumPlots>{})) << "no plot before the editor opens";

  // Opening brings every plot up to date at the next block, even with nothing playing
  // or changing.
  host.OpenEditor();
  host.Process();
  const auto opened = host.Generations();
  for (int k = 0; k < kNumPlots; ++k)
    EXPECT_EQ(opened[k], closed[k] + 1) << "plot " << k;

  playWhileChanging(20);
  const auto played = host.Generations();
  for (int plot : {kPlotOsc1, kPlotEnv1, kPlotLFO1, kPlotFilter1})
    EXPECT_GT(played[plot], opened[plot]) << "plot " << plot;

  host.CloseEditor();
  playWhileChanging(20);
  EXPECT_EQ(host.Generations(), played) << "no plot after the editor closed";
}

} // namespace
