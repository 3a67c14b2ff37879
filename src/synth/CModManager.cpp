/*
 * Keeps the modulation routings: for each target parameter, a group (SModAssigned) holds a linked
 * list of slots (SMod), and each slot turns a source value through a curve into an offset on the
 * parameter's normalised value. Editing calls (AssignMod, UnnassignMod, LiftUpMod, DelFlagModAll)
 * change the lists under mEditMutex. They publish new nodes with release stores and only mark
 * removed slots as deleted. On the audio thread, ProcessModDelete unlinks the marked nodes onto
 * retired lists, and FreeRetired frees those lists at the next edit once mSlotHolds is 0. Each
 * change sets usingFlagDirty, so that UpdateUsingFlag rebuilds the in-use bits and the source gate
 * that TakeSlots, ApplyFlat and ApplySlots read.
 */
#include "CModManager.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>

#include "OrvoParams.h"
#include "SVoiceState.h"

// mGroupOf, paramsInfo and the in-use bit words are indexed by any parameter index, so the two
// counts must match. The gate is one uint32_t with a bit per source, so (1u << kNumModSources) - 1
// must not shift past bit 31.
static_assert(kNumModParams == kNumParams);
static_assert(kNumModSources == 28 && kNumModSources <= 32, "the source gate is one 32-bit word");

namespace {

// One row per source: the text for the source menu, a shorter label, and the flag that
// IsModSourceImplemented reports.
struct SSourceTexts
{
  const char* menu;
  const char* label;
  bool implemented;
};

// Indexed directly by EModSource, so the rows must follow the enum's order. The array size rejects
// extra rows.
constexpr SSourceTexts kSourceTexts[kNumModSources] = {
  {"Env1", "Env1", true},
  {"Env2", "Env2", true},
  {"LFO1", "LFO1", true},
  {"LFO2", "LFO2", true},
  {"Drift1", "Drift1", true},
  {"Drift2", "Drift2", true},
  {"Note", "Note", true},
  {"Velocity", "Velocity", true},
  {"ReleaseVelocity(not yet)", "ReleaseVel.", false},
  {"PolyAfterTouch(not yet)", "PolyAfterT.", false},
  {"Ctrl1", "Ctrl1", true},
  {"Ctrl2", "Ctrl2", true},
  {"Ctrl3", "Ctrl3", true},
  {"Ctrl4", "Ctrl4", true},
  {"Ctrl5", "Ctrl5", true},
  {"Ctrl6", "Ctrl6", true},
  {"Ctrl7", "Ctrl7", true},
  {"Ctrl8", "Ctrl8", true},
  {"PitchBend", "PitchBend", true},
  {"AfterTouch", "AfterTouch", true},
  {"ModWheel(CC01)", "ModWheel", true},
  {"Breath(CC02)", "Breath", true},
  {"Foot(CC04)", "Foot", true},
  {"Expression(CC11)", "Expression", true},
  {"Cutoff(CC74)", "Cutoff", true},
  {"MPE-Glide(PitchBend)(not yet)", "MPE-Glide", false},
  {"MPE-Slide(CC74)(not yet)", "MPE-Slide", false},
  {"MPE-Press(AfterTouch)(not yet)", "MPE-Press", false},
};

// The cast to unsigned turns a negative source into a large value, so one comparison rejects both
// ends.
bool SourceInRange(EModSource source)
{
  return static_cast<unsigned>(source) < static_cast<unsigned>(kNumModSources);
}

// Clips to 0..1; NaN becomes 0.
double Clip01(double v)
{
  return v >= 0.0 ? (v > 1.0 ? 1.0 : v) : 0.0;
}

// Maps the stored curve 0..1 onto -1..1 for CurveToExponent. The result is kept in SMod::exponent
// and recomputed only when the curve is set, so the audio path never calls this.
double ExponentOf(double curve)
{
  return CurveToExponent(2.0 * curve - 1.0, 11.0, 127.0);
}

// Decides whether modulation of a parameter reaches the sound. A parameter that fails this test
// can still be assigned (kModAssignableOnly), but UpdateUsingFlag never marks it in use. The bank
// parameters are found by range, then by their offset within the stride.
bool IsModulatable(int paramIdx)
{
  switch (paramIdx)
  {
  case kSlideTime:
  case kSlideCurve:
  case kMasterVol:
  case kMasterPan:
  case kMasterPitch:
  case kMasterDetune:
  case kMasterTune:
    return true;
  default:
    break;
  }
  if (paramIdx >= kOsc1Base && paramIdx < kOsc1Base + kNumOscs * kOscStride)
  {
    switch ((paramIdx - kOsc1Base) % kOscStride)
    {
    case kOscVol:
    case kOscPan:
    case kOscPhaseShift:
    case kOscNoise:
    case kOscOffset:
    case kOscShape1Amount:
    case kOscShape2Amount:
    case kOscPitch:
    case kOscDetune:
    case kOscWideStereo:
    case kOscWideDetune:
    case kOscSubVol:
    case kOscSubOffset:
    case kOscSubPitch:
    case kOscSubDetune:
    case kOscFilterAmount:
      return true;
    default:
      return false;
    }
  }
  if (paramIdx >= kEnv1Base && paramIdx < kEnv1Base + kNumEnvs * kEnvStride)
    return (paramIdx - kEnv1Base) % kEnvStride != kEnvEnable;
  if (paramIdx >= kLFO1Base && paramIdx < kLFO1Base + kNumLFOs * kLFOStride)
  {
    switch ((paramIdx - kLFO1Base) % kLFOStride)
    {
    case kLFOVol:
    case kLFOPhaseShift:
    case kLFONoise:
    case kLFOShape1Amount:
    case kLFOShape2Amount:
    case kLFOSpeed:
      return true;
    default:
      return false;
    }
  }
  if (paramIdx >= kDrift1Base && paramIdx < kDrift1Base + kNumDrifts * kDriftStride)
  {
    const int offset = (paramIdx - kDrift1Base) % kDriftStride;
    return offset == kDriftVol || offset == kDriftInterval;
  }
  if (paramIdx >= kFilter1Base && paramIdx < kFilter1Base + kNumFilters * kFilterStride)
  {
    const int offset = (paramIdx - kFilter1Base) % kFilterStride;
    return offset == kFilterFreq || offset == kFilterQ || offset == kFilterGain;
  }
  return false;
}

// These parameters are refused even as assignment targets. GetModAssignable checks this list
// before IsModulatable, so an entry here wins.
bool IsNotAssignable(int paramIdx)
{
  switch (paramIdx)
  {
  case kInternalSampleRate:
  case kRenderingSampleRate:
  case kDCFilter:
  case kOsc1SubEnable:
  case kOsc2SubEnable:
  case kLFO1Offset:
  case kLFO2Offset:
  case kFilter1Enable:
  case kFilter2Enable:
    return true;
  default:
    return false;
  }
}

} // namespace

