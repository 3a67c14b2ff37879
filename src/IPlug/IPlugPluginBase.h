#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IGraphicsEditorDelegate.h"
#include "IPlugConfig.h"

namespace iplug {

/** One entry of the in-memory preset list. */
struct IPreset
{
  bool initialized = false;
  char name[256] = "empty";
  IByteChunk chunk; // the plug-in state, without the host-chunk header
};

/** The plug-in's identity, its state as a byte chunk and its in-memory preset list.
 *
 *  Threads. Two threads work on the preset list, the current preset index and the
 *  state: the host's main thread (the adapter's effGetChunk, effSetChunk and program
 *  opcodes) and the user-interface thread, where the editor and the preset library
 *  (reload, save, stepping) run. Each of them holds the preset lock (LockPresets) for
 *  a whole operation, so a state restore, a reload or a rename is never seen half
 *  done by the other. The operations below take no lock themselves: whoever calls
 *  them from one of those two threads after construction holds it. While holding it a
 *  thread calls nothing that waits on the other: no host callback, no hand-over to the
 *  user-interface thread. The audio thread never touches the preset list or the lock;
 *  restoring a state reaches it only through atomic parameter values and the engine's
 *  own hand-offs. */
class IPluginBase : public igraphics::IGEditorDelegate
{
public:
  explicit IPluginBase(const Config& config);
  ~IPluginBase() override;

  // --- Identity ---
  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  /** The version word (major << 16 | minor << 8 | revision), or major*10000 + minor*100 + revision. */
  int GetPluginVersion(bool decimal) const;
  std::string GetPluginVersionStr() const;
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  /** The host's code: -1 until identified, 0 for a host that is not in the table. */
  int GetHost() const { return mHost; }
  int GetHostVersion() const { return mHostVersion; }
  void SetHost(int host, int version);
  bool DoesStateChunks() const { return mStateChunks; }
  bool HasUI() const { return mHasUI; }

  // --- State ---
  virtual void InformHostOfParameterDetailsChange() {}
  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  /** Returns the position after the state, or -1 when the chunk ran short. */
  virtual int UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }
  virtual void InformHostOfProgramChange() {}
  virtual void OnPresetsModified() {}

  /** Appends every parameter's plain value in index order; true when the chunk holds anything. */
  bool SerializeParams(IByteChunk& chunk) const;
  /** Reads the values back from startPos; the value at which the data runs out becomes
   *  the parameter's constrained zero. Always ends with a parameter reset. */
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  /** Host main thread or user-interface thread; see the class comment. Not
   *  re-entrant: the operations below must not be called through it again. */
  [[nodiscard]] std::unique_lock<std::mutex> LockPresets() const { return std::unique_lock(mPresetMutex); }

  // --- Preset list ---
  void AddPreset();
  /** Fills the first entry that holds no state yet; does nothing when all do. */
  void MakePresetFromChunk(const char* name, const IByteChunk& chunk);
  void EmptyPresets() { mPresets.clear(); }
  int NPresets() const { return static_cast<int>(mPresets.size()); }
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
  void SetCurrentPresetIdx(int idx) { mCurrentPresetIdx = idx; }
  IPreset* GetPreset(int idx);
  /** The entry's name, or "" outside the list. */
  const char* GetPresetName(int idx) const;
  /** The first entry with exactly that name, or 0 (the first entry) when none has it. */
  int GetPresetIdx(const char* name) const;
  bool RestorePreset(int idx);
  bool RestorePreset(const char* name);
  /** Stores the current state in the current entry and, if given, renames it. */
  void ModifyCurrentPreset(const char* name = nullptr);
  /** Gives every entry without a state the name "Empty" and the current state. */
  void EnsureDefaultPreset();

private:
  std::string mPluginName;
  std::string mProductName;
  std::string mMfrName;
  int mVersion;
  int mUniqueID;
  int mMfrID;
  int mHost = -1;
  int mHostVersion = 0;
  bool mStateChunks;
  bool mHasUI;
  int mCurrentPresetIdx = 0;
  std::vector<std::unique_ptr<IPreset>> mPresets;
  mutable std::mutex mPresetMutex;
};

} // namespace iplug
