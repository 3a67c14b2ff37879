// MIDI through the adapter: host events in, the echo out, the editor's messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "FrameworkPlugin.h"
#include "VstHost.h"

namespace {

void ExpectMidiEvent(const SentEvent& sent, int status, int data1, int data2, int deltaFrames)
{
  ASSERT_EQ(sent.type, kVstMidiType);
  const VstMidiEvent& e = sent.midi;
  EXPECT_EQ(e.byteSize, 32);
  EXPECT_EQ(e.deltaFrames, deltaFrames);
  EXPECT_EQ(static_cast<uint8_t>(e.midiData[0]), status);
  EXPECT_EQ(static_cast<uint8_t>(e.midiData[1]), data1);
  EXPECT_EQ(static_cast<uint8_t>(e.midiData[2]), data2);
  EXPECT_EQ(e.midiData[3], 0);
  EXPECT_EQ(e.flags, 0);
  EXPECT_EQ(e.noteLength, 0);
  EXPECT_EQ(e.noteOffset, 0);
  EXPECT_EQ(e.detune, 0);
  EXPECT_EQ(e.noteOffVelocity, 0);
}

} // namespace

TEST(Vst2Midi, EveryChannelMessageIsEchoed)
{
  OrvoHost host;
  const std::vector<std::array<int, 4>> messages = {
    {0x90, 60, 100, 0},  // note on
    {0x81, 60, 0, 10},   // note off, channel 2
    {0xB2, 1, 64, 20},   // controller
    {0xE0, 0, 64, 30},   // pitch bend, centre
    {0xA0, 60, 50, 40},  // polyphonic aftertouch
    {0xD0, 70, 0, 50},   // channel pressure
    {0xC5, 3, 0, 511},   // program change
  };
  EXPECT_EQ(host.SendMidi(messages), 1);
  const std::vector<SentEvent> sent = host.Sent();
  ASSERT_EQ(sent.size(), messages.size());
  for (size_t i = 0; i < messages.size(); ++i)
  {
    SCOPED_TRACE(i);
    ExpectMidiEvent(sent[i], messages[i][0], messages[i][1], messages[i][2], messages[i][3]);
  }
  // A host that turns the echo down changes nothing for the plug-in.
  host.processEventsAnswer = 0;
  EXPECT_EQ(host.SendMidi({{0x80, 60, 0, 0}}), 1);
  EXPECT_EQ(host.Sent().size(), messages.size() + 1);
}

TEST(Vst2Midi, OddEventListsAreSafe)
{
  OrvoHost host;
  EXPECT_EQ(host.Dispatch(effProcessEvents, 0, 0, nullptr), 0);
  EXPECT_EQ(host.SendEvents({}), 1);
  EXPECT_EQ(host.SendEvents({nullptr, nullptr}), 1);
  VstMidiEvent note{};
  note.type = kVstMidiType;
  note.midiData[0] = static_cast<char>(0x90);
  note.midiData[1] = 60;
  note.midiData[2] = 100;
  EXPECT_EQ(host.SendEvents({reinterpret_cast<VstEvent*>(&note)}, -4), 1); // negative count: none

  VstEvent audio{};
  audio.type = kVstAudioType;
  VstEvent unknown{};
  unknown.type = 99;
  VstMidiSysexEvent nullDump{};
  nullDump.type = kVstSysExType;
  nullDump.dumpBytes = 10;
  uint8_t dump[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  VstMidiSysexEvent negative{};
  negative.type = kVstSysExType;
  negative.dumpBytes = -5;
  negative.sysexDump = reinterpret_cast<char*>(dump);
  VstMidiSysexEvent sysex{};
  sysex.type = kVstSysExType;
  sysex.byteSize = sizeof(VstMidiSysexEvent);
  sysex.dumpBytes = sizeof(dump);
  sysex.sysexDump = reinterpret_cast<char*>(dump);
  // byteSize is not trusted: hosts disagree on what it counts. A negative offset
  // counts from the block's start.
  VstMidiEvent oddSize = note;
  oddSize.byteSize = -1;
  oddSize.deltaFrames = -100;
  EXPECT_EQ(host.SendEvents({&audio, &unknown, reinterpret_cast<VstEvent*>(&nullDump),
                             reinterpret_cast<VstEvent*>(&negative), reinterpret_cast<VstEvent*>(&sysex),
                             reinterpret_cast<VstEvent*>(&oddSize)}),
            1);

  // Only the note came back: the engine passes on channel messages, not system exclusive.
  const std::vector<SentEvent> sent = host.Sent();
  ASSERT_EQ(sent.size(), 1u);
  ExpectMidiEvent(sent[0], 0x90, 60, 100, 0);
  EXPECT_GT(host.Render(1024).Peak(), 0.0);
}

TEST(Vst2Midi, IncomingMessagesReachTheEditorUntilItsQueueIsFull)
{
  FrameworkHost host;
  host.Start();
  std::vector<std::array<int, 4>> messages;
  for (int i = 0; i < 40; ++i)
    messages.push_back({0x90, i, 100, i});
  host.SendMidi(messages);
  host.plug->DrainToEditor();
  ASSERT_EQ(host.plug->editorMidi.size(), 32u);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(host.plug->editorMidi[i], iplug::IMidiMsg(i, 0x90, static_cast<uint8_t>(i), 100));
}

TEST(Vst2Midi, EditorMessagesGoInBeforeTheBlockAndSysExOutAfterIt)
{
  FrameworkHost host;
  host.Start();
  const uint8_t dump[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};
  host.plug->SendSysexMsgFromUI(iplug::ISysEx(7, dump, sizeof(dump)));
  host.plug->SendMidiMsgFromUI(iplug::IMidiMsg(3, 0xB0, 74, 20));
  host.ClearRecords();
  host.Render(64);

  // The framework's plug-in passes MIDI through, so the editor's message comes back.
  const std::vector<SentEvent> sent = host.Sent();
  ASSERT_EQ(sent.size(), 2u);
  ExpectMidiEvent(sent[0], 0xB0, 74, 20, 3);
  EXPECT_EQ(sent[1].type, kVstSysExType);
  EXPECT_EQ(sent[1].byteSize, 48);
  EXPECT_EQ(sent[1].deltaFrames, 7);
  EXPECT_EQ(sent[1].sysex, std::vector<uint8_t>(dump, dump + sizeof(dump)));

  // The MIDI event went out during the block, after the host was asked for its time.
  const std::vector<HostCallRecord> calls = host.Calls();
  auto at = [&](VstInt32 opcode) {
    return std::find_if(calls.begin(), calls.end(), [opcode](const HostCallRecord& c) { return c.opcode == opcode; }) -
           calls.begin();
  };
  EXPECT_LT(at(audioMasterGetCurrentProcessLevel), at(audioMasterProcessEvents));

  host.ClearRecords();
  host.Render(64);
  EXPECT_TRUE(host.Sent().empty()); // sent once only
}
