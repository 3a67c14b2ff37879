#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "IPlugRelaxed.h"

struct SEngineContext;

/** Modulation sources, numbered as the editor's source menu (saved in states and
 *  presets, so the numbers never change). */
enum EModSource : int
{
  kModSrcEnv1 = 0,
  kModSrcEnv2,
  kModSrcLFO1,
  kModSrcLFO2,
  kModSrcDrift1,
  kModSrcDrift2,
  kModSrcNote,
  kModSrcVelocity,
  kModSrcReleaseVelocity, // not implemented: keeps 0.5
  kModSrcPolyAfterTouch,  // not implemented: keeps 0.5
  kModSrcCtrl1,
  kModSrcCtrl2,
  kModSrcCtrl3,
  kModSrcCtrl4,
  kModSrcCtrl5,
  kModSrcCtrl6,
  kModSrcCtrl7,
  kModSrcCtrl8,
  kModSrcPitchBend,
  kModSrcAfterTouch,
  kModSrcModWheel,
  kModSrcBreath,
  kModSrcFoot,
  kModSrcExpression,
  kModSrcCutoff,
  kModSrcMPEGlide, // not implemented: keeps 0.5
  kModSrcMPESlide, // not implemented: keeps 0.5
  kModSrcMPEPress, // not implemented: keeps 0.5
  kNumModSources
};

/** The source menu entry ("ModWheel(CC01)"); "" for a value out of range. Any thread. */
const char* GetModSourceMenuText(EModSource source);
/** The short label of a slot ("ModWheel"); "" for a value out of range. Any thread. */
const char* GetModSourceLabel(EModSource source);
/** False for the sources that deliver no value yet (shown disabled in the menu) and
 *  for values out of range. Any thread. */
bool IsModSourceImplemented(EModSource source);

enum EModScaleMode : int
{
  kModScaleRelative = 0, // the slot scales the parameter value
  kModScaleAbsolute = 1  // the slot adds to it
};

enum EModCurveType : int
{
  kModCurvePower = 0,  // one power curve
  kModCurveSigmoid = 1 // a symmetric S of two half curves
};

/** Which setting of a slot an edit changes (SMod::UpdateParam). */
enum EModParamType : int
{
  kModParamEnabled = 0,
  kModParamSource,
  kModParamScaleMode,
  kModParamValue,
  kModParamAmountL,
  kModParamAmountR,
  kModParamCurve,
  kModParamCurveType
};

enum EModAssignable : int
{
  kModNotAssignable = 0,
  kModAssignableOnly = 1, // the editor opens the panel but offers no slot
  kModModulatable = 2
};

/** The size of the per-parameter tables; equal to the plug-in's parameter count. */
constexpr int kNumModParams = 146;

/** The fixed kind of a parameter; kModNotAssignable for an index out of range. */
EModAssignable GetModAssignable(int paramIdx);

/** One modulation slot: a source through a curve into a range of offsets.
 *
 *  Every field is a relaxed atomic: the editor (and the state restore) write them
 *  while the audio thread reads them in ApplyMod. Each is meaningful alone; a pair
 *  such as range and rangeMin may be seen half updated for a sample while an edit
 *  lands, which the crossfade that follows every edit hides. */
struct SMod
{
  /** Stores the settings and computes the exponent; the effective amounts stay zero
   *  until CalcAmountLR (the manager computes them before it links a new slot). */
  SMod(int key, EModSource source, bool enabled, EModScaleMode scaleMode, int value,
       double amountL, double amountR, double curve, EModCurveType curveType);
  /** Copies every setting and derived value; the copy is not linked anywhere. */
  SMod(const SMod& other);
  SMod& operator=(const SMod&) = delete;

  /** Editor thread: applies an edit of setting type to v (0..1; clipped), with e the
   *  parameter's current normalised value. Amount and scale mode edits recompute the
   *  effective amounts at once. */
  void UpdateParam(EModParamType type, double v, double e);
  /** Recomputes range, rangeMin, rawRange and rawMin for the parameter's normalised
   *  value e (clipped to 0..1; 0 counts as 1). Any thread. */
  void CalcAmountLR(double e);