// A source out of range gives an empty string instead of reading past the table.
const char* GetModSourceMenuText(EModSource source)
{
  return SourceInRange(source) ? kSourceTexts[source].menu : "";
}

const char* GetModSourceLabel(EModSource source)
{
  return SourceInRange(source) ? kSourceTexts[source].label : "";
}

bool IsModSourceImplemented(EModSource source)
{
  return SourceInRange(source) && kSourceTexts[source].implemented;
}

// The three-way class of a parameter. InitializeParamsInfo stores it in paramsInfo[].kind once, at
// construction.
EModAssignable GetModAssignable(int paramIdx)
{
  if (paramIdx < 0 || paramIdx >= kNumParams || IsNotAssignable(paramIdx))
    return kModNotAssignable;
  return IsModulatable(paramIdx) ? kModModulatable : kModAssignableOnly;
}

// --- SMod ---

SMod::SMod(int key_, EModSource source_, bool enabled_, EModScaleMode scaleMode_, int value_,
           double amountL_, double amountR_, double curve_, EModCurveType curveType_)
: key(key_)
, source(source_)
, enabled(enabled_)
, scaleMode(scaleMode_)
, value(value_)
, amountL(amountL_)
, amountR(amountR_)
, curve(curve_)
, curveType(curveType_)
, exponent(ExponentOf(curve_))
{
}

// Copies the settings and the derived amounts but not the next link. LiftUpMod sets the copy's
// link itself before it publishes the copy.
SMod::SMod(const SMod& other)
: key(other.key)
, source(other.source)
, enabled(other.enabled)
, scaleMode(other.scaleMode)
, value(other.value)
, amountL(other.amountL)
, amountR(other.amountR)
, curve(other.curve)
, curveType(other.curveType)
, range(other.range)
, rangeMin(other.rangeMin)
, exponent(other.exponent)
, rawRange(other.rawRange)
, rawMin(other.rawMin)
, deleted(other.deleted)
{
}

