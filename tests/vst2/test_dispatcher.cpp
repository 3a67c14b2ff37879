// The dispatcher, opcode by opcode, with the arguments hosts send and odd ones.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

#include "FrameworkPlugin.h"
#include "OrvoParamIndex.h"
#include "VstHost.h"

using namespace orvo_index;

TEST(Vst2Dispatcher, FixedAnswers)
{
  OrvoHost host;
  // The four-character code made from 'N', 'v', 'E', 'f'.
  EXPECT_EQ(host.Dispatch(effIdentify), VstFourCC('N', 'v', 'E', 'f'));
  EXPECT_EQ(host.Dispatch(effGetVstVersion), 2400);
  EXPECT_EQ(host.Dispatch(effGetVendorVersion), 20004);
  EXPECT_EQ(host.Dispatch(effGetPlugCategory), kPlugCategSynth);
  // Answers 0 for the tail size.
  EXPECT_EQ(host.Dispatch(effGetTailSize), 0);
  // Opcodes the adapter does not handle, and numbers that are no opcode at all.
  for (VstInt32 opcode : {static_cast<VstInt32>(effGetVu), static_cast<VstInt32>(effEditIdle),
                          static_cast<VstInt32>(effKeysRequired), static_cast<VstInt32>(effStartProcess),
                          static_cast<VstInt32>(effGetNumMidiOutputChannels), 200, -5, INT_MAX})
    EXPECT_EQ(host.Dispatch(opcode, -1, -1, nullptr), 0) << opcode;
}

TEST(Vst2Dispatcher, NamesOfThePlugin)
{
  OrvoHost host;
  VstIntPtr result = 0;
  EXPECT_EQ(host.Text(effGetEffectName, 0, &result), "Orvo");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(host.Text(effGetVendorString, 0, &result), "Glimmerwerk");
  EXPECT_EQ(result, 1);
  // The product string comes back empty, yet the call still answers 1.
  EXPECT_EQ(host.Text(effGetProductString, 0, &result), "");
  EXPECT_EQ(result, 1);
  // With a null buffer, each of the three name opcodes answers 0.
  for (VstInt32 opcode : {effGetEffectName, effGetVendorString, effGetProductString})
    EXPECT_EQ(host.Dispatch(opcode, 0, 0, nullptr), 0);
}

TEST(Vst2Dispatcher, ParameterTexts)
{
  OrvoHost host;
  EXPECT_EQ(host.Text(effGetParamName, kMasterVol), "MasterVol");
  // MasterVol starts at 0.5 and is shown with two decimals.
  EXPECT_EQ(host.Text(effGetParamDisplay, kMasterVol), "0.50");
  EXPECT_EQ(host.Text(effGetParamLabel, kMasterPitch), "st.");
  EXPECT_EQ(host.Text(effGetParamName, kInternalRate), "InternalSampleRate");
  // InternalRate starts at "x1", the third of its five entries.
  EXPECT_EQ(host.Text(effGetParamDisplay, kInternalRate), "x1");
  EXPECT_EQ(host.Text(effGetParamDisplay, kSlide), "off");
  EXPECT_EQ(host.Text(effGetParamName, kLastParam).empty(), false);

  // Out of range: nothing written, 0 returned; a null buffer is harmless.
  for (VstInt32 opcode : {effGetParamName, effGetParamDisplay, effGetParamLabel})
  {
    // The indices tried are one below the first, one past the last (146), and the lowest int. The
    // result starts at -1, so reading 0 proves that the call answered.
    for (VstInt32 idx : {-1, 146, INT_MIN})
    {
      VstIntPtr result = -1;
      EXPECT_EQ(host.Text(opcode, idx, &result), "untouched") << opcode << " " << idx;
      EXPECT_EQ(result, 0);
    }
    // A valid index with a null buffer answers 0.
    EXPECT_EQ(host.Dispatch(opcode, kMasterVol, 0, nullptr), 0);
  }
}