  /** The curve d(x) for x in 0..1 (clipped) and an exponent of 1 or more, or -1 or
   *  less; 1 is a straight line for both types. Any thread. */
  static double Curve(double x, double exponent, EModCurveType type)
  {
    x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    // The straight line of a new slot needs no power: kept inline, as ApplyMod runs
    // for every modulated value of every voice and sample.
    return exponent == 1.0 ? x : CurvedPower(x, exponent, type);
  }

  iplug::Relaxed<int> key;
  iplug::Relaxed<EModSource> source;
  iplug::Relaxed<bool> enabled;
  iplug::Relaxed<EModScaleMode> scaleMode;
  iplug::Relaxed<int> value; // 0..127, carried with the slot; no effect on the arithmetic
  iplug::Relaxed<double> amountL; // normalised offset at source 0 (0.5 = none)
  iplug::Relaxed<double> amountR; // normalised offset at source 1
  iplug::Relaxed<double> curve;   // normalised; 0.5 is straight
  iplug::Relaxed<EModCurveType> curveType;
  iplug::Relaxed<double> range;    // effective amount R minus effective amount L
  iplug::Relaxed<double> rangeMin; // the smaller effective amount
  iplug::Relaxed<double> exponent;
  iplug::Relaxed<double> rawRange; // amountR - amountL, for the editor's plot
  iplug::Relaxed<double> rawMin;
  iplug::Relaxed<bool> deleted; // set with enabled = false; unlinked at the next block

private:
  friend class CModManager;
  friend struct SModAssigned;
  /** Curve for x in 0..1 and an exponent other than 1. */
  static double CurvedPower(double x, double exponent, EModCurveType type);

  std::atomic<SMod*> next{nullptr};
};

/** The slots of one parameter, applied in list order (relative and absolute slots do
 *  not commute). Created and linked by CModManager. */
struct SModAssigned
{
  /** A group holding one slot (key 0) with the given settings. */
  SModAssigned(int paramIndex, bool active, EModSource source, bool enabled,
               EModScaleMode scaleMode, int value, double amountL, double amountR,
               double curve, EModCurveType curveType);
  ~SModAssigned();
  SModAssigned(const SModAssigned&) = delete;
  SModAssigned& operator=(const SModAssigned&) = delete;

  /** Slots not marked deleted (what the state stores). Any thread. */
  int GetSizeModList() const { return liveCount.load(); }
  /** The whole list, counting slots marked deleted until the audio thread unlinks them
   *  at its next block (what the editor's limit of four counts). Any thread. */
  int GetSizeModListAll() const { return totalCount.load(); }

  iplug::Relaxed<int> paramIndex; // -1 while the group is being cleared
  iplug::Relaxed<bool> active;    // the editor's group switch

private:
  friend class CModManager;
  std::atomic<SMod*> mods{nullptr};
  std::atomic<SModAssigned*> next{nullptr};
  iplug::Relaxed<int> liveCount;
  iplug::Relaxed<int> totalCount;
};

/** Per-parameter modulation record. */
struct SModParamInfo
{
  iplug::Relaxed<EModAssignable> kind;
  iplug::Relaxed<bool> inUse; // an active group holds an enabled slot (kind 2 only)
};

/** Owns every modulation assignment, keeps the current value of each source for the
 *  voice being processed, and applies the slots to a parameter's normalised value.
 *
 *  Threads. Writers are the editor (main) thread and the host's main thread (state
 *  restore); the audio thread reads the lists in ApplyMod and does the housekeeping at
 *  the start of each block. Why this is safe without ever blocking the audio thread:
 *  - Groups and slots are singly linked through atomic next pointers. Writers take
 *    mEditMutex among themselves, build a node completely (effective amounts
 *    included), then publish it with one release store; the audio thread walks with
 *    acquire loads, so it sees either the old list or the new one with a whole node.
 *  - Writers never unlink: they mark slots deleted and disabled. Unlinking is done by
 *    the audio thread in ProcessModDelete, only when try_lock on mEditMutex succeeds
 *    (otherwise it waits for the next block), so no writer is walking the list
 *    meanwhile. It hands the unlinked nodes to a retired list that the next writer
 *    frees under the mutex: the audio thread never calls the allocator, and nothing
 *    it can still reach is ever freed.
 *  - Non-audio threads that walk the lists do so under the mutex (ForEachGroup,
 *    ForEachMod, LockEdits), which keeps ProcessModDelete from unlinking under them.
 *  - Fields that writers change while the audio thread reads them are relaxed atomics;
 *    the dirty flags are exchanged, so a flag raised during the housekeeping is kept
 *    for the next block rather than lost.
 *  A group or slot pointer kept by the editor stays valid until something marks it
 *  deleted (UnnassignMod, LiftUpMod, DelFlagModAll) and the next block starts, or for
 *  as long as the editor holds the slots (HoldSlots). */