// v is clipped first, so every case works on 0..1. e is the target's current normalised value,
// which CalcAmountLR needs.
void SMod::UpdateParam(EModParamType type, double v, double e)
{
  v = Clip01(v);
  switch (type)
  {
  case kModParamEnabled:
    enabled = v >= 0.5;
    break;
  case kModParamSource:
    // v = 1 would name source 28, which does not exist: it is the last menu entry.
    source = static_cast<EModSource>(std::min(static_cast<int>(v * 28.0), kNumModSources - 1));
    break;
  case kModParamScaleMode:
    scaleMode = v >= 0.5 ? kModScaleAbsolute : kModScaleRelative;
    CalcAmountLR(e); // the effective amounts depend on the mode
    break;
  case kModParamValue:
    // Truncated: for example, v = 0.5 gives 63.
    value = static_cast<int>(v * 127.0);
    break;
  case kModParamAmountL:
    amountL = v;
    CalcAmountLR(e);
    break;
  case kModParamAmountR:
    amountR = v;
    CalcAmountLR(e);
    break;
  case kModParamCurve:
    curve = v;
    exponent = ExponentOf(v);
    break;
  case kModParamCurveType:
    curveType = v >= 0.5 ? kModCurveSigmoid : kModCurvePower;
    break;
  }
}

// Derives the signed range and the lower end (rangeMin) that the audio path uses from amountL and
// amountR. rawRange and rawMin keep the same figures from the amounts as set.
void SMod::CalcAmountLR(double e)
{
  e = Clip01(e);
  // Below the smallest normal number 1 / e overflows; such a value counts as 0.
  if (e < std::numeric_limits<double>::min())
    e = 1.0;
  const bool relative = scaleMode.load() != kModScaleAbsolute;
  // A positive relative offset r becomes r (1 - e) / e, so that the full amount takes
  // the parameter exactly to its maximum; negative offsets stay as set.
  const auto effective = [&](double a) {
    // Example: relative, e = 0.25, a = 1. This gives (1 · 0.75 / 0.25 + 1) · 0.5 = 2, so
    // ApplySlots gets an offset of 3 at the full source value, and 0.25 · (1 + 3) = 1.
    return relative && a >= 0.5 ? ((2.0 * a - 1.0) * (1.0 - e) / e + 1.0) * 0.5 : a;
  };
  const double l = amountL;
  const double r = amountR;
  const double effL = effective(l);
  const double effR = effective(r);
  // A negative range means amountR lies below amountL. ApplySlots then inverts the source and uses
  // |range| from rangeMin, the lower of the two amounts. For example, l = 0.8 and r = 0.2 give
  // range -0.6 and rangeMin 0.2.
  const double eRange = effR - effL;
  range = eRange;
  rangeMin = eRange >= 0.0 ? effL : effR;
  rawRange = r - l;
  rawMin = r - l >= 0.0 ? l : r;
}

// Power type: a negative k gives x^-k, otherwise 1 - (1 - x)^k. Both run from 0 at x = 0 to 1 at x
// = 1. Sigmoid type: the same curve is applied to each half, scaled into 0..0.5 and 0.5..1. For
// example, x = 0.25 and k = 2 give 0.4375 as power and 0.375 as sigmoid.
double SMod::CurvedPower(double x, double k, EModCurveType type)
{
  if (type == kModCurveSigmoid)
  {
    if (x < 0.5)
    {
      const double u = 2.0 * x;
      return k < 0.0 ? std::pow(u, -k) * 0.5 : (1.0 - std::pow(1.0 - u, k)) * 0.5;
    }
    const double u = 2.0 * x - 1.0;
    return k < 0.0 ? (1.0 - std::pow(1.0 - u, -k)) * 0.5 + 0.5 : std::pow(u, k) * 0.5 + 0.5;
  }
  return k < 0.0 ? std::pow(x, -k) : 1.0 - std::pow(1.0 - x, k);
}

// --- SModAssigned ---

SModAssigned::SModAssigned(int paramIndex_, bool active_, EModSource source, bool enabled,
                           EModScaleMode scaleMode, int value, double amountL, double amountR,
                           double curve, EModCurveType curveType)
: paramIndex(paramIndex_)
, active(active_)
, mods(new SMod(0, source, enabled, scaleMode, value, amountL, amountR, curve, curveType))
, liveCount(1)
, totalCount(1)
{
}

// The group owns its slot list. Each next link is read before its node is deleted.
SModAssigned::~SModAssigned()
{
  for (SMod* m = mods.load(); m;)
  {
    SMod* next = m->next.load();
    delete m;
    m = next;
  }
}

