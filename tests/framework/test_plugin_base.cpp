/*
 * Tests IPlugAPIBase without a host. TestPlugin overrides the change, host-inform and restore
 * callbacks to record what the framework calls and with which source. The tests cover identity and
 * version, parameter serialisation, the preset list, and the paths a change takes from the editor,
 * from the host through the timer, and MIDI or SysEx from the editor into bounded queues.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "IPlugAPIBase.h"

using namespace iplug;

namespace {

Config TestConfig(int nPresets)
{
  Config config;
  config.nParams = 3;
  config.nPresets = nPresets;
  config.channelIOStr = "0-2";
  config.pluginName = "Test";
  config.mfrName = "Maker";
  config.vendorVersion = 0x00020004;
  config.plugHasUI = true;
  config.plugWidth = 874;
  config.plugHeight = 631;
  return config;
}

/** A plug-in with three parameters that records what the framework tells it. */
class TestPlugin : public IPlugAPIBase
{
public:
  explicit TestPlugin(int nPresets = 0)
  : IPlugAPIBase(TestConfig(nPresets))
  {
    GetParam(0)->InitDouble("Level", 0.5, 0.0, 1.0, 0.01);
    GetParam(1)->InitInt("Count", 3, 1, 8);
    GetParam(2)->InitDouble("Freq", 440.0, 20.0, 20000.0, 1.0);
  }
  // Stops the timer before the recording members are destroyed, because the timer thread can still
  // call OnParamChangeUI, which writes to them.
  ~TestPlugin() override { StopTimer(); }

  struct Change
  {
    int idx;
    EParamSource source;
  };

  void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) override
  {
    changes.push_back({paramIdx, source});
    IPlugAPIBase::OnParamChange(paramIdx, source, sampleOffset);
  }
  void OnParamChangeUI(int paramIdx, EParamSource source) override
  {
    uiChanges.push_back({paramIdx, source});
    // Atomic because, with a running timer, this is called on the timer's thread while the test
    // thread polls the count.
    if (source == kDelegate)
      uiThreadChanges.fetch_add(1);
  }
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override
  {
    automated.push_back({paramIdx, normalizedValue});
  }
  void OnRestoreState() override { ++restores; }

  using IPlugAPIBase::CreateTimer;
  using IPlugAPIBase::OnTimer;
  using IPlugAPIBase::mMidiMsgsFromEditor;
  using IPlugAPIBase::mSysExDataFromEditor;

  std::vector<Change> changes;
  std::vector<Change> uiChanges;
  std::vector<std::pair<int, double>> automated;
  std::atomic<int> uiThreadChanges{0};
  int restores = 0;
};

// Builds a state in the form UnserializeParams reads: one 8-byte double per parameter, in index
// order.
IByteChunk Values(std::initializer_list<double> values)
{
  IByteChunk chunk;
  for (double v : values)
    chunk.Put(&v);
  return chunk;
}

} // namespace

TEST(PluginBase, IdentityAndVersion)
{
  TestPlugin plugin;
  // 0x00020004 gives 20004 as the decimal form of 2.0.4 and 131076 as the raw packed value.
  EXPECT_EQ(plugin.GetPluginVersion(true), 20004);
  EXPECT_EQ(plugin.GetPluginVersion(false), 131076);
  EXPECT_EQ(plugin.GetPluginVersionStr(), "v2.0.4");
  EXPECT_STREQ(plugin.GetPluginName(), "Test");
  EXPECT_EQ(plugin.GetHost(), -1);
  EXPECT_EQ(plugin.GetEditorWidth(), 874);
}

TEST(PluginBase, ParamsRoundTripThroughAChunk)
{
  TestPlugin source;
  source.GetParam(0)->Set(0.25);
  source.GetParam(1)->Set(7);
  source.GetParam(2)->Set(1000);
  IByteChunk chunk;
  ASSERT_TRUE(source.SerializeParams(chunk));
  // Three parameters at 8 bytes each make 24 bytes, which is also the position UnserializeParams
  // returns.
  EXPECT_EQ(chunk.Size(), 3 * 8);

  TestPlugin dest;
  EXPECT_EQ(dest.UnserializeParams(chunk, 0), 24);
  EXPECT_EQ(dest.GetParam(0)->Value(), 0.25);
  EXPECT_EQ(dest.GetParam(1)->Value(), 7);
  EXPECT_EQ(dest.GetParam(2)->Value(), 1000);
}

TEST(PluginBase, ABlockOneValueShortKeepsWhatWasReadAndZeroesTheRest)
{
  TestPlugin plugin;
  const IByteChunk chunk = Values({0.75, 5.0});
  // Only two of the three doubles are present, so the call returns -1 yet keeps the values it did
  // read.
  EXPECT_EQ(plugin.UnserializeParams(chunk, 0), -1);
  EXPECT_EQ(plugin.GetParam(0)->Value(), 0.75);
  EXPECT_EQ(plugin.GetParam(1)->Value(), 5);
  EXPECT_EQ(plugin.GetParam(2)->Value(), 20.0) << "the missing value is a constrained zero";

  // Every parameter is reset to the engine, with the recall source.
  ASSERT_EQ(plugin.changes.size(), 3u);
  for (const auto& change : plugin.changes)
    EXPECT_EQ(change.source, kPresetRecall);
}