class CModManager
{
public:
  explicit CModManager(SEngineContext& owner);
  ~CModManager();
  CModManager(const CModManager&) = delete;
  CModManager& operator=(const CModManager&) = delete;

  /** Writes each parameter's kind and clears every inUse. Construction. */
  void InitializeParamsInfo();

  // --- Edits: any thread but the audio thread; serialised by the edit lock ---

  /** Appends a slot to the parameter's group, creating the group (with active) at the
   *  end of the list when the parameter has none; the new key is the last slot's key
   *  + 1. The slot's effective amounts are computed before the audio thread can see
   *  it. informHost: bracket the change with the host's begin and end edit (the
   *  state restore passes false). Indices out of range change nothing. */
  void AssignMod(int paramIdx, bool active, EModSource source, bool enabled,
                 EModScaleMode scaleMode, int value, double amountL, double amountR,
                 double curve, EModCurveType curveType, bool informHost = true);
  /** Marks the slot with the key deleted and disabled; the host is told in every case
   *  of a valid index. */
  void UnnassignMod(int paramIdx, int key);
  /** Moves the slot one place earlier among the slots not marked deleted: a copy goes
   *  before its predecessor, the slot is marked deleted and disabled, and the whole
   *  list is renumbered 0, 1, 2 ... The first slot, a deleted slot and an unknown key
   *  change nothing; the host is told whenever the parameter has a group. */
  void LiftUpMod(int paramIdx, int key);
  /** Marks every group cleared (paramIndex -1) and every slot deleted and disabled;
   *  used before a state or preset is loaded. */
  void DelFlagModAll();
  /** Recomputes the effective amounts of the parameter's slots from its current value. */
  void CalcModAmountLR(int paramIdx);

  /** While an editor holds the slots (a panel shows them), unlinked slots and groups
   *  are not freed, so the pointers it keeps stay readable even when a state load on
   *  another thread replaces the assignments; they are freed by the first edit after
   *  the last release. Counted: any thread. */
  void HoldSlots() { mSlotHolds.fetch_add(1); }
  void ReleaseSlots() { mSlotHolds.fetch_sub(1); }

  // --- Lookups: any thread but the audio thread unless noted ---

  /** The parameter's group (possibly holding only deleted slots), or null. Any
   *  thread; see the class comment for how long the pointer stays valid. */
  SModAssigned* GetModAssigned(int paramIdx) const;
  /** Groups that hold at least one slot not marked deleted. */
  int GetSizeModAssigned() const;
  /** Calls fn(SModAssigned&) for each group holding a slot not marked deleted, in list
   *  order, under the edit lock. fn may call ForEachMod. */
  template <typename Fn>
  void ForEachGroup(Fn&& fn);
  /** Calls fn(SMod&) for each slot of the parameter not marked deleted, in list order,
   *  under the edit lock. */
  template <typename Fn>
  void ForEachMod(int paramIdx, Fn&& fn);
  /** Holds off the other writers and the audio thread's unlinking for several reads
   *  that must agree, such as the state's group count and its records. */
  [[nodiscard]] std::unique_lock<std::recursive_mutex> LockEdits() { return std::unique_lock(mEditMutex); }

  /** The usage flag of envelope, LFO, drift and Ctrl sources; true for the other
   *  sources, false out of range. Any thread; inline, since the audio thread asks per
   *  voice and sample. */
  bool GetModUsedFlag(EModSource source) const
  {
    switch (source)
    {
    case kModSrcEnv1:
    case kModSrcEnv2:
      return (envUsed >> (source - kModSrcEnv1)) & 1;
    case kModSrcLFO1:
    case kModSrcLFO2:
      return (lfoUsed >> (source - kModSrcLFO1)) & 1;
    case kModSrcDrift1:
    case kModSrcDrift2:
      return (driftUsed >> (source - kModSrcDrift1)) & 1;
    default:
      if (source >= kModSrcCtrl1 && source <= kModSrcCtrl8)
        return ctrlUsed[source - kModSrcCtrl1];
      return static_cast<unsigned>(source) < static_cast<unsigned>(kNumModSources);
    }
  }