// --- CModManager ---

CModManager::CModManager(SEngineContext& owner)
: mOwner(owner)
{
  // Must run before UpdateUsingFlag, which reads each kind. Every source starts at its middle
  // value, 0.5.
  InitializeParamsInfo();
  for (double& v : sourceValue)
    v = 0.5;
  UpdateUsingFlag(); // no groups yet: clears the flags and opens the gate of the other sources
}

CModManager::~CModManager()
{
  // Forced to 0 so that FreeRetired below does not return early and leave the retired nodes
  // allocated.
  mSlotHolds = 0; // no editor outlives the engine
  FreeRetired();
  // The live groups come next. Each group's destructor frees its own slots.
  for (SModAssigned* g = mAssigned.load(); g;)
  {
    SModAssigned* next = g->next.load();
    delete g;
    g = next;
  }
}

void CModManager::InitializeParamsInfo()
{
  for (int i = 0; i < kNumModParams; ++i)
  {
    paramsInfo[i].kind = GetModAssignable(i);
    paramsInfo[i].inUse = false;
  }
  for (auto& bits : mInUseBits)
    bits = 0;
  for (auto& bits : mEnvelopeBits)
    bits = 0;
}

double CModManager::CurrentNormalized(int paramIdx) const
{
  return mOwner.plug.GetParam(paramIdx)->GetNormalized();
}

void CModManager::InformHost(int paramIdx, bool begin) const
{
  if (begin)
    mOwner.plug.BeginInformHostOfParamChangeFromUI(paramIdx);
  else
    mOwner.plug.EndInformHostOfParamChangeFromUI(paramIdx);
}

// The acquire load pairs with the release stores in AssignMod, so a group found here is fully
// built.
SModAssigned* CModManager::GetModAssigned(int paramIdx) const
{
  if (paramIdx < 0 || paramIdx >= kNumModParams)
    return nullptr;
  return mGroupOf[paramIdx].load(std::memory_order_acquire);
}

// While mSlotHolds is above 0, retired nodes stay allocated, because a holder may still be reading
// them. Each edit calls this under mEditMutex before it changes anything.
void CModManager::FreeRetired()
{
  if (mSlotHolds.load() > 0)
    return;
  while (mRetiredMods)
  {
    SMod* next = mRetiredMods->next.load();
    delete mRetiredMods;
    mRetiredMods = next;
  }
  while (mRetiredGroups)
  {
    SModAssigned* next = mRetiredGroups->next.load();
    delete mRetiredGroups;
    mRetiredGroups = next;
  }
}

// Appends one slot to the parameter's group, or creates the group. In both cases the amounts are
// computed against the current value before the release store makes the node visible. The host is
// informed outside the lock, around the edit.
void CModManager::AssignMod(int paramIdx, bool active, EModSource source, bool enabled,
                            EModScaleMode scaleMode, int value, double amountL, double amountR,
                            double curve, EModCurveType curveType, bool informHost)
{
  if (paramIdx < 0 || paramIdx >= kNumModParams)
    return;
  if (informHost)
    InformHost(paramIdx, true);
  {
    std::lock_guard lock(mEditMutex);
    FreeRetired();
    const double e = CurrentNormalized(paramIdx);
    if (SModAssigned* g = GetModAssigned(paramIdx))
    {
      std::atomic<SMod*>* link = &g->mods;
      SMod* last = nullptr;
      // Walks past deleted slots as well, so keys keep growing. For example, with keys 0 and 1
      // where 1 is deleted, the new slot gets key 2.
      for (SMod* m = link->load(); m; m = link->load())
      {
        last = m;
        link = &m->next;
      }
      SMod* mod = new SMod(last ? last->key + 1 : 0, source, enabled, scaleMode, value,
                           amountL, amountR, curve, curveType);
      mod->CalcAmountLR(e);
      link->store(mod, std::memory_order_release);
      // liveCount counts the slots not deleted. totalCount counts every linked slot and drops only
      // when ProcessModDelete unlinks one.
      g->liveCount = g->liveCount + 1;
      g->totalCount = g->totalCount + 1;
    }
    else
    {
      g = new SModAssigned(paramIdx, active, source, enabled, scaleMode, value, amountL,
                           amountR, curve, curveType);
      g->mods.load()->CalcAmountLR(e);
      std::atomic<SModAssigned*>* link = &mAssigned;
      while (SModAssigned* existing = link->load())
        link = &existing->next;
      link->store(g, std::memory_order_release);
      mGroupOf[paramIdx].store(g, std::memory_order_release);
    }
    usingFlagDirty = true;
  }
  if (informHost)
    InformHost(paramIdx, false);
}