TEST(PluginBase, UnreadableStartReadsNothingButStillResets)
{
  TestPlugin plugin;
  const IByteChunk chunk = Values({0.1, 2.0, 30.0});
  // A start of -1, as a failed earlier read returns, reads no value but still sends every
  // parameter to the engine.
  EXPECT_EQ(plugin.UnserializeParams(chunk, -1), -1);
  EXPECT_EQ(plugin.GetParam(0)->Value(), 0.5);
  EXPECT_EQ(plugin.changes.size(), 3u);
}

TEST(PresetList, MakePresetFromChunkFillsTheFirstFreeEntryOnly)
{
  TestPlugin plugin(2);
  const IByteChunk state = Values({0.1, 2.0, 30.0});
  // With only two entries, the third call finds no free entry and changes nothing.
  plugin.MakePresetFromChunk("First", state);
  plugin.MakePresetFromChunk("Second", state);
  plugin.MakePresetFromChunk("Third", state);
  EXPECT_STREQ(plugin.GetPresetName(0), "First");
  EXPECT_STREQ(plugin.GetPresetName(1), "Second");
  EXPECT_STREQ(plugin.GetPresetName(2), "");
  // An out-of-range index gives an empty name, and an unknown or null name gives index 0 rather
  // than an error.
  EXPECT_STREQ(plugin.GetPresetName(-1), "");
  EXPECT_EQ(plugin.GetPresetIdx("Second"), 1);
  EXPECT_EQ(plugin.GetPresetIdx("Nowhere"), 0);
  EXPECT_EQ(plugin.GetPresetIdx(nullptr), 0);
}

TEST(PresetList, RestoringAnEntryLoadsItsState)
{
  TestPlugin plugin(2);
  plugin.MakePresetFromChunk("A", Values({0.1, 2.0, 30.0}));
  plugin.MakePresetFromChunk("B", Values({0.9, 8.0, 300.0}));

  EXPECT_TRUE(plugin.RestorePreset("B"));
  EXPECT_EQ(plugin.GetCurrentPresetIdx(), 1);
  EXPECT_EQ(plugin.GetParam(2)->Value(), 300.0);
  EXPECT_EQ(plugin.restores, 1);

  EXPECT_TRUE(plugin.RestorePreset(0));
  EXPECT_EQ(plugin.GetParam(0)->Value(), 0.1);

  // Null, empty or unknown names, and indices outside 0..1, all fail without moving the current
  // index or calling OnRestoreState.
  for (const char* name : {static_cast<const char*>(nullptr), "", "C"})
    EXPECT_FALSE(plugin.RestorePreset(name));
  EXPECT_FALSE(plugin.RestorePreset(2));
  EXPECT_FALSE(plugin.RestorePreset(-1));
  EXPECT_EQ(plugin.GetCurrentPresetIdx(), 0);
  EXPECT_EQ(plugin.restores, 2);
}

TEST(PresetList, AnUnreadableEntryFailsAndKeepsTheCurrentIndex)
{
  TestPlugin plugin(2);
  plugin.MakePresetFromChunk("Good", Values({0.1, 2.0, 30.0}));
  plugin.MakePresetFromChunk("Empty state", IByteChunk{});
  // An entry with an empty chunk can't be read, so the restore fails before the index or the
  // restore count changes.
  EXPECT_FALSE(plugin.RestorePreset(1));
  EXPECT_EQ(plugin.GetCurrentPresetIdx(), 0);
  EXPECT_EQ(plugin.restores, 0);
}

TEST(PresetList, RestoringAnUninitialisedEntryNamesItAUserPresetAndStoresTheState)
{
  TestPlugin plugin(3);
  plugin.GetParam(0)->Set(0.3);
  // Restoring an entry that isn't initialised names it after its index and stores the current
  // state in it instead of loading anything.
  ASSERT_TRUE(plugin.RestorePreset(1));
  EXPECT_STREQ(plugin.GetPresetName(1), "user preset 1");
  EXPECT_EQ(plugin.GetCurrentPresetIdx(), 1);

  plugin.GetParam(0)->Set(0.6);
  ASSERT_TRUE(plugin.RestorePreset(2));
  EXPECT_STREQ(plugin.GetPresetName(2), "user preset 2");
  EXPECT_EQ(plugin.GetParam(0)->Value(), 0.6) << "nothing was loaded";

  ASSERT_TRUE(plugin.RestorePreset(1));
  EXPECT_EQ(plugin.GetParam(0)->Value(), 0.3) << "the first one kept the state it was given";
}