  // --- Audio thread ---

  /** Unlinks every slot marked deleted and every group left empty, when no writer
   *  holds the edit lock (otherwise at a later block); sets usingFlagDirty when
   *  anything was unlinked. Never blocks. */
  void ProcessModDelete();
  /** UpdateUsingFlag when usingFlagDirty is set; returns what it returns, or false. */
  bool ProcessUpdateUsingFlag();
  /** Recomputes inUse, the source flags and the plot flags. Returns true when which
   *  slots apply changed (a parameter's use or a source's flag), so that modulated
   *  values may step at this sample. */
  bool UpdateUsingFlag();
  void ProcessCalcModAmountLRAll();
  /** Takes the slots that apply (enabled, with a source whose gate is open) of each
   *  group into a flat array of plain values, which ApplyMod reads until the next
   *  call: an edit of a slot takes effect at the next block. Runs after the other
   *  housekeeping of a block start. The arrays are the manager's and fixed in size,
   *  so nothing is allocated or freed; a group replaced in the meantime, or with more
   *  slots than an array holds, is read from its list. */
  void TakeSlots();
  /** CalcModAmountLR for every group not being cleared. */
  void CalcModAmountLRAll();
  /** Applies the parameter's slots, in order, to a normalised value in place. Returns
   *  false, leaving value untouched, when the parameter is not in use (an
   *  unmodulated parameter costs one load) or the index is out of range. */
  bool ApplyMod(int paramIdx, double& value) const
  {
    if (!InUse(paramIdx))
      return false;
    const SModAssigned* g = ActiveGroup(paramIdx);
    if (!g)
      return false;
    value = Apply(paramIdx, *g, value);
    return true;
  }
  /** ApplyMod for a value: the modulated one. */
  double Modulated(int paramIdx, double value) const
  {
    if (!InUse(paramIdx))
      return value;
    const SModAssigned* g = ActiveGroup(paramIdx);
    return g ? Apply(paramIdx, *g, value) : value;
  }

  /** Audio thread: bit s set when source s may move the parameter in this block (the
   *  sources of the slots TakeSlots took; every bit for a group read from its list). */
  uint32_t SourcesOf(int paramIdx) const
  {
    if (!InUse(paramIdx))
      return 0;
    const SFlatGroup& flat = mFlat[paramIdx];
    return flat.group && flat.group == mGroupOf[paramIdx].load(std::memory_order_acquire) ? flat.sources : ~0u;
  }

  /** Audio thread: bit i set when parameter first + i is in use; count at most 32. */
  uint32_t InUseBits(int first, int count) const { return Bits(mInUseBits, first, count); }
  /** Audio thread: bit i set when parameter first + i is in use with an envelope among
   *  its sources, which can move it fast enough to need every sample; count at most
   *  32. The other sources move slowly or stand still over a note or a block. */
  uint32_t EnvelopeBits(int first, int count) const { return Bits(mEnvelopeBits, first, count); }

  SModParamInfo paramsInfo[kNumModParams];
  std::atomic<bool> usingFlagDirty{false}; // recompute usage at the next block
  std::atomic<bool> amountDirty{true};     // recompute effective amounts at the next block
  // Bit 0 for source 1, bit 1 for source 2: used by an enabled slot of an active group,
  // with the module's Enable on.
  iplug::Relaxed<int> envUsed;
  iplug::Relaxed<int> lfoUsed;
  iplug::Relaxed<int> driftUsed;
  iplug::Relaxed<bool> ctrlUsed[8]; // Ctrl1..Ctrl8 used by an enabled slot of an active group
  // Bit per module: a parameter that shapes its plot is modulated. Only ever set.
  iplug::Relaxed<int> oscPlotMod;
  iplug::Relaxed<int> envPlotMod;
  iplug::Relaxed<int> lfoPlotMod;
  iplug::Relaxed<int> filterPlotMod;
  double sourceValue[kNumModSources]; // written by the audio thread per voice

private:
  bool InUse(int paramIdx) const
  {
    return static_cast<unsigned>(paramIdx) < static_cast<unsigned>(kNumModParams) &&
           paramsInfo[paramIdx].inUse.load();
  }
  /** The parameter's group when it is active, else null. */
  const SModAssigned* ActiveGroup(int paramIdx) const
  {
    const SModAssigned* g = mGroupOf[paramIdx].load(std::memory_order_acquire);
    return g && g->active ? g : nullptr;
  }
  /** value with the slots of a group applied in order. Without kCurves only
   *  straight-line slots are evaluated here: at the first other slot the group starts
   *  over with kCurves. */
  template <bool kCurves>
  double ApplySlots(const SModAssigned& group, double value) const;