// Only marks the slot. Disabling it lets the audio walkers skip it at once, and ProcessModDelete
// unlinks it later. If the key is not found, nothing changes, but the host still gets the begin
// and end notices.
void CModManager::UnnassignMod(int paramIdx, int key)
{
  if (paramIdx < 0 || paramIdx >= kNumModParams)
    return;
  InformHost(paramIdx, true);
  {
    std::lock_guard lock(mEditMutex);
    FreeRetired();
    if (SModAssigned* g = GetModAssigned(paramIdx))
    {
      for (SMod* m = g->mods.load(); m; m = m->next.load())
      {
        if (m->key == key && !m->deleted)
        {
          m->enabled = false;
          m->deleted = true;
          mUnlinkPending = true;
          g->liveCount = g->liveCount - 1;
          usingFlagDirty = true;
          break;
        }
      }
    }
  }
  InformHost(paramIdx, false);
}

// Moves a live slot one place up among the live slots: a copy is linked in before the previous
// live slot, and the original is marked deleted. The first live slot or an unknown key leaves the
// list as it is.
void CModManager::LiftUpMod(int paramIdx, int key)
{
  // The early check outside the lock skips the host notices when the parameter has no group.
  if (!GetModAssigned(paramIdx))
    return;
  InformHost(paramIdx, true);
  {
    std::lock_guard lock(mEditMutex);
    FreeRetired();
    if (SModAssigned* g = GetModAssigned(paramIdx))
    {
      // Find the slot and the link to the live slot before it; deleted slots are not
      // shown by the editor, so lifting past one would look like no move at all.
      std::atomic<SMod*>* linkToPrev = nullptr;
      SMod* target = nullptr;
      for (std::atomic<SMod*>* link = &g->mods; SMod* m = link->load(); link = &m->next)
      {
        if (m->deleted)
          continue;
        if (m->key == key)
        {
          target = m;
          break;
        }
        linkToPrev = link;
      }
      if (target && linkToPrev)
      {
        SMod* copy = new SMod(*target);
        // Example: live slots A0, B1, C2, lifting C. linkToPrev is A's next link, so the list
        // becomes A, C', B, C(deleted), renumbered 0 to 3. A relaxed store is enough here because
        // the release store below publishes the copy.
        copy->next.store(linkToPrev->load(), std::memory_order_relaxed);
        // Disabled before the copy appears, so no sample is modulated twice by it.
        target->enabled = false;
        target->deleted = true;
        mUnlinkPending = true;
        linkToPrev->store(copy, std::memory_order_release);
        int k = 0;
        for (SMod* m = g->mods.load(); m; m = m->next.load())
          m->key = k++;
        // The copy adds a linked node while the original stays linked until it is unlinked, so
        // liveCount is unchanged.
        g->totalCount = g->totalCount + 1;
        usingFlagDirty = true;
      }
    }
  }
  InformHost(paramIdx, false);
}

// Clears every routing by marking. Groups are taken out of mGroupOf at once and get paramIndex -1,
// so UpdateUsingFlag, TakeSlots and CalcModAmountLRAll skip them before ProcessModDelete retires
// them.
void CModManager::DelFlagModAll()
{
  std::lock_guard lock(mEditMutex);
  FreeRetired();
  for (SModAssigned* g = mAssigned.load(); g; g = g->next.load())
  {
    const int p = g->paramIndex;
    if (p >= 0 && p < kNumModParams && mGroupOf[p].load() == g)
      mGroupOf[p].store(nullptr, std::memory_order_release);
    g->paramIndex = -1;
    g->liveCount = 0;
    for (SMod* m = g->mods.load(); m; m = m->next.load())
    {
      m->enabled = false;
      m->deleted = true;
    }
  }
  mUnlinkPending = true;
  usingFlagDirty = true;
}

// Relative amounts depend on the target's value, so they must be recomputed after that value
// changes.
void CModManager::CalcModAmountLR(int paramIdx)
{
  std::lock_guard lock(mEditMutex);
  if (SModAssigned* g = GetModAssigned(paramIdx))
  {
    const double e = CurrentNormalized(paramIdx);
    for (SMod* m = g->mods.load(); m; m = m->next.load())
      m->CalcAmountLR(e);
  }
}

