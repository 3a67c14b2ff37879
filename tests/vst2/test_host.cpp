// Identifying the host at effOpen, and what the plug-in tells it about its editor.

#include <gtest/gtest.h>

#include <utility>

#include "FrameworkPlugin.h"
#include "VstHost.h"

TEST(Vst2Host, ProductNamesToHostCodes)
{
  const std::pair<const char*, int> cases[] = {
    {"REAPER", 1},
    {"reaper", 1},
    {"Cockos REAPER64", 1},
    {"Ardour", 28},
    {"Bitwig Studio", 34},
    {"Bitwig", 0},                 // the entry is "bitwig studio"
    {"Live and WaveLab", 9},       // both match; the earlier entry wins
    {"WaveLab", 31},
    {"Nuendo with Cubase", 3},
    {"FL Studio (fruity)", 7},
    {"Renoise", 29},
    {"OpenMPT", 30},
    {"Carla", 0},
    {"Qtractor", 0},
  };
  for (const auto& [name, code] : cases)
  {
    SCOPED_TRACE(name);
    FrameworkHost host;
    host.productName = name;
    host.vendorVersion = 60512;
    host.Dispatch(effOpen);
    EXPECT_EQ(host.plug->GetHost(), code);
    // The vendor version 60512 is read as decimal digit groups 6, 05 and 12 and packed one byte
    // each, so 6*10000 + 5*100 + 12 comes out as (6 << 16) | (5 << 8) | 12.
    EXPECT_EQ(host.plug->GetHostVersion(), (6 << 16) | (5 << 8) | 12);
  }
}

// An empty product name leaves the host code at -1 and skips the vendor-version query. Each
// effOpen asks for the name again until one is given. Here the third effOpen names Ardour, so the
// fourth asks nothing, which leaves the counts at 3 and 1.
TEST(Vst2Host, AskedOnceNamedOrAgainUntilNamed)
{
  FrameworkHost host;
  host.productName = "";
  host.Dispatch(effOpen);
  EXPECT_EQ(host.plug->GetHost(), -1);
  EXPECT_EQ(host.Count(audioMasterGetProductString), 1);
  EXPECT_EQ(host.Count(audioMasterGetVendorVersion), 0);

  host.Dispatch(effOpen);
  EXPECT_EQ(host.Count(audioMasterGetProductString), 2);

  host.productName = "Ardour";
  host.vendorVersion = -7; // nonsense gives version 0
  host.Dispatch(effOpen);
  host.Dispatch(effOpen);
  EXPECT_EQ(host.plug->GetHost(), 28);
  EXPECT_EQ(host.plug->GetHostVersion(), 0);
  EXPECT_EQ(host.Count(audioMasterGetProductString), 3);
  EXPECT_EQ(host.Count(audioMasterGetVendorVersion), 1);
}

TEST(Vst2Host, StereoOnlyHostsGetTwoInputs)
{
  // "4-2" starts the plug-in with 4 inputs and 2 outputs. Only the hosts in the stereo-only list
  // drop to 2 inputs at effOpen, and the speaker arrangement then reports the same count.
  for (const auto& [name, inputs] : {std::pair{"Forte", 2}, {"Adobe Audition", 2}, {"REAPER", 4}})
  {
    SCOPED_TRACE(name);
    FrameworkHost host(0, "4-2");
    host.productName = name;
    EXPECT_EQ(host.Effect()->numInputs, 4);
    host.Dispatch(effOpen);
    EXPECT_EQ(host.Effect()->numInputs, inputs);
    EXPECT_EQ(host.Effect()->numOutputs, 2);
    VstSpeakerArrangement* in = nullptr;
    host.Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), nullptr);
    EXPECT_EQ(in->numChannels, inputs);
  }
}

TEST(Vst2Host, EditorEditsReachTheHost)
{
  FrameworkHost host;
  host.Start();
  // Calls made while starting are cleared so the four calls below are the only ones recorded.
  host.ClearRecords();
  host.plug->BeginInformHostOfParamChangeFromUI(3);
  host.plug->SendParameterValueFromUI(3, 0.25);
  host.plug->EndInformHostOfParamChangeFromUI(3);
  host.plug->InformHostOfProgramChange();

  // The order is fixed: begin, automate with the value carried in opt, end, and then the
  // program-change notice as a display update.
  const std::vector<HostCallRecord> calls = host.Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].opcode, audioMasterBeginEdit);
  EXPECT_EQ(calls[0].index, 3);
  EXPECT_EQ(calls[1].opcode, audioMasterAutomate);
  EXPECT_EQ(calls[1].index, 3);
  EXPECT_FLOAT_EQ(calls[1].opt, 0.25f);
  EXPECT_EQ(calls[2].opcode, audioMasterEndEdit);
  EXPECT_EQ(calls[2].index, 3);
  EXPECT_EQ(calls[3].opcode, audioMasterUpdateDisplay);
  EXPECT_FLOAT_EQ(host.Get(3), 0.25f);
}

TEST(Vst2Host, EditorResizeAsksOnlyForANewSize)
{
  FrameworkHost host; // 400 x 300
  ERect* rect = nullptr;
  // The rect handed back here is the one the plug-in keeps, so the resize below is visible through
  // this pointer.
  ASSERT_EQ(host.Dispatch(effEditGetRect, 0, 0, &rect), 1);
  // Asking for the current 400 x 300 returns false and sends the host nothing.
  EXPECT_FALSE(host.plug->EditorResizeFromUI(400, 300));
  EXPECT_EQ(host.Count(audioMasterSizeWindow), 0);

  EXPECT_TRUE(host.plug->EditorResizeFromUI(800, 600));
  const std::vector<HostCallRecord> calls = host.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].opcode, audioMasterSizeWindow);
  EXPECT_EQ(calls[0].index, 800);
  EXPECT_EQ(calls[0].value, 600);
  EXPECT_EQ(rect->right, 800);
  EXPECT_EQ(rect->bottom, 600);
  EXPECT_EQ(host.plug->GetEditorWidth(), 800);

  // Repeating a size already granted is also a no-op.
  EXPECT_FALSE(host.plug->EditorResizeFromUI(800, 600));
  EXPECT_EQ(host.Count(audioMasterSizeWindow), 1);
}
