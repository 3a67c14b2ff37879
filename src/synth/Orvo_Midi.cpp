// MIDI input and note allocation; audio thread.
#include <algorithm>

#include "Orvo.h"

namespace {

// Length in ms of the fade a MIDI source value takes to reach a new value. SetMidiSource restarts
// that source's smoother with it.
constexpr double kControllerFadeMs = 4.0;
// Smoothing time in ms that a new voice's per-filter frequency, Q and gain smoothers start with in
// NoteOn.
constexpr double kFilterSmoothMs = 3.125;
// Slide time used when Slide is off, so pitch still goes through the smoother but settles within
// about one sample (a sample at 48 kHz lasts about 0.021 ms).
constexpr double kSlideOffTimeMs = 0.01;

constexpr int kNoteNumberless = -1;

/** The note number of a note-off, note-on or key pressure; -1 for other messages. */
int NoteNumber(const iplug::IMidiMsg& msg)
{
  // The high nibble of the status byte is the message kind: 8 is note-off, 9 note-on and 10 key
  // pressure. Only these carry a note number in data1.
  const int kind = msg.status >> 4;
  return kind >= 8 && kind <= 10 ? msg.data1 : kNoteNumberless;
}

/** The MIDI source (entry of the MIDI source values) a controller drives; -1 for none. */
int ControllerSource(int controller)
{
  // Controllers map to MIDI source entries from 2 upward, because HandleMidiMsg gives entry 0 to
  // pitch bend and entry 1 to channel pressure.
  switch (controller)
  {
    case 1: return 2;
    case 2: return 3;
    case 4: return 4;
    case 11: return 5;
    case 74: return 6;
    default: return -1;
  }
}

double RandomUnit(std::mt19937& generator)
{
  // mt19937 yields 0 to 2^32 - 1, so dividing by that maximum gives a value in [0, 1] with both
  // ends reachable.
  return generator() / 4294967295.0;
}

void Remove(std::vector<int>& notes, int note)
{
  // Erase-remove drops every copy of the note, not only the first.
  notes.erase(std::remove(notes.begin(), notes.end(), note), notes.end());
}

bool Contains(const std::vector<int>& notes, int note)
{
  return std::find(notes.begin(), notes.end(), note) != notes.end();
}

bool InFastRelease(const SVoiceState& voice)
{
  // A voice counts as ending only when both envelopes are in fast release. LimitPolyphony skips
  // such voices, and TakeVoice steals them first.
  return voice.env[0].stage == kEnvFastRelease && voice.env[1].stage == kEnvFastRelease;
}

} // namespace

void Orvo::ProcessMidiMsg(const iplug::IMidiMsg& msg)
{
  // Each message is queued for HandleMidiMsg on the audio pass and is also sent on to the MIDI
  // output.
  mMidiQueue.Add(msg);
  SendMidiMsg(msg);
}

void Orvo::SetMidiSource(int entry, double value)
{
  mMidiSourceValue[entry] = value;
  mMidiSmoother[entry].SetStart(kControllerFadeMs, internalSampleRate, 0.0);
  // Each entry has its own fade bit, so entry 3 sets bit kFadingMidiBit + 3.
  StartSourceFade(1u << (kFadingMidiBit + entry));
}

void Orvo::HandleMidiMsg(const iplug::IMidiMsg& msg)
{
  // Status bytes start at 0x80, so anything below is a data byte with no status and is dropped.
  if (msg.status < 0x80)
    return;
  switch (msg.status >> 4)
  {
    case 8:
      ReleaseOrSustain(msg);
      break;
    case 9:
      // A note-on with velocity 0 counts as a note-off, as MIDI allows.
      if (msg.data2 == 0)
      {
        ReleaseOrSustain(msg);
      }
      else
      {
        // A key struck again while the pedal holds it no longer waits for the pedal's release.
        Remove(mSustainedNotes, msg.data1);
        NoteOn(msg);
      }
      break;
    case 11:
      // Controller 64 drives the pedal: any non-zero value holds notes, and zero releases every
      // note the pedal held.
      if (msg.data1 == 64)
      {
        if (msg.data2 != 0)
          mSustainPedal = true;
        else
          ReleaseSustainPedal();
      }
      else if (const int entry = ControllerSource(msg.data1); entry >= 0)
      {
        // Controller values 0 to 127 become 0 to 1.
        SetMidiSource(entry, msg.data2 / 127.0);
      }
      break;
    case 13:
      // Channel pressure carries its value in data1 and drives entry 1.
      SetMidiSource(1, msg.data1 / 127.0);
      break;
    case 14:
    {
      // Pitch bend is 14 bits: data1 holds the low 7 and data2 the high 7, centred on 8192. For
      // example, data1 0 and data2 64 give bend 0 and a source of 0.5, and 127, 127 give 8191 and
      // about 0.99994.
      const int bend = msg.data1 + 128 * msg.data2 - 8192;
      SetMidiSource(0, (bend / 8192.0 + 1.0) * 0.5);
      break;
    }
    default:
      break;
  }
}

