// MIDI input and note allocation; audio thread.
#include "Orvo.h"

void Orvo::ProcessMidiMsg(const iplug::IMidiMsg& msg)
{
  mMidiQueue.Add(msg);
  SendMidiMsg(msg);
}

void Orvo::HandleMidiMsg(const iplug::IMidiMsg& /*msg*/)
{
}

void Orvo::NoteOn(const iplug::IMidiMsg& /*msg*/)
{
}

void Orvo::NoteOff(const iplug::IMidiMsg& /*msg*/)
{
}

void Orvo::LimitPolyphony()
{
}
