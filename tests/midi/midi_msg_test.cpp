/*
 * Checks how IMidiMsg reads and builds raw MIDI bytes. The status byte gives both the message kind
 * (high nibble) and the channel (low nibble), and the accessors return -1 when asked about a kind
 * they do not cover. The make functions clamp or mask values that are out of range. SysExData
 * copies a bounded number of bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "IPlugMidi.h"

using iplug::IMidiMsg;
using iplug::SysExData;

// Pitch bend joins data1 (low seven bits) and data2 (high seven bits) into one 14-bit value,
// centres it at 8192 and scales it by 1/8192. For example, (127,127) gives 16383, and
// (16383-8192)/8192 = 8191/8192; (1,64) gives 8193, which is 1/8192; (0,0) gives -1.
TEST(MidiMsg, PitchBendFromDataBytes)
{
  struct Case
  {
    uint8_t data1, data2;
    double bend;
  };
  for (const Case& c : {Case{0, 64, 0.0}, Case{0, 0, -1.0}, Case{127, 127, 8191.0 / 8192.0}, Case{1, 64, 1.0 / 8192.0}})
  {
    SCOPED_TRACE(testing::Message() << int(c.data1) << "," << int(c.data2));
    EXPECT_DOUBLE_EQ(IMidiMsg(0, 0xE3, c.data1, c.data2).PitchBend(), c.bend);
  }
  EXPECT_EQ(IMidiMsg(0, 0xB0, 0, 0).PitchBend(), 0.0) << "only pitch wheel messages bend";
  // The expected value is what keeping only the low seven bits of each byte gives: 0x7F,0x7F makes
  // 16383, which is 8191/8192.
  EXPECT_EQ(IMidiMsg(0, 0xE0, 0xFF, 0xFF).PitchBend(), 8191.0 / 8192.0) << "stray top bits stay in range";
}

// Status bytes below 0x80 are data bytes and those from 0xF0 up are system messages, so both give
// kNone. Any low nibble is accepted, since it is the channel: 0x9C is a note on for channel 12.
TEST(MidiMsg, KindIsTheHighNibbleOfChannelMessagesOnly)
{
  struct Case
  {
    uint8_t status;
    IMidiMsg::EStatusMsg kind;
  };
  const std::vector<Case> cases = {
    {0x00, IMidiMsg::kNone},          {0x45, IMidiMsg::kNone},          {0x7F, IMidiMsg::kNone},
    {0x80, IMidiMsg::kNoteOff},       {0x9F, IMidiMsg::kNoteOn},        {0xA0, IMidiMsg::kPolyAftertouch},
    {0xB5, IMidiMsg::kControlChange}, {0xC0, IMidiMsg::kProgramChange}, {0xD0, IMidiMsg::kChannelAftertouch},
    {0xEF, IMidiMsg::kPitchWheel},    {0xF0, IMidiMsg::kNone},          {0xF8, IMidiMsg::kNone},
    {0xFF, IMidiMsg::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IMidiMsg(0, c.status, 60, 100).Kind(), c.kind) << std::hex << int(c.status);
  EXPECT_EQ(IMidiMsg(0, 0x9C, 60, 100).Channel(), 12);
}

// Note number is answered for note on, note off and poly aftertouch, but velocity only for note on
// and off. Controller value 127 maps to 1.0 and 0 maps to 0.0.
TEST(MidiMsg, AccessorsAnswerOnlyForTheirKinds)
{
  const IMidiMsg noteOn(0, 0x90, 60, 100);
  const IMidiMsg noteOff(0, 0x80, 61, 30);
  const IMidiMsg polyAt(0, 0xA0, 62, 50);
  const IMidiMsg cc(0, 0xB0, 74, 127);
  const IMidiMsg pressure(0, 0xD0, 90, 0);
  const IMidiMsg clock(0, 0xF8, 0, 0);

  EXPECT_EQ(noteOn.NoteNumber(), 60);
  EXPECT_EQ(noteOff.NoteNumber(), 61);
  EXPECT_EQ(polyAt.NoteNumber(), 62);
  EXPECT_EQ(cc.NoteNumber(), -1);
  EXPECT_EQ(clock.NoteNumber(), -1);

  EXPECT_EQ(noteOn.Velocity(), 100);
  EXPECT_EQ(noteOff.Velocity(), 30);
  EXPECT_EQ(polyAt.Velocity(), -1);

  EXPECT_EQ(cc.ControllerNumber(), 74);
  EXPECT_DOUBLE_EQ(cc.ControllerValue(), 1.0);
  EXPECT_DOUBLE_EQ(IMidiMsg(0, 0xB0, 1, 0).ControllerValue(), 0.0);

  EXPECT_EQ(pressure.ChannelPressure(), 90);
  EXPECT_EQ(noteOn.ChannelPressure(), -1);
}

TEST(MidiMsg, MakersBuildWhatTheAccessorsRead)
{
  // The arguments are note, velocity, offset and channel: channel 3 shows up as status 0x93 and
  // offset 17 as the message offset.
  const IMidiMsg on = IMidiMsg::MakeNoteOn(64, 90, 17, 3);
  EXPECT_EQ(on, IMidiMsg(17, 0x93, 64, 90));

  EXPECT_EQ(IMidiMsg::MakeNoteOff(64, 0), IMidiMsg(0, 0x80, 64, 0));
  // A value of 200 clamps to 127, and channel 18 keeps only its low nibble, 18 & 0x0F = 2, which
  // gives status 0xB2.
  EXPECT_EQ(IMidiMsg::MakeControlChange(1, 200, 5, 18), IMidiMsg(5, 0xB2, 1, 127)) << "value clamped, channel masked";
  EXPECT_EQ(IMidiMsg::MakeChannelPressure(-4), IMidiMsg(0, 0xD0, 0, 0));

  // A bend of 0 is the centre value 8192, that is data1 0 and data2 64. Values past +1 stop at the
  // largest bend, 8191/8192, and NaN becomes no bend.
  EXPECT_EQ(IMidiMsg::MakePitchBend(0.0), IMidiMsg(0, 0xE0, 0, 64));
  EXPECT_EQ(IMidiMsg::MakePitchBend(-1.0).PitchBend(), -1.0);
  EXPECT_EQ(IMidiMsg::MakePitchBend(1.0).PitchBend(), 8191.0 / 8192.0);
  EXPECT_EQ(IMidiMsg::MakePitchBend(5.0).PitchBend(), 8191.0 / 8192.0);
  EXPECT_EQ(IMidiMsg::MakePitchBend(0.5).PitchBend(), 0.5);
  EXPECT_EQ(IMidiMsg::MakePitchBend(std::numeric_limits<double>::quiet_NaN()).PitchBend(), 0.0);
}

// Only the first 512 bytes of a longer source are kept, and the bytes after a short copy read as
// zero. A null source or a negative size gives an empty message.
TEST(SysExData, CopiesAtMostItsCapacity)
{
  std::vector<uint8_t> bytes(600);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i);

  const SysExData shortMsg(7, 3, bytes.data());
  EXPECT_EQ(shortMsg.offset, 7);
  EXPECT_EQ(shortMsg.size, 3);
  EXPECT_EQ(shortMsg.data[2], 2);
  EXPECT_EQ(shortMsg.data[3], 0);

  const SysExData longMsg(0, 600, bytes.data());
  EXPECT_EQ(longMsg.size, 512);
  EXPECT_EQ(longMsg.data[511], static_cast<uint8_t>(511));

  EXPECT_EQ(SysExData(0, 10, nullptr).size, 0);
  EXPECT_EQ(SysExData(0, -5, bytes.data()).size, 0);
}