// Counts only the groups whose GetSizeModList is above 0.
int CModManager::GetSizeModAssigned() const
{
  std::lock_guard lock(mEditMutex);
  int n = 0;
  for (SModAssigned* g = mAssigned.load(); g; g = g->next.load())
    if (g->GetSizeModList() > 0)
      ++n;
  return n;
}

// --- Audio thread ---

void CModManager::ProcessModDelete()
{
  // Blocks with nothing marked (nearly all) leave the mutex alone.
  if (!mUnlinkPending.exchange(false))
    return;
  // try_to_lock keeps the audio thread from ever waiting on an editor.
  std::unique_lock lock(mEditMutex, std::try_to_lock);
  if (!lock.owns_lock())
  {
    mUnlinkPending = true; // a writer is busy: unlink at a later block
    return;
  }
  bool removed = false;
  // Walks with a pointer to each link, so unlinking a node is a single store into the link before
  // it. The unlinked node's next field is then reused to chain the retired list.
  std::atomic<SModAssigned*>* groupLink = &mAssigned;
  while (SModAssigned* g = groupLink->load())
  {
    std::atomic<SMod*>* link = &g->mods;
    while (SMod* m = link->load())
    {
      if (m->deleted)
      {
        link->store(m->next.load(), std::memory_order_release);
        m->next.store(mRetiredMods, std::memory_order_relaxed);
        mRetiredMods = m;
        g->totalCount = g->totalCount - 1;
        removed = true;
      }
      else
        link = &m->next;
    }
    // A group left with no nodes is itself unlinked and retired. mGroupOf is cleared only if it
    // still names this group. groupLink does not advance, so the next group is examined through
    // the same link.
    if (g->mods.load())
    {
      groupLink = &g->next;
      continue;
    }
    const int p = g->paramIndex;
    if (p >= 0 && p < kNumModParams && mGroupOf[p].load() == g)
      mGroupOf[p].store(nullptr, std::memory_order_release);
    groupLink->store(g->next.load(), std::memory_order_release);
    g->next.store(mRetiredGroups, std::memory_order_relaxed);
    mRetiredGroups = g;
    removed = true;
  }
  if (removed)
    usingFlagDirty = true;
}

bool CModManager::ProcessUpdateUsingFlag()
{
  // Cleared before the update: a flag raised by an edit meanwhile survives to the next block.
  return usingFlagDirty.exchange(false, std::memory_order_acq_rel) && UpdateUsingFlag();
}