TEST(Vst2Dispatcher, GetAndSetParameter)
{
  OrvoHost host;
  host.Set(kMasterVol, 0.25f);
  EXPECT_FLOAT_EQ(host.Get(kMasterVol), 0.25f);
  EXPECT_EQ(host.Text(effGetParamDisplay, kMasterVol), "0.25");
  host.Set(kInternalRate, 1.f);
  // A normalised 1.0 selects the last entry of the five, "x4".
  EXPECT_EQ(host.Text(effGetParamDisplay, kInternalRate), "x4");

  // Values outside 0..1 and NaN are clipped or give the default; bad indices do nothing.
  host.Set(kMasterVol, 7.f);
  EXPECT_FLOAT_EQ(host.Get(kMasterVol), 1.f);
  host.Set(kMasterVol, NAN);
  // NaN gives MasterVol its default of 0.5.
  EXPECT_FLOAT_EQ(host.Get(kMasterVol), 0.5f);
  host.Set(-1, 0.3f);
  host.Set(146, 0.3f);
  EXPECT_EQ(host.Get(-1), 0.f);
  EXPECT_EQ(host.Get(146), 0.f);
  // None of the host's Set calls above leads to an audioMasterAutomate call.
  EXPECT_EQ(host.Count(audioMasterAutomate), 0); // host changes are not reported back
}

TEST(Vst2Dispatcher, CanBeAutomated)
{
  OrvoHost host;
  EXPECT_EQ(host.Dispatch(effCanBeAutomated, 0), 1);
  // The last index, 145, can be automated; -1 and 146 are outside the range and answer 0.
  EXPECT_EQ(host.Dispatch(effCanBeAutomated, kLastParam), 1);
  EXPECT_EQ(host.Dispatch(effCanBeAutomated, -1), 0);
  EXPECT_EQ(host.Dispatch(effCanBeAutomated, 146), 0);
}

TEST(Vst2Dispatcher, StringToParameter)
{
  OrvoHost host;
  char text[] = "0.3";
  // The text is read in display units. MasterVol spans 0 to 1, so "0.3" gives a normalised value
  // of about 0.3.
  EXPECT_EQ(host.Dispatch(effString2Parameter, kMasterVol, 0, text), 1);
  EXPECT_NEAR(host.Get(kMasterVol), 0.3f, 1e-6);
  char rate[] = "x2";
  // An enum parameter accepts the text of one of its entries.
  EXPECT_EQ(host.Dispatch(effString2Parameter, kInternalRate, 0, rate), 1);
  EXPECT_EQ(host.Text(effGetParamDisplay, kInternalRate), "x2");
  char tooBig[] = "1e300";
  EXPECT_EQ(host.Dispatch(effString2Parameter, kMasterVol, 0, tooBig), 1);
  // "1e300" is clipped to the top of the range, a normalised 1.
  EXPECT_FLOAT_EQ(host.Get(kMasterVol), 1.f);

  // A null text changes nothing but still answers for a valid index.
  EXPECT_EQ(host.Dispatch(effString2Parameter, kMasterVol, 0, nullptr), 1);
  EXPECT_FLOAT_EQ(host.Get(kMasterVol), 1.f);
  EXPECT_EQ(host.Dispatch(effString2Parameter, -1, 0, text), 0);
  EXPECT_EQ(host.Dispatch(effString2Parameter, 146, 0, text), 0);

  // A text without terminator is read up to a limit, never to a crash.
  std::vector<char> unterminated(4096, '5');
  EXPECT_EQ(host.Dispatch(effString2Parameter, kPolyphony, 0, unterminated.data()), 1);
  // 4096 fives are read as a very large number, which is clipped to Polyphony's highest value,
  // 128.
  EXPECT_EQ(host.Text(effGetParamDisplay, kPolyphony), "128");
}

