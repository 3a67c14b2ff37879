#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "SVoiceState.h"

/** The voice records of one engine, all made with the engine: a note-on takes one and
 *  the process block gives it back when the voice ends, so that the audio thread never
 *  allocates or frees a voice.
 *
 *  kSize is twice the highest "Polyphony": the voices past the limit are in a 24 ms
 *  fast release, so only a storm of well over a hundred notes within those 24 ms finds
 *  the pool empty; the note-on then takes over a voice that is already ending (see
 *  Orvo::TakeVoice).
 *
 *  Audio thread, after construction. */
class CVoicePool
{
public:
  static constexpr size_t kSize = 256;

  CVoicePool()
  : mRecords(std::make_unique<SVoiceState[]>(kSize))
  {
    mFree.reserve(kSize);
    for (size_t i = kSize; i-- > 0;)
      mFree.push_back(&mRecords[i]);
  }

  CVoicePool(const CVoicePool&) = delete;
  CVoicePool& operator=(const CVoicePool&) = delete;

  /** A record as a new voice starts (SVoiceState's initial values), or null when
   *  every record is in use. */
  SVoiceState* Take()
  {
    if (mFree.empty())
      return nullptr;
    SVoiceState* voice = mFree.back();
    mFree.pop_back();
    *voice = SVoiceState{};
    return voice;
  }

  /** Gives back a record that Take gave out. */
  void Give(SVoiceState* voice) { mFree.push_back(voice); }

  size_t FreeCount() const { return mFree.size(); }

private:
  std::unique_ptr<SVoiceState[]> mRecords;
  std::vector<SVoiceState*> mFree; // capacity kSize: pushing back never allocates
};