void Orvo::ReleaseOrSustain(const iplug::IMidiMsg& msg)
{
  // With the pedal down the note keeps sounding and is listed once, but only while the list has
  // room.
  if (!mSustainPedal)
    NoteOff(msg);
  else if (!Contains(mSustainedNotes, msg.data1) && mSustainedNotes.size() < kMaxListedNotes)
    mSustainedNotes.push_back(msg.data1);
}

void Orvo::ReleaseSustainPedal()
{
  mSustainPedal = false;
  // Only the voices sounding now: a note-off may start a voice in the monophonic modes.
  const size_t sounding = voices.size();
  for (size_t i = 0; i < sounding && i < voices.size(); ++i)
  {
    const int note = voices[i]->note;
    if (Contains(mSustainedNotes, note))
      NoteOff(iplug::IMidiMsg(0, 0x80, static_cast<uint8_t>(note), 0));
  }
  mSustainedNotes.clear();
}

void Orvo::PushHeldNote(int note)
{
  // The newest note sits at the front. When the list is full, the oldest one at the back gives
  // way.
  if (mHeldNotes.size() >= kMaxListedNotes)
    mHeldNotes.pop_back();
  mHeldNotes.insert(mHeldNotes.begin(), note);
}

void Orvo::NoteOn(const iplug::IMidiMsg& msg)
{
  const int note = NoteNumber(msg);
  if (note < 0)
    return;
  // Voices that a reset marked for removal take no part: they end at this sample.
  for (size_t i = voices.size(); i-- > 0;)
  {
    // Going from the back lets RemoveVoice erase without shifting the indices still to visit.
    if (voices[i]->note == -1)
      RemoveVoice(i);
  }

  const double noteNorm = note / 127.0;
  const double velocity = msg.data2 / 127.0;
  double* source = modManager->sourceValue;
  // The new note and velocity become modulation sources before the slide values below are
  // computed.
  source[kModSrcNote] = noteNorm;
  source[kModSrcVelocity] = velocity;

  const double rate = internalSampleRate;
  double slideTime = kSlideOffTimeMs;
  double slideCurve = 1.0;
  if (mSlideOn)
  {
    slideTime = ModulatedPlain(kSlideTime, mSlideTimeNorm);
    slideCurve = CurveToExponent(ModulatedPlain(kSlideCurve, mSlideCurveNorm), 11.0, 127.0);
  }

  // In PolyMode 2 ("Legato") the last voice is retuned instead of starting a new one, and its
  // pitch slides from where it stands.
  if (mPolyMode == 2 && !voices.empty())
  {
    SVoiceState& v = *voices.back();
    // A released voice restarts its envelopes with the sources set back to its stored note and
    // velocity. An unreleased voice keeps its envelopes, and its old note is listed as held so a
    // note-off can return to it.
    if (v.released)
    {
      v.released = false;
      source[kModSrcNote] = v.noteNorm;
      source[kModSrcVelocity] = v.velocity;
      StartEnvelopes(v, kEnvAttack);
    }
    else
    {
      PushHeldNote(v.note);
    }
    v.note = note;
    v.noteNorm = noteNorm;
    for (auto& pitch : v.oscPitch)
      pitch.SetStart(slideTime, rate, slideCurve);
    return;
  }

  // The new voice joins voices only at the end, so the loops below see only the other voices.
  SVoiceState& v = TakeVoice();
  v.note = note;
  v.noteNorm = noteNorm;
  v.velocity = velocity;
  StartEnvelopes(v, kEnvAttack);

  for (int r = 0; r < kNumRacks; ++r)
  {
    // A free-phase rack starts every oscillator of the voice at one random phase.
    if (mOscRacks[r]->freePhase)
      std::fill(std::begin(v.oscPhase[r]), std::end(v.oscPhase[r]), RandomUnit(mt));
  }

  StartLFOPhases(v);

  if (mSlideOn)
  {
    for (int r = 0; r < kNumRacks; ++r)
    {
      const double lastPitch = mOscRacks[r]->lastPitch;
      // The voice slides from the rack's last pitch when other voices sound, or in SlideMode 1
      // when a last pitch exists (-1.0 means none).
      if (!voices.empty() || (mSlideMode == 1 && lastPitch != -1.0))
      {
        v.oscPitch[r].startValue = v.oscPitch[r].lastOutput = lastPitch;
        v.oscPitch[r].SetStart(slideTime, rate, slideCurve);
      }
    }
  }

  // In Mono, every other voice not already ending is fast-released. Voices not yet released list
  // their notes as held, so a note-off can bring them back.
  if (mPolyMode == 1)
  {
    for (auto& w : voices)
    {
      if (InFastRelease(*w))
        continue;
      if (!w->released)
      {
        PushHeldNote(w->note);
        w->released = true;
      }
      StartEnvelopes(*w, kEnvFastRelease);
    }
  }
  // Runs before the push, so the new voice is not in the count.
  LimitPolyphony();

  for (int f = 0; f < kNumFilters; ++f)
  {
    v.freqSmoother[f].SetUp(kFilterSmoothMs, rate, filterFreq[f]);
    v.qSmoother[f].SetUp(kFilterSmoothMs, rate, filterQ[f]);
    v.gainSmoother[f].SetUp(kFilterSmoothMs, rate, filterGain[f]);
    // The new voice refreshes its filters every sample at first.
    v.filterRefresh[f] = kFilterRefreshEverySample;
  }
  voices.push_back(&v);
}

