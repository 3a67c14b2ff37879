#include "Orvo.h"

#include "CControlManager.h"
#include "CPresetManager.h"
#include "PolyphaseIir2Designer.h"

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

// Room for this many voices before the voice list has to grow.
constexpr size_t kReservedVoices = 256;

} // namespace

Orvo::Orvo(const iplug::InstanceInfo& info)
: iplug::IPlugVST2(info, MakeConfig())
, SEngineContext(static_cast<iplug::IEditorDelegate&>(*this))
{
  for (int i = 0; i < kNumRacks; ++i)
    mOscRacks[i] = std::make_unique<COscRack>(*this, i);
  for (int i = 0; i < 2; ++i)
  {
    mEnvs[i] = std::make_unique<CEnv>(*this, i);
    mLFOs[i] = std::make_unique<CLFO>(*this, i);
    mDrifts[i] = std::make_unique<CDrift>(*this, i);
  }
  voices.reserve(kReservedVoices);
  mHeldNotes.reserve(kMaxListedNotes);
  mSustainedNotes.reserve(kMaxListedNotes);
  mMidiQueue.Resize(512);

  InitParameters();
  mControlManager = std::make_unique<CControlManager>(*this);
  mMakeGraphicsFunc = [this] { return CreateEditorGraphics(false); };
  mLayoutFunc = [this](iplug::igraphics::IGraphics* pGraphics) { mControlManager->Layout(pGraphics); };
  // The preset folder (with the factory presets on the first start), the settings
  // file next to it, then the library; the instance starts on its first preset.
  mPresetManager = std::make_unique<CPresetManager>(*this);
  mPresetManager->CreatePresetFolderIfMissing();
  CreateSettingsFileIfMissing();
  mPresetManager->LoadPresets();
  mPresetManager->RestorePreset(0);

  DesignHalfBandStages();

  // The engine mirrors every parameter from the start.
  OnParamReset(iplug::kReset);
  AllocateBuffers();
  ResetEngine();

  // Last: the idle calls start on the user-interface thread at once and must find
  // the plug-in complete.
  CreateTimer();
}

Orvo::~Orvo()
{
  StopTimer();
  // The editor's controls refer to the control manager: they go first.
  CloseWindow();
}