TEST(Vst2Dispatcher, ParameterProperties)
{
  OrvoHost host;
  VstParameterProperties props;

  // Filling the struct with 0x55 makes any field the plug-in did not write stand out.
  std::memset(&props, 0x55, sizeof(props));
  ASSERT_EQ(host.Dispatch(effGetParameterProperties, kPolyphony, 0, &props), 1);
  EXPECT_EQ(props.flags, kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep);
  EXPECT_EQ(props.minInteger, 1);
  EXPECT_EQ(props.maxInteger, 128);
  EXPECT_EQ(props.stepInteger, 1);
  EXPECT_EQ(props.largeStepInteger, 1);

  ASSERT_EQ(host.Dispatch(effGetParameterProperties, kInternalRate, 0, &props), 1);
  EXPECT_EQ(props.flags, kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep);
  EXPECT_EQ(props.minInteger, 0);
  // 0 to 4 are the indices of InternalRate's five entries.
  EXPECT_EQ(props.maxInteger, 4);
  EXPECT_STREQ(props.label, ""); // the value has a display text

  ASSERT_EQ(host.Dispatch(effGetParameterProperties, kSlide, 0, &props), 1);
  // A bool parameter sets only the switch flag.
  EXPECT_EQ(props.flags, kVstParameterIsSwitch);

  ASSERT_EQ(host.Dispatch(effGetParameterProperties, kMasterPitch, 0, &props), 1);
  EXPECT_EQ(props.flags, kVstParameterUsesFloatStep);
  EXPECT_FLOAT_EQ(props.stepFloat, 0.01f);
  EXPECT_FLOAT_EQ(props.smallStepFloat, 0.01f);
  // The float step, the small step and the large step are all 0.01.
  EXPECT_FLOAT_EQ(props.largeStepFloat, 0.01f);
  EXPECT_STREQ(props.label, "st.");

  EXPECT_EQ(host.Dispatch(effGetParameterProperties, -1, 0, &props), 0);
  EXPECT_EQ(host.Dispatch(effGetParameterProperties, 146, 0, &props), 0);
  // An out-of-range index and a null struct both answer 0.
  EXPECT_EQ(host.Dispatch(effGetParameterProperties, 0, 0, nullptr), 0);
}