SVoiceState& Orvo::TakeVoice()
{
  // A pooled voice is used first. Otherwise the first voice in fast release is stolen, or failing
  // that voice 0, the oldest. Giving it back lets the second Take succeed.
  if (SVoiceState* voice = mVoicePool.Take())
    return *voice;
  const auto ending = std::find_if(voices.begin(), voices.end(), [](const SVoiceState* w) { return InFastRelease(*w); });
  RemoveVoice(ending != voices.end() ? static_cast<size_t>(ending - voices.begin()) : 0);
  return *mVoicePool.Take();
}

void Orvo::RemoveVoice(size_t idx)
{
  mVoicePool.Give(voices[idx]);
  voices.erase(voices.begin() + static_cast<std::ptrdiff_t>(idx));
}

void Orvo::StartLFOPhases(SVoiceState& v)
{
  // Nothing is done unless LFO1 or LFO2 is used as a modulation source.
  if (!modManager->GetModUsedFlag(kModSrcLFO1) && !modManager->GetModUsedFlag(kModSrcLFO2))
    return;
  // One draw serves both LFOs, so two free mono LFOs share one phase.
  const double shared = RandomUnit(mt);
  bool anyMono = false;
  for (int k = 0; k < 2; ++k)
  {
    const CLFO& lfo = *mLFOs[k];
    if (lfo.polyMode == 2 && !voices.empty())
    {
      // In Legato with voices sounding, the new voice copies the oldest voice's phase.
      v.lfoPhase[k] = voices.front()->lfoPhase[k];
    }
    else if (lfo.polyMode == 1)
    {
      const double phase = lfo.freePhase ? shared : 0.0;
      v.lfoPhase[k] = phase;
      for (auto& w : voices)
      {
        w->lfoPhase[k] = phase;
        w->lfoRamp[k].end = 0; // taken up afresh from the common phase
        DropLevelRamps(*w);
      }
      anyMono = true;
    }
    else if (lfo.freePhase)
    {
      v.lfoPhase[k] = RandomUnit(mt);
    }
  }
  // The sounding voices jumped to the common phase; the new one starts there anyway.
  if (anyMono)
    RestartClickFades();
}

void Orvo::StartEnvelopes(SVoiceState& v, EEnvStage stage)
{
  // Both envelope generators restart at the same stage on the voice's own envelope state.
  mEnvs[0]->SetStart(v.env, stage);
  mEnvs[1]->SetStart(v.env, stage);
  DropLevelRamps(v);
}

void Orvo::DropLevelRamps(SVoiceState& v)
{
  for (int r = 0; r < kNumRacks; ++r)
    v.levelInput[r].end = v.subLevelInput[r].end = 0;
}

void Orvo::LimitPolyphony()
{
  // The new voice is about to join: make room for it among the voices that still
  // count, giving up released voices before held ones, oldest first.
  size_t counted = 0;
  for (const auto& w : voices)
  {
    if (w->note != -1 && !InFastRelease(*w))
      ++counted;
  }
  // One slot is kept for the new voice, and a Polyphony below 1 counts as 1. With Polyphony 16 and
  // 16 held voices, the released pass finds nothing and the held pass fast-releases the oldest,
  // leaving 15.
  const size_t allowed = static_cast<size_t>(std::max(mPolyphony.load(), 1)) - 1;
  for (const bool releasedPass : {true, false})
  {
    for (auto& w : voices)
    {
      if (counted <= allowed)
        return;
      // Voices that are ending or marked for removal never count.
      if (w->note == -1 || InFastRelease(*w) || w->released != releasedPass)
        continue;
      w->released = true;
      StartEnvelopes(*w, kEnvFastRelease);
      --counted;
    }
  }
}

void Orvo::NoteOff(const iplug::IMidiMsg& msg)
{
  const int note = NoteNumber(msg);
  // The note leaves the held list whatever happens below.
  Remove(mHeldNotes, note);
  for (size_t i = 0; i < voices.size(); ++i)
  {
    SVoiceState& w = *voices[i];
    if (w.note != note || w.released)
      continue;
    // In Mono or Legato with notes still held, the key returns to the newest held note at the last
    // voice's velocity, and this voice starts no release.
    if (mPolyMode != 0 && !mHeldNotes.empty())
    {
      const auto velocity = static_cast<uint8_t>(voices.back()->velocity * 127.0);
      NoteOn(iplug::IMidiMsg(0, 0x90, static_cast<uint8_t>(mHeldNotes.front()), velocity));
      mHeldNotes.erase(mHeldNotes.begin());
      return;
    }
    w.released = true;
    for (int e = 0; e < 2; ++e)
    {
      // Only stages up to sustain move to release, so a voice already releasing keeps its stage.
      if (w.env[e].stage <= kEnvSustain)
        mEnvs[e]->SetStart(w.env, kEnvRelease);
    }
    DropLevelRamps(w);
  }
}