// Rebuilds from scratch: which parameters have an enabled slot in an active group, which of them
// an envelope drives, and which sources are used. Returns true when the in-use bits or the gate
// changed.
bool CModManager::UpdateUsingFlag()
{
  const auto enabledParam = [this](int idx) { return mOwner.plug.GetParam(idx)->Bool(); };
  bool used[kNumModParams] = {};
  bool byEnvelope[kNumModParams] = {};
  int env = 0;
  int lfo = 0;
  int drift = 0;
  bool ctrl[8] = {};
  for (SModAssigned* g = mAssigned.load(std::memory_order_acquire); g;
       g = g->next.load(std::memory_order_acquire))
  {
    const int p = g->paramIndex;
    if (!g->active || p < 0 || p >= kNumModParams)
      continue;
    for (SMod* m = g->mods.load(std::memory_order_acquire); m; m = m->next.load(std::memory_order_acquire))
    {
      if (!m->enabled)
        continue;
      used[p] = true;
      const EModSource s = m->source;
      switch (s)
      {
      case kModSrcEnv1:
      case kModSrcEnv2:
        // The envelope counts as used only while its enable parameter is on. byEnvelope is set
        // either way.
        if (enabledParam(kEnv1Enable + (s - kModSrcEnv1) * kEnvStride))
          env |= 1 << (s - kModSrcEnv1);
        byEnvelope[p] = true;
        break;
      case kModSrcLFO1:
      case kModSrcLFO2:
        if (enabledParam(kLFO1Enable + (s - kModSrcLFO1) * kLFOStride))
          lfo |= 1 << (s - kModSrcLFO1);
        break;
      case kModSrcDrift1:
      case kModSrcDrift2:
        if (enabledParam(kDrift1Enable + (s - kModSrcDrift1) * kDriftStride))
          drift |= 1 << (s - kModSrcDrift1);
        break;
      default:
        if (s >= kModSrcCtrl1 && s <= kModSrcCtrl8)
          ctrl[s - kModSrcCtrl1] = true;
        break;
      }
    }
  }

  uint64_t inUseBits[kInUseWords] = {};
  uint64_t envelopeBits[kInUseWords] = {};
  for (int i = 0; i < kNumModParams; ++i)
  {
    // Only modulatable parameters count, so an assignable-only target with slots stays not in use.
    const bool inUse = used[i] && paramsInfo[i].kind.load() == kModModulatable;
    paramsInfo[i].inUse = inUse;
    // Parameter i sets bit i % 64 of word i / 64. For example, parameter 70 sets bit 6 of word 1.
    inUseBits[i / 64] |= uint64_t{inUse} << (i % 64);
    envelopeBits[i / 64] |= uint64_t{inUse && byEnvelope[i]} << (i % 64);
  }
  bool changed = false;
  for (size_t w = 0; w < std::size(mInUseBits); ++w)
  {
    changed |= mInUseBits[w] != inUseBits[w];
    mInUseBits[w] = inUseBits[w];
    mEnvelopeBits[w] = envelopeBits[w];
  }

  const auto anyInUse = [this](int base, std::initializer_list<int> offsets) {
    for (int offset : offsets)
      if (paramsInfo[base + offset].inUse)
        return true;
    return false;
  };
  // These start from the stored masks, so this pass only ever sets bits in them.
  int osc = oscPlotMod;
  int envPlot = envPlotMod;
  int lfoPlot = lfoPlotMod;
  int filter = filterPlotMod;
  for (int n = 0; n < 2; ++n)
  {
    if (anyInUse(kOsc1Base + n * kOscStride,
                 {kOscPhaseShift, kOscOffset, kOscShape1Amount, kOscShape2Amount, kOscNoise}))
      osc |= 1 << n;
    if (anyInUse(kEnv1Base + n * kEnvStride,
                 {kEnvAttackTime, kEnvDecayTime, kEnvReleaseTime, kEnvAttackCurve,
                  kEnvDecayCurve, kEnvReleaseCurve, kEnvSustainLevel}))
      envPlot |= 1 << n;
    if (anyInUse(kLFO1Base + n * kLFOStride,
                 {kLFOPhaseShift, kLFOOffset, kLFOShape1Amount, kLFOShape2Amount, kLFONoise}))
      lfoPlot |= 1 << n;
    if (anyInUse(kFilter1Base + n * kFilterStride, {kFilterFreq, kFilterQ, kFilterGain}))
      filter |= 1 << n;
  }
  oscPlotMod = osc;
  envPlotMod = envPlot;
  lfoPlotMod = lfoPlot;
  filterPlotMod = filter;

  envUsed = env;
  lfoUsed = lfo;
  driftUsed = drift;
  // The gate starts with all 28 bits set. A bit is cleared for each envelope, LFO, drift or Ctrl
  // source that no counted slot uses. For example, with only LFO2 used, the kModSrcLFO1 bit is
  // cleared, while PitchBend stays open.
  uint32_t gate = (1u << kNumModSources) - 1u;
  for (int i = 0; i < 2; ++i)
  {
    if (!((env >> i) & 1))
      gate &= ~(1u << (kModSrcEnv1 + i));
    if (!((lfo >> i) & 1))
      gate &= ~(1u << (kModSrcLFO1 + i));
    if (!((drift >> i) & 1))
      gate &= ~(1u << (kModSrcDrift1 + i));
  }
  for (int i = 0; i < 8; ++i)
  {
    ctrlUsed[i] = ctrl[i];
    if (!ctrl[i])
      gate &= ~(1u << (kModSrcCtrl1 + i));
  }
  changed |= mSourceGate != gate;
  mSourceGate = gate;
  return changed;
}

void CModManager::ProcessCalcModAmountLRAll()
{
  // Runs on the audio thread without mEditMutex, unlike CalcModAmountLR. The flag is cleared
  // before the recompute.
  if (amountDirty.exchange(false, std::memory_order_acq_rel))
    CalcModAmountLRAll();
}

void CModManager::CalcModAmountLRAll()
{
  for (SModAssigned* g = mAssigned.load(std::memory_order_acquire); g;
       g = g->next.load(std::memory_order_acquire))
  {
    const int p = g->paramIndex;
    if (p < 0 || p >= kNumModParams)
      continue;
    const double e = CurrentNormalized(p);
    for (SMod* m = g->mods.load(std::memory_order_acquire); m; m = m->next.load(std::memory_order_acquire))
      m->CalcAmountLR(e);
  }
}