TEST(Vst2Dispatcher, ProgramsStayWithTheStateChunks)
{
  OrvoHost host;
  const VstIntPtr program = host.Dispatch(effGetProgram);
  host.Set(kMasterVol, 0.8f);
  // State travels as chunks, so selecting a program changes nothing.
  EXPECT_EQ(host.Dispatch(effSetProgram, 0, 5), 0);
  EXPECT_EQ(host.Dispatch(effGetProgram), program);
  // MasterVol keeps the 0.8 it was set to before effSetProgram.
  EXPECT_FLOAT_EQ(host.Get(kMasterVol), 0.8f);

  VstIntPtr result = 0;
  for (VstInt32 idx : {-1, 100000})
  {
    // For -1 and 100000, the buffer gets an empty string and the answer is 0.
    EXPECT_EQ(host.Text(effGetProgramNameIndexed, idx, &result), "");
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(host.Dispatch(effGetProgramNameIndexed, 0, 0, nullptr), 0);
  EXPECT_EQ(host.Dispatch(effSetProgramName, 0, 0, nullptr), 0);
  EXPECT_EQ(host.Dispatch(effGetProgramName, 0, 0, nullptr), 0);
}

TEST(Vst2Dispatcher, ProgramNames)
{
  FrameworkHost host(3);
  // Called before Start, so the presets have names when the host asks.
  host.plug->EnsureDefaultPreset();
  host.Start();
  VstIntPtr result = 0;
  EXPECT_EQ(host.Text(effGetProgramNameIndexed, 2, &result), "Empty");
  EXPECT_EQ(result, 1);
  // Index 3 lies past the three presets: the name is empty and the answer is 0.
  EXPECT_EQ(host.Text(effGetProgramNameIndexed, 3, &result), "");
  EXPECT_EQ(result, 0);

  char name[] = "Night Pad";
  // Renaming answers 0, yet the name still takes effect, and only on the current program, 0.
  EXPECT_EQ(host.Dispatch(effSetProgramName, 0, 0, name), 0);
  EXPECT_EQ(host.Text(effGetProgramName), "Night Pad");
  EXPECT_EQ(host.Text(effGetProgramNameIndexed, 0), "Night Pad");
  EXPECT_EQ(host.Text(effGetProgramNameIndexed, 1), "Empty");

  // A name without terminator is cut, not overrun.
  std::vector<char> unterminated(4096, 'n');
  EXPECT_EQ(host.Dispatch(effSetProgramName, 0, 0, unterminated.data()), 0);
  EXPECT_EQ(host.Text(effGetProgramName).size(), 63u); // cut to the host's buffer
}

TEST(Vst2Dispatcher, Pins)
{
  OrvoHost host;
  VstPinProperties pin{};
  ASSERT_EQ(host.Dispatch(effGetOutputProperties, 0, 0, &pin), 1);
  // Output 0 is active and starts a stereo pair, labelled "Output 1".
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
  EXPECT_STREQ(pin.label, "Output 1");
  ASSERT_EQ(host.Dispatch(effGetOutputProperties, 1, 0, &pin), 1);
  EXPECT_EQ(pin.flags, kVstPinIsActive); // the last channel starts no pair
  EXPECT_STREQ(pin.label, "Output 2");

  // -1, 2 (one past the two outputs) and 146 are all refused.
  for (VstInt32 idx : {-1, 2, 146})
    EXPECT_EQ(host.Dispatch(effGetOutputProperties, idx, 0, &pin), 0) << idx;
  for (VstInt32 idx : {-1, 0, 1})
    EXPECT_EQ(host.Dispatch(effGetInputProperties, idx, 0, &pin), 0) << idx; // no inputs
  EXPECT_EQ(host.Dispatch(effGetOutputProperties, 0, 0, nullptr), 0);
}

TEST(Vst2Dispatcher, SpeakerArrangements)
{
  OrvoHost host;
  VstSpeakerArrangement* input = nullptr;
  VstSpeakerArrangement* output = nullptr;
  // The value carries the address of the input pointer and ptr the address of the output pointer.
  // The plug-in points both at its own records.
  EXPECT_EQ(host.Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output), 1);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(input->type, kSpeakerArrEmpty);
  EXPECT_EQ(input->numChannels, 0);
  EXPECT_EQ(output->type, kSpeakerArrStereo);
  EXPECT_EQ(output->numChannels, 2);
  // Null for both pointers still answers 1.
  EXPECT_EQ(host.Dispatch(effGetSpeakerArrangement, 0, 0, nullptr), 1);

  // One output channel: the plug-in writes the first array only.
  VstSpeakerArrangement mono{};
  mono.type = kSpeakerArrMono;
  mono.numChannels = 1;
  // The arrangement goes in through ptr, which is the output side.
  EXPECT_EQ(host.Dispatch(effSetSpeakerArrangement, 0, 0, &mono), 1);
  host.SendMidi({{0x90, 60, 100, 0}});
  TestHost::Audio audio = host.Render(1024);
  double leftPeak = 0.0;
  for (float s : audio.left)
    leftPeak = std::max(leftPeak, static_cast<double>(std::fabs(s)));
  EXPECT_GT(leftPeak, 0.01);
  // Render fills both buffers with 1.0 before processing, so 1.0 means a sample the plug-in did
  // not write.
  for (float s : audio.right)
    ASSERT_EQ(s, 1.f); // untouched host memory

  // Odd counts are clipped; null arrangements are skipped.
  VstSpeakerArrangement odd{};
  // A negative count for the input, passed through value.
  odd.numChannels = -3;
  EXPECT_EQ(host.Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&odd), nullptr), 1);
  odd.numChannels = 1000;
  EXPECT_EQ(host.Dispatch(effSetSpeakerArrangement, 0, 0, &odd), 1);
  audio = host.Render(512);
  // With the output count of 1000 clipped, the right channel is written again.
  EXPECT_NE(audio.right[0], 1.f);
}

TEST(Vst2Dispatcher, EditorWithoutWindowYet)
{
  OrvoHost host;
  ERect* rect = nullptr;
  EXPECT_EQ(host.Dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, 631);
  // Before any window exists, the rectangle is 874 wide and 631 high, starting at 0, 0.
  EXPECT_EQ(rect->right, 874);
  EXPECT_EQ(host.Dispatch(effEditGetRect, 0, 0, nullptr), 0);
  // Opening the editor with a null parent answers 0.
  EXPECT_EQ(host.Dispatch(effEditOpen, 0, 0, nullptr), 0);
  // Closing answers 1 even though nothing was opened.
  EXPECT_EQ(host.Dispatch(effEditClose), 1);
  // Key presses are not taken, so both answer 0.
  EXPECT_EQ(host.Dispatch(effEditKeyDown, 'a', 0), 0);
  EXPECT_EQ(host.Dispatch(effEditKeyUp, 'a', 0), 0);
}

