// The VST 2.4 entry as a host sees it: random sequences of dispatcher calls (every
// opcode, odd indices, values and options, null and real pointers), parameter changes
// with any float, MIDI and SysEx events with any offsets, chunks and audio blocks of
// any length. Every output sample must be finite.
//
// Building an instance reads the preset library, far too slow for every input, so one
// instance serves every input and each input starts by restoring the state it had
// when it was made; an effClose in the sequence closes it and the next call builds a
// new one. Editor opening needs an X11 window of the host and is left out.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "Orvo.h"

namespace {

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
  switch (opcode)
  {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: return 44100;
    case audioMasterGetBlockSize: return 512;
    default: return 0;
  }
}

class FuzzedInstance
{
public:
  AEffect* Effect()
  {
    if (!mEffect)
      Create();
    return mEffect;
  }

  /** Back to the state the instance was made with, processing off. */
  void Restore()
  {
    AEffect* e = Effect();
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.f);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.f);
    e->dispatcher(e, effSetBlockSize, 0, 512, nullptr, 0.f);
    e->dispatcher(e, effSetChunk, 0, static_cast<VstIntPtr>(mInitialChunk.size()), mInitialChunk.data(), 0.f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.f);
  }

  void Close()
  {
    mEffect->dispatcher(mEffect, effClose, 0, 0, nullptr, 0.f);
    mEffect = nullptr;
  }

private:
  void Create()
  {
    auto* plug = new Orvo(iplug::InstanceInfo{HostCallback});
    plug->EnsureDefaultPreset();
    mEffect = &plug->GetAEffect();
    mEffect->dispatcher(mEffect, effOpen, 0, 0, nullptr, 0.f);
    void* data = nullptr;
    const VstIntPtr size = mEffect->dispatcher(mEffect, effGetChunk, 0, 0, &data, 0.f);
    const auto* bytes = static_cast<const uint8_t*>(data);
    mInitialChunk.assign(bytes, bytes + size);
  }

  AEffect* mEffect = nullptr;
  std::vector<uint8_t> mInitialChunk;
};

FuzzedInstance gInstance;

int32_t AnIndex(FuzzInput& in)
{
  static const int32_t kIndices[] = {-1, 0, 1, 2, 3, 64, 145, 146, 147, 1000, INT32_MIN, INT32_MAX};
  return in.Take<uint8_t>() & 1 ? in.Take<int32_t>() : kIndices[in.Below(std::size(kIndices))];
}

float AFloat(FuzzInput& in)
{
  static const float kFloats[] = {0.f, 0.5f, 1.f, -1.f, 2.f, NAN, INFINITY, -INFINITY, 1e-40f, 44100.f, 8000.f,
                                  384000.f};
  return in.Take<uint8_t>() & 1 ? in.Take<float>() : kFloats[in.Below(std::size(kFloats))];
}

/** A null-terminated text from the input, in a buffer a host would pass. */
void TakeText(FuzzInput& in, std::vector<char>& buffer)
{
  const std::string_view text = in.Bytes(300);
  buffer.assign(text.begin(), text.end());
  buffer.resize(std::max<size_t>(buffer.size() + 1, 512), '\0');
}

void Process(AEffect* e, FuzzInput& in)
{
  static float left[8192], right[8192];
  static const int kSizes[] = {0, 1, 3, 64, 511, 4096, 8192};
  const int n = in.Take<uint8_t>() & 1 ? static_cast<int>(in.Below(1100)) : kSizes[in.Below(std::size(kSizes))];
  float* outputs[2] = {left, right};
  e->processReplacing(e, nullptr, outputs, n);
  for (int i = 0; i < n; ++i)
  {
    if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
      std::abort();
  }
}

