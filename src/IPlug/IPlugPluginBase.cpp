/*
 * Holds the plug-in's identity, turns parameter values into a byte chunk and back, and manages an
 * in-memory list of presets that each store such a chunk. Entries start uninitialized.
 * MakePresetFromChunk, EnsureDefaultPreset, ModifyCurrentPreset and RestorePreset fill them.
 * RestorePreset either loads an entry through the virtual UnserializeState or, for an empty entry,
 * stores the current state in it. Because the state calls are virtual, a derived class can replace
 * the parameter-only format.
 */
#include "IPlugPluginBase.h"

#include <cstdio>
#include <cstring>

namespace iplug {

namespace {

void CopyName(char (&dest)[256], const char* src)
{
  // The name is truncated to 255 bytes plus the terminator, and a null name becomes empty.
  std::snprintf(dest, sizeof(dest), "%s", src ? src : "");
}

} // namespace

IPluginBase::IPluginBase(const Config& config)
: igraphics::IGEditorDelegate(config.nParams)
, mPluginName(config.pluginName ? config.pluginName : "")
, mProductName(config.productName ? config.productName : "")
, mMfrName(config.mfrName ? config.mfrName : "")
, mVersion(config.vendorVersion)
, mUniqueID(config.uniqueID)
, mMfrID(config.mfrID)
, mStateChunks(config.plugDoesChunks)
, mHasUI(config.plugHasUI)
{
  mEditorWidth = config.plugWidth;
  mEditorHeight = config.plugHeight;
  // Each entry starts uninitialized under the default name, ready for MakePresetFromChunk or
  // EnsureDefaultPreset.
  for (int i = 0; i < config.nPresets; ++i)
    AddPreset();
}

IPluginBase::~IPluginBase() = default;

int IPluginBase::GetPluginVersion(bool decimal) const
{
  if (!decimal)
    return mVersion;
  const int major = (mVersion >> 16) & 0xFFFF;
  const int minor = (mVersion >> 8) & 0xFF;
  const int revision = mVersion & 0xFF;
  // Example: 0x00010203 gives 1*10000 + 2*100 + 3 = 10203, and GetPluginVersionStr gives "v1.2.3".
  return major * 10000 + minor * 100 + revision;
}

std::string IPluginBase::GetPluginVersionStr() const
{
  char text[32];
  std::snprintf(text, sizeof(text), "v%d.%d.%d", (mVersion >> 16) & 0xFFFF, (mVersion >> 8) & 0xFF, mVersion & 0xFF);
  return text;
}

void IPluginBase::SetHost(int host, int version)
{
  mHost = host;
  mHostVersion = version;
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const
{
  for (int i = 0; i < NParams(); ++i)
  {
    const double value = GetParam(i)->Value();
    chunk.Put(&value);
  }
  // With no parameters nothing is appended, so the result depends on whether the chunk already
  // held bytes before the call.
  return chunk.Size() > 0;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  int pos = startPos;
  // Once Get reports a short chunk (a negative pos), the remaining parameters keep their current
  // values.
  for (int i = 0; i < NParams() && pos >= 0; ++i)
  {
    double value = 0.0;
    pos = chunk.Get(&value, pos);
    GetParam(i)->Set(value);
  }
  OnParamReset(kPresetRecall);
  return pos;
}

void IPluginBase::AddPreset()
{
  mPresets.push_back(std::make_unique<IPreset>());
}

void IPluginBase::MakePresetFromChunk(const char* name, const IByteChunk& chunk)
{
  for (auto& preset : mPresets)
  {
    if (!preset->initialized)
    {
      preset->initialized = true;
      CopyName(preset->name, name);
      preset->chunk.PutChunk(&chunk);
      return;
    }
  }
}

IPreset* IPluginBase::GetPreset(int idx)
{
  return idx >= 0 && idx < NPresets() ? mPresets[static_cast<size_t>(idx)].get() : nullptr;
}

const char* IPluginBase::GetPresetName(int idx) const
{
  return idx >= 0 && idx < NPresets() ? mPresets[static_cast<size_t>(idx)]->name : "";
}

int IPluginBase::GetPresetIdx(const char* name) const
{
  if (name)
  {
    for (int i = 0; i < NPresets(); ++i)
    {
      if (std::strcmp(mPresets[static_cast<size_t>(i)]->name, name) == 0)
        return i;
    }
  }
  // A miss cannot be told apart from a match on the first entry.
  return 0;
}

bool IPluginBase::RestorePreset(int idx)
{
  IPreset* preset = GetPreset(idx);
  if (!preset)
    return false;

  // An entry with no state yet is not loaded. It is filled from the current state and named after
  // the count of names already containing "user preset", so with two such entries it becomes "user
  // preset 3".
  if (!preset->initialized)
  {
    int nUserPresets = 0;
    for (const auto& other : mPresets)
      nUserPresets += std::strstr(other->name, "user preset") != nullptr;
    preset->initialized = true;
    std::snprintf(preset->name, sizeof(preset->name), "%s %d", "user preset", nUserPresets + 1);
    preset->chunk.Clear();
    if (!SerializeState(preset->chunk))
      return false;
  }
  else if (UnserializeState(preset->chunk, 0) <= 0)
  {
    return false;
  }

  // The index and the notifications change only after a successful store or load. A return of 0
  // from UnserializeState counts as failure, just as -1 does.
  mCurrentPresetIdx = idx;
  OnPresetsModified();
  OnRestoreState();
  return true;
}

bool IPluginBase::RestorePreset(const char* name)
{
  if (!name || !*name)
    return false;
  for (int i = 0; i < NPresets(); ++i)
  {
    if (std::strcmp(mPresets[static_cast<size_t>(i)]->name, name) == 0)
      return RestorePreset(i);
  }
  return false;
}

void IPluginBase::ModifyCurrentPreset(const char* name)
{
  IPreset* preset = GetPreset(mCurrentPresetIdx);
  if (!preset)
    return;
  preset->chunk.Clear();
  SerializeState(preset->chunk);
  if (name && *name)
    CopyName(preset->name, name);
}

void IPluginBase::EnsureDefaultPreset()
{
  for (auto& preset : mPresets)
  {
    // Entries that already hold state are left alone, so repeated calls change nothing.
    if (!preset->initialized)
    {
      preset->initialized = true;
      CopyName(preset->name, "Empty");
      preset->chunk.Clear();
      SerializeState(preset->chunk);
    }
  }
}

} // namespace iplug