// Copies each registered group's enabled, gated slots into fixed arrays, using the gate as read at
// the start. A group with more than kMaxFlatSlots such slots is left with a null flat.group.
void CModManager::TakeSlots()
{
  for (SFlatGroup& flat : mFlat)
    flat.group = nullptr;
  const uint32_t gate = mSourceGate;
  for (const SModAssigned* g = mAssigned.load(std::memory_order_acquire); g;
       g = g->next.load(std::memory_order_acquire))
  {
    const int p = g->paramIndex;
    if (p < 0 || p >= kNumModParams || mGroupOf[p].load(std::memory_order_acquire) != g)
      continue;
    SFlatGroup& flat = mFlat[p];
    int count = 0;
    uint32_t sources = 0;
    for (const SMod* m = g->mods.load(std::memory_order_acquire); m; m = m->next.load(std::memory_order_acquire))
    {
      const unsigned source = static_cast<unsigned>(m->source.load());
      if (!m->enabled || source >= static_cast<unsigned>(kNumModSources) || !((gate >> source) & 1u))
        continue;
      if (count == kMaxFlatSlots)
      {
        count = -1;
        break;
      }
      const double range = m->range;
      sources |= 1u << source;
      // The magnitude and the sign of the range are kept apart (the inverted flag), just as
      // ApplySlots reads them.
      flat.slots[count++] = {std::fabs(range),
                             m->rangeMin,
                             m->exponent,
                             static_cast<int>(source),
                             m->curveType,
                             range < 0.0,
                             m->scaleMode.load() == kModScaleAbsolute};
    }
    if (count >= 0)
    {
      flat.count = count;
      flat.sources = sources;
      flat.group = g;
    }
  }
}

double CModManager::ApplyFlat(const SFlatGroup& flat, double value) const
{
  // The arithmetic of ApplySlots, step for step, so that the results are the same.
  double v = value;
  for (int i = 0; i < flat.count; ++i)
  {
    const SFlatSlot& slot = flat.slots[i];
    double s = sourceValue[slot.source];
    if (slot.inverted)
      s = 1.0 - s;
    const double d = SMod::Curve(s, slot.exponent, slot.curveType);
    // Maps d through the slot's span onto an offset. For example, absRange 0.6, rangeMin 0.2 and d
    // = 0.5 give 2 · 0.5 - 1 = 0.
    const double offset = 2.0 * (slot.absRange * d + slot.rangeMin) - 1.0;
    if (slot.absolute)
    {
      const double t = v + offset;
      // Clamps t to 0..1 without branches. For example, t = 1.3 gives (1.3 + 1 - 0.3) / 2 = 1, t =
      // -0.2 gives 0, and t = 0.4 stays 0.4.
      v = (std::fabs(t) + 1.0 - std::fabs(t - 1.0)) * 0.5;
    }
    else
      v *= 1.0 + offset;
  }
  return v;
}

// Slots apply in list order: a relative slot scales the value and an absolute one adds its offset
// and clips. Order therefore matters: an offset of -1 on a relative slot gives 0 whatever comes
// before it.
template <bool kCurves>
double CModManager::ApplySlots(const SModAssigned& g, double value) const
{
  const uint32_t gate = mSourceGate;
  double v = value;
  for (const SMod* m = g.mods.load(std::memory_order_acquire); m;
       m = m->next.load(std::memory_order_acquire))
  {
    if (!m->enabled)
      continue;
    const unsigned source = static_cast<unsigned>(m->source.load());
    if (source >= static_cast<unsigned>(kNumModSources) || !((gate >> source) & 1u))
      continue;
    const double range = m->range;
    double s = sourceValue[source];
    if (range < 0.0)
      s = 1.0 - s;
    const double exponent = m->exponent;
    // Most slots are straight lines: a pass that evaluates no power makes no call and
    // stays cheap; a curved slot hands the whole group to the pass that does.
    if (!kCurves && exponent != 1.0)
      return ApplySlots<true>(g, value);
    const double d = SMod::Curve(s, exponent, m->curveType);
    const double offset = 2.0 * (std::fabs(range) * d + m->rangeMin) - 1.0;
    if (m->scaleMode.load() == kModScaleAbsolute)
    {
      const double t = v + offset;
      v = (std::fabs(t) + 1.0 - std::fabs(t - 1.0)) * 0.5;
    }
    else
      v *= 1.0 + offset;
  }
  return v;
}

// Only the straight-line pass is instantiated explicitly. The curved pass is instantiated through
// its use inside it.
template double CModManager::ApplySlots<false>(const SModAssigned&, double) const;