TEST(PresetList, EnsureDefaultPresetFillsOnlyTheFreeEntries)
{
  const IByteChunk stored = Values({0.9, 8.0, 300.0});
  TestPlugin fresh(3);
  // Entry 1 is marked initialised by hand and given its own state, so EnsureDefaultPreset must
  // leave it alone.
  fresh.GetPreset(1)->initialized = true;
  std::snprintf(fresh.GetPreset(1)->name, sizeof(IPreset::name), "%s", "Kept");
  fresh.GetPreset(1)->chunk.PutChunk(&stored);

  fresh.EnsureDefaultPreset();
  IByteChunk current;
  fresh.SerializeState(current);
  for (int idx : {0, 2})
  {
    EXPECT_STREQ(fresh.GetPresetName(idx), "Empty");
    // Each free entry gets a copy of the state as it stands when EnsureDefaultPreset runs.
    EXPECT_TRUE(fresh.GetPreset(idx)->chunk.IsEqual(current));
  }
  EXPECT_STREQ(fresh.GetPresetName(1), "Kept");
  EXPECT_TRUE(fresh.GetPreset(1)->chunk.IsEqual(stored));

  TestPlugin none(0);
  none.EnsureDefaultPreset();
  EXPECT_EQ(none.NPresets(), 0);
}

TEST(PresetList, ModifyCurrentPresetStoresTheStateAndRenames)
{
  TestPlugin plugin(1);
  plugin.MakePresetFromChunk("Old", Values({0.1, 2.0, 30.0}));
  plugin.GetParam(1)->Set(6);
  // Stores the current state, with Count at 6, into the current entry and renames it.
  plugin.ModifyCurrentPreset("New");
  EXPECT_STREQ(plugin.GetPresetName(0), "New");
  plugin.ModifyCurrentPreset("");
  EXPECT_STREQ(plugin.GetPresetName(0), "New") << "an empty name keeps the old one";
  plugin.GetParam(1)->Set(1);
  ASSERT_TRUE(plugin.RestorePreset(0));
  EXPECT_EQ(plugin.GetParam(1)->Value(), 6);
}

TEST(ParamChangePaths, TheEditorSetsInformsTheHostAndNotifies)
{
  TestPlugin plugin;
  // A normalised 1.0 on the integer range 1..8 sets Count to 8.
  plugin.SendParameterValueFromUI(1, 1.0);
  EXPECT_EQ(plugin.GetParam(1)->Value(), 8);
  ASSERT_EQ(plugin.automated.size(), 1u);
  EXPECT_EQ(plugin.automated[0].first, 1);
  ASSERT_EQ(plugin.changes.size(), 1u);
  EXPECT_EQ(plugin.changes[0].source, kUI);
  ASSERT_EQ(plugin.uiChanges.size(), 1u);
  EXPECT_EQ(plugin.uiChanges[0].source, kUI);

  // Informs the host of every parameter, adding three to the one already recorded.
  plugin.DirtyParametersFromUI();
  EXPECT_EQ(plugin.automated.size(), 4u);
}

TEST(ParamChangePaths, HostAutomationReachesTheEditorThroughTheTimer)
{
  TestPlugin plugin;
  // Changes from the host are held until OnTimer runs, which passes them to OnParamChangeUI in
  // arrival order with kDelegate as the source.
  plugin.SendParameterValueFromAPI(2, 0.0, true);
  plugin.SendParameterValueFromAPI(0, 0.4, false);
  plugin.OnTimer();
  ASSERT_EQ(plugin.uiChanges.size(), 2u);
  EXPECT_EQ(plugin.uiChanges[0].idx, 2);
  EXPECT_EQ(plugin.uiChanges[0].source, kDelegate);
  EXPECT_EQ(plugin.uiChanges[1].idx, 0);
}

TEST(ParamChangePaths, TheRunningTimerDeliversWhileTheEditorIsClosed)
{
  TestPlugin plugin;
  plugin.CreateTimer();
  plugin.SendParameterValueFromAPI(1, 0.5, true);
  // Polls for up to five seconds so that a slow timer thread doesn't fail the test, then checks
  // that exactly one change arrived.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (plugin.uiThreadChanges.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(plugin.uiThreadChanges.load(), 1);
}

TEST(ParamChangePaths, EditorMidiIsQueuedForTheAudioThreadAndDroppedWhenFull)
{
  TestPlugin plugin;
  for (int i = 0; i < 40; ++i)
    plugin.SendMidiMsgFromUI(IMidiMsg{});
  const uint8_t data[600] = {0xF0};
  for (int i = 0; i < 6; ++i)
    plugin.SendSysexMsgFromUI(ISysEx{0, data, 600});

  // Of 40 MIDI messages only 32 fit, and of 6 SysEx messages only 4; the rest are dropped.
  EXPECT_EQ(plugin.mMidiMsgsFromEditor.ElementsAvailable(), 32u);
  EXPECT_EQ(plugin.mSysExDataFromEditor.ElementsAvailable(), 4u);
  SysExData record;
  ASSERT_TRUE(plugin.mSysExDataFromEditor.Pop(record));
  EXPECT_EQ(record.size, 512) << "a long message is cut to the record's size";
}