TEST(Vst2Dispatcher, MidiKeyNamesAreEmpty)
{
  OrvoHost host;
  MidiKeyName key{};
  key.thisKeyNumber = 60;
  std::snprintf(key.keyName, sizeof(key.keyName), "stale");
  // The name filled in beforehand is cleared to an empty string, and the answer is 0.
  EXPECT_EQ(host.Dispatch(effGetMidiKeyName, 0, 0, &key), 0);
  EXPECT_STREQ(key.keyName, "");
  EXPECT_EQ(host.Dispatch(effGetMidiKeyName, 0, 0, nullptr), 0);
}

TEST(Vst2Dispatcher, CanDo)
{
  OrvoHost host;
  const std::pair<const char*, VstIntPtr> cases[] = {
    {"receiveVstTimeInfo", 1},
    {"receiveVstEvents", 1},
    {"receiveVstMidiEvent", 1},
    {"sendVstEvents", 1},
    {"sendVstMidiEvent", 1},
    {"hasCockosExtensions", 0xbeef0000},
    {"hasCockosViewAsConfig", 0xbeef0000},
    {"wantsChannelCountNotifications", 1},
    {"receiveVstSysexEvent", 0},
    {"", 0},
  };
  for (const auto& [text, answer] : cases)
  {
    // A copy, because the dispatcher takes a non-const pointer.
    std::string copy = text;
    EXPECT_EQ(host.Dispatch(effCanDo, 0, 0, copy.data()), answer) << text;
  }
  // A null text answers 0.
  EXPECT_EQ(host.Dispatch(effCanDo, 0, 0, nullptr), 0);
}

TEST(Vst2Dispatcher, CanDoRecordsTheCockosExtensions)
{
  TestHost host;
  // Built with a null host callback. The instance is freed by effClose when the host closes it in
  // its destructor.
  auto* plug = new FrameworkPlugin(nullptr);
  host.Adopt(&plug->GetAEffect());
  char extensions[] = "hasCockosExtensions";
  char viewAsConfig[] = "hasCockosViewAsConfig";
  EXPECT_EQ(plug->GetHostExtensions(), 0);
  host.Dispatch(effCanDo, 0, 0, extensions);
  // The answer goes from 0 to 1 after the first string and to 3 after the second.
  EXPECT_EQ(plug->GetHostExtensions(), 1);
  host.Dispatch(effCanDo, 0, 0, viewAsConfig);
  EXPECT_EQ(plug->GetHostExtensions(), 3);
}