void SendEvents(AEffect* e, FuzzInput& in)
{
  const int n = 1 + static_cast<int>(in.Below(8));
  std::vector<VstMidiEvent> midi(static_cast<size_t>(n));
  std::vector<VstMidiSysexEvent> sysex(static_cast<size_t>(n));
  std::vector<char> dump(64);
  std::vector<uint8_t> listBytes(sizeof(VstEvents) + sizeof(VstEvent*) * static_cast<size_t>(n));
  auto* list = reinterpret_cast<VstEvents*>(listBytes.data());
  list->numEvents = n;
  VstEvent** slots = list->events; // n of them, past the two the declaration shows
  for (int i = 0; i < n; ++i)
  {
    const int32_t delta = in.Take<uint8_t>() & 1 ? in.Take<int32_t>() : static_cast<int32_t>(in.Below(600));
    if (in.Below(8) == 0)
    {
      VstMidiSysexEvent& ev = sysex[static_cast<size_t>(i)];
      ev.type = kVstSysExType;
      ev.byteSize = sizeof(ev);
      ev.deltaFrames = delta;
      ev.dumpBytes = static_cast<VstInt32>(in.Below(65));
      ev.sysexDump = dump.data();
      slots[i] = reinterpret_cast<VstEvent*>(&ev);
    }
    else
    {
      VstMidiEvent& ev = midi[static_cast<size_t>(i)];
      ev.type = in.Below(16) == 0 ? in.Take<int32_t>() : kVstMidiType;
      ev.byteSize = sizeof(ev);
      ev.deltaFrames = delta;
      const auto bytes = in.Take<uint32_t>();
      std::memcpy(ev.midiData, &bytes, 3);
      slots[i] = reinterpret_cast<VstEvent*>(&ev);
    }
  }
  e->dispatcher(e, effProcessEvents, 0, 0, list, 0.f);
}

void Dispatch(AEffect* e, FuzzInput& in)
{
  const uint8_t pick = in.Take<uint8_t>();
  const VstInt32 opcode = pick < 240 ? pick % 80 : in.Take<int32_t>();
  if (opcode == effEditOpen)
    return;
  if (opcode == effClose)
  {
    gInstance.Close();
    return;
  }
  const int32_t index = AnIndex(in);
  VstIntPtr value = in.Take<uint8_t>() & 1 ? in.Take<int64_t>() : static_cast<VstIntPtr>(in.Below(600)) - 1;
  const float opt = AFloat(in);

  std::vector<char> buffer(4096, '\0');
  void* pointers[2] = {};
  void* ptr = in.Below(8) == 0 ? nullptr : buffer.data();
  switch (opcode)
  {
    case effGetChunk:
    case effEditGetRect:
      ptr = ptr ? static_cast<void*>(&pointers[0]) : nullptr;
      break;
    case effGetSpeakerArrangement:
      ptr = ptr ? static_cast<void*>(&pointers[0]) : nullptr;
      value = in.Below(2) ? reinterpret_cast<VstIntPtr>(&pointers[1]) : 0;
      break;
    case effSetSpeakerArrangement:
    {
      const std::string_view bytes = in.Bytes(sizeof(VstSpeakerArrangement));
      std::memcpy(buffer.data(), bytes.data(), bytes.size());
      value = in.Below(2) ? reinterpret_cast<VstIntPtr>(buffer.data() + 2048) : 0;
      break;
    }
    case effSetChunk:
    {
      const std::string_view bytes = in.Bytes(4096);
      std::memcpy(buffer.data(), bytes.data(), bytes.size());
      value = static_cast<VstIntPtr>(bytes.size());
      break;
    }
    case effProcessEvents:
      SendEvents(e, in);
      return;
    case effSetProgramName:
    case effString2Parameter:
    case effCanDo:
    case effVendorSpecific:
      if (ptr)
      {
        TakeText(in, buffer);
        ptr = buffer.data();
      }
      break;
    default:
      break;
  }
  e->dispatcher(e, opcode, index, value, ptr, opt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzInput in(data, size);
  gInstance.Restore();
  for (int step = 0; step < 64 && !in.Empty(); ++step)
  {
    AEffect* e = gInstance.Effect();
    switch (in.Below(8))
    {
      case 0:
      case 1: Dispatch(e, in); break;
      case 2: e->setParameter(e, AnIndex(in), AFloat(in)); break;
      case 3: (void)e->getParameter(e, AnIndex(in)); break;
      case 4:
      case 5: Process(e, in); break;
      case 6: SendEvents(e, in); break;
      default:
      {
        // A chunk round trip, as a host saving and reloading a project does.
        void* chunk = nullptr;
        const VstIntPtr n = e->dispatcher(e, effGetChunk, 0, 0, &chunk, 0.f);
        if (n > 0)
        {
          const std::vector<char> copy(static_cast<const char*>(chunk), static_cast<const char*>(chunk) + n);
          e->dispatcher(e, effSetChunk, 0, n, const_cast<char*>(copy.data()), 0.f);
        }
        break;
      }
    }
  }
  return 0;
}