  /** A slot as TakeSlots found it: what its arithmetic needs, as plain values. */
  struct SFlatSlot
  {
    double absRange; // |range|
    double rangeMin;
    double exponent;
    int source;
    EModCurveType curveType;
    bool inverted; // range < 0: the source runs backwards
    bool absolute;
  };
  static constexpr int kMaxFlatSlots = 8;
  /** The slots of one parameter's group, in order; group null: read the list. */
  struct SFlatGroup
  {
    const SModAssigned* group = nullptr;
    int count = 0;
    uint32_t sources = 0; // bit per source of the slots
    SFlatSlot slots[kMaxFlatSlots];
  };
  double Apply(int paramIdx, const SModAssigned& group, double value) const
  {
    const SFlatGroup& flat = mFlat[paramIdx];
    return flat.group == &group ? ApplyFlat(flat, value) : ApplySlots<false>(group, value);
  }
  double ApplyFlat(const SFlatGroup& flat, double value) const;
  static constexpr size_t kInUseWords = (kNumModParams + 63) / 64;
  static uint32_t Bits(const iplug::Relaxed<uint64_t> (&words)[kInUseWords], int first, int count)
  {
    const int word = first / 64;
    const int bit = first % 64;
    uint64_t bits = words[word] >> bit;
    if (bit + count > 64)
      bits |= words[word + 1] << (64 - bit);
    return static_cast<uint32_t>(bits) & static_cast<uint32_t>((uint64_t{1} << count) - 1);
  }
  double CurrentNormalized(int paramIdx) const;
  void InformHost(int paramIdx, bool begin) const;
  void FreeRetired(); // edit lock held; frees nothing while an editor holds slots

  SEngineContext& mOwner;
  std::atomic<SModAssigned*> mAssigned{nullptr}; // the groups, in order
  std::atomic<SModAssigned*> mGroupOf[kNumModParams] = {};
  iplug::Relaxed<uint32_t> mSourceGate; // bit per source: its slots may apply
  // paramsInfo's inUse flags as bits, for modules that ask about many at once, and
  // those of them with an envelope among their sources.
  iplug::Relaxed<uint64_t> mInUseBits[kInUseWords];
  iplug::Relaxed<uint64_t> mEnvelopeBits[kInUseWords];
  mutable std::recursive_mutex mEditMutex;
  // Set by writers when they mark a slot deleted (under mEditMutex); the audio thread
  // takes it before trying the mutex, and sets it again when the try fails.
  std::atomic<bool> mUnlinkPending{false};
  std::atomic<int> mSlotHolds{0};
  SFlatGroup mFlat[kNumModParams]; // audio thread
  SMod* mRetiredMods = nullptr;           // edit lock held
  SModAssigned* mRetiredGroups = nullptr; // edit lock held
};

template <typename Fn>
void CModManager::ForEachGroup(Fn&& fn)
{
  std::lock_guard lock(mEditMutex);
  for (SModAssigned* g = mAssigned.load(std::memory_order_acquire); g;
       g = g->next.load(std::memory_order_acquire))
    if (g->GetSizeModList() > 0)
      fn(*g);
}

template <typename Fn>
void CModManager::ForEachMod(int paramIdx, Fn&& fn)
{
  std::lock_guard lock(mEditMutex);
  SModAssigned* g = GetModAssigned(paramIdx);
  if (!g)
    return;
  for (SMod* m = g->mods.load(std::memory_order_acquire); m; m = m->next.load(std::memory_order_acquire))
    if (!m->deleted.load())
      fn(*m);
}