TEST(Vst2Dispatcher, VendorSpecificHostExtensions)
{
  OrvoHost host;
  char buffer[256];

  // Display of a normalised value, whether or not the host announced the extensions.
  std::snprintf(buffer, sizeof(buffer), "untouched");
  // The index names the request, the value is the parameter, and opt is the normalised value to
  // show. The answer is 0xbeef, and the buffer gets the text for 1.0.
  EXPECT_EQ(host.Dispatch(effVendorSpecific, effGetParamDisplay, kInternalRate, buffer, 1.f), 0xbeef);
  EXPECT_STREQ(buffer, "x4");
  std::snprintf(buffer, sizeof(buffer), "untouched");
  // Index 146 still answers 0xbeef but writes nothing.
  EXPECT_EQ(host.Dispatch(effVendorSpecific, effGetParamDisplay, 146, buffer, 1.f), 0xbeef);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(host.Dispatch(effVendorSpecific, effGetParamDisplay, kInternalRate, nullptr, 1.f), 0);

  // Text to a normalised value, printed in place; an empty text stays as it is.
  std::snprintf(buffer, sizeof(buffer), "x2");
  EXPECT_EQ(host.Dispatch(effVendorSpecific, effString2Parameter, kInternalRate, buffer), 0xbeef);
  // "x2" is entry 3 of 0 to 4, and 3 / 4 = 0.75, printed with 17 decimals.
  EXPECT_STREQ(buffer, "0.75000000000000000");
  buffer[0] = '\0';
  buffer[1] = 'z';
  EXPECT_EQ(host.Dispatch(effVendorSpecific, effString2Parameter, kInternalRate, buffer), 0xbeef);
  // An empty text answers 0xbeef and leaves both bytes as they were.
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'z');
  EXPECT_EQ(host.Dispatch(effVendorSpecific, effString2Parameter, -1, buffer), 0);
  EXPECT_EQ(host.Dispatch(effVendorSpecific, effString2Parameter, kInternalRate, nullptr), 0);
  // The parameter itself does not change.
  EXPECT_EQ(host.Text(effGetParamDisplay, kInternalRate), "x1");

  // Integer steps: switches and two-value lists only.
  const std::pair<VstIntPtr, VstIntPtr> steps[] = {
    {kSlide, 0xbeef}, {kSlideMode, 0xbeef}, {kPolyMode, 0}, {kPolyphony, 0}, {kMasterVol, 0}, {-1, 0}, {146, 0}};
  // Only kSlide (a bool) and kSlideMode (an enum of 2) answer. PolyMode has three entries, and
  // Polyphony and MasterVol are not lists.
  for (const auto& [param, answer] : steps)
    EXPECT_EQ(host.Dispatch(effVendorSpecific, kVstParameterUsesIntStep, param), answer) << param;

  // An unknown request index answers 0.
  EXPECT_EQ(host.Dispatch(effVendorSpecific, 12345, 0, buffer), 0);
  // Carla's screen scale is taken, whatever the value.
  EXPECT_EQ(host.Dispatch(effVendorSpecific, VstFourCC('P', 'r', 'e', 'S'), VstFourCC('A', 'e', 'C', 's'), nullptr, 2.f),
            1);
  EXPECT_EQ(host.Dispatch(effVendorSpecific, VstFourCC('P', 'r', 'e', 'S'), VstFourCC('A', 'e', 'C', 's'), nullptr, NAN),
            1);
}

TEST(Vst2Dispatcher, SetupWithOddValues)
{
  OrvoHost host;
  // Rates of zero, minus 44100, NaN and infinity follow one another, each replacing the last.
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, 0.f);
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, -44100.f);
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, NAN);
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, INFINITY);
  // Block sizes of -1, 2^40 and finally 0.
  host.Dispatch(effSetBlockSize, 0, -1);
  host.Dispatch(effSetBlockSize, 0, static_cast<VstIntPtr>(1) << 40);
  host.Dispatch(effSetBlockSize, 0, 0);
  // Turning processing off and on applies the last rate and block size given.
  host.Restart();
  EXPECT_EQ(host.Render(512).Peak(), 0.0); // block size 0: silence, nothing overrun

  // A valid rate and block size, then a restart, bring sound back.
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, 96000.f);
  host.Dispatch(effSetBlockSize, 0, 64);
  host.Restart();
  host.SendMidi({{0x90, 69, 100, 0}});
  // Host blocks of 1000 against a block size of 64: four full blocks and a last one of 96.
  EXPECT_GT(host.Render(4096, 1000).Peak(), 0.01); // host blocks above the block size
}

TEST(Vst2Dispatcher, CallsAfterOpenAreAnsweredBeforeOpenToo)
{
  // Hosts scan plug-ins by asking for names and properties without effOpen.
  PluginLibrary library;
  TestHost host;
  // The instance is created but not started, so effOpen is never sent.
  ASSERT_NE(host.Create(library.Main()), nullptr);
  EXPECT_EQ(host.Text(effGetEffectName), "Orvo");
  EXPECT_EQ(host.Text(effGetParamName, kMasterVol), "MasterVol");
  ERect* rect = nullptr;
  EXPECT_EQ(host.Dispatch(effEditGetRect, 0, 0, &rect), 1);
  // None of these calls made the plug-in ask the host for its product string.
  EXPECT_EQ(host.Count(audioMasterGetProductString), 0);
  // The instance is closed with effClose while the library is still loaded.
  host.Close();
}
