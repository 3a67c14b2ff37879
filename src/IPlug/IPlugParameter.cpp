/*
 * Implements the parameter: the three shapes, the initialisers that all end in InitDouble, the
 * display-text table, conversion between values and host text, and the lock-free label slots.
 * InitDouble sets range, default, precision and a cloned shape, then calls the shape's Init, which
 * ShapeExp uses to cache its logarithms. Formatting tries the display function, then the display
 * texts, and otherwise prints the number under the C locale; parsing tries the display texts
 * before the number. SetLabel writes each new text into a fresh slot and publishes the slot's
 * address atomically.
 */
#include "IPlugParameter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace iplug {

namespace {

void CopyText(char (&dst)[IParam::kMaxTextLength + 1], const char* src)
{
  // snprintf truncates to kMaxTextLength characters and always writes the terminator; a null
  // source gives an empty text.
  std::snprintf(dst, sizeof(dst), "%s", src ? src : "");
}

/** CopyText without the C library's formatting, for SetLabel on the audio thread. */
void CopyTextPlain(char (&dst)[IParam::kMaxTextLength + 1], const char* src) noexcept
{
  // strnlen reads at most 31 characters, so a longer source is cut there and the terminator lands
  // at that length.
  const size_t length = src ? strnlen(src, IParam::kMaxTextLength) : 0;
  std::memcpy(dst, src ? src : "", length);
  dst[length] = '\0';
}

// Hosts built on GUI toolkits often switch the process to the user's locale,
// which would turn "0.50" into "0,50" and stop "0.5" from parsing. Display and
// parsing therefore run in the "C" locale on the calling thread only.
class ScopedCLocale
{
public:
  ScopedCLocale()
  {
    // Made once per process and kept. If newlocale fails, mPrevious stays null and the thread's
    // locale is left unchanged.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale)
      mPrevious = uselocale(cLocale);
  }
  ~ScopedCLocale()
  {
    // Restores only when the constructor actually switched the locale.
    if (mPrevious)
      uselocale(mPrevious);
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
  locale_t mPrevious = static_cast<locale_t>(0);
};

} // namespace

// Shapes

std::unique_ptr<IParam::Shape> IParam::ShapeLinear::Clone() const
{
  return std::make_unique<ShapeLinear>(*this);
}

double IParam::ShapeLinear::NormalizedToValue(double normalized, const IParam& param) const
{
  return param.GetMin() + normalized * (param.GetMax() - param.GetMin());
}

double IParam::ShapeLinear::ValueToNormalized(double value, const IParam& param) const
{
  return (value - param.GetMin()) / (param.GetMax() - param.GetMin());
}

std::unique_ptr<IParam::Shape> IParam::ShapePowCurve::Clone() const
{
  return std::make_unique<ShapePowCurve>(*this);
}

// Thresholds on the exponent: 3 reports 6, 2 reports 4, 0.5 reports 3, 0.33 reports 5, and
// anything from 2/3 up to 1.5 reports linear (0).
int IParam::ShapePowCurve::GetDisplayType() const
{
  if (mExponent > 2.5)
    return 6;
  if (mExponent > 1.5)
    return 4;
  if (mExponent < 0.4)
    return 5;
  if (mExponent < 2.0 / 3.0)
    return 3;
  return 0;
}

double IParam::ShapePowCurve::NormalizedToValue(double normalized, const IParam& param) const
{
  return param.GetMin() + std::pow(normalized, mExponent) * (param.GetMax() - param.GetMin());
}

double IParam::ShapePowCurve::ValueToNormalized(double value, const IParam& param) const
{
  // The inverse of NormalizedToValue: the exponent's reciprocal undoes the power.
  return std::pow((value - param.GetMin()) / (param.GetMax() - param.GetMin()), 1.0 / mExponent);
}

std::unique_ptr<IParam::Shape> IParam::ShapeExp::Clone() const
{
  return std::make_unique<ShapeExp>(*this);
}

void IParam::ShapeExp::Init(const IParam& param)
{
  // For a range of 20..20000, mAdd = ln 20 and mMul = ln 1000, so normalised 0.5 gives exp(ln 20 +
  // 0.5 ln 1000) = 20 * sqrt(1000), about 632.5.
  const double lo = param.GetMin() > 0.0 ? param.GetMin() : 1e-8;
  mAdd = std::log(lo);
  mMul = std::log(param.GetMax() / lo);
}

double IParam::ShapeExp::NormalizedToValue(double normalized, const IParam&) const
{
  return std::exp(mAdd + normalized * mMul);
}

double IParam::ShapeExp::ValueToNormalized(double value, const IParam&) const
{
  return (std::log(value) - mAdd) / mMul;
}

// Construction and initialisers

IParam::IParam()
: mShape(std::make_unique<ShapeLinear>())
{
  // Slot 0 counts as written from the start, because mLabel already points at its text.
  mLabels[0].ready.store(true, std::memory_order_release);
}

IParam::~IParam() = default;

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal,
                        double step, const char* label, int flags, const char* group,
                        const Shape& shape, EParamUnit unit, DisplayFunc displayFunc)
{
  // The wrapper initialisers set their own kind before calling here, so this only applies when
  // InitDouble is called directly.
  if (mKind == kTypeNone)
    mKind = kTypeDouble;

  CopyText(mName, name);
  CopyText(mGroup, group);
  // Construction: no other thread sees the parameter yet, so the slots start afresh.
  CopyText(mLabels[0].text, label);
  // Frees every slot except slot 0; together with the claimed count going back to 1, this makes
  // labels from an earlier initialisation reusable.
  for (int i = 0; i < kMaxLabels; ++i)
    mLabels[i].ready.store(i == 0, std::memory_order_release);
  mLabelsClaimed.store(1);
  mLabel.store(mLabels[0].text, std::memory_order_release);

  // Nonsense arguments must not leave a NaN behind in the range or the default,
  // since Constrain falls back on them.
  if (std::isnan(minVal))
    minVal = 0.0;
  if (!std::isfinite(step) || step < 0.0)
    step = 0.0;
  mMin = minVal;
  // Forces max up to at least min + step: min 0, max -1 and step 0.5 give max 0.5. A NaN max fails
  // the comparison and also becomes min + step.
  mMax = (maxVal >= minVal + step) ? maxVal : minVal + step;
  mStep = step;
  mDefault = std::isnan(defaultVal) ? minVal : defaultVal;
  mUnit = unit;
  mFlags = flags;
  mDisplayFunc = std::move(displayFunc);

  // Constrain reads mFlags, mStep, mMin, mMax and mDefault, so it must run after they are all set.
  mValue.store(Constrain(mDefault));

  mDisplayPrecision = 0;
  // Counts the decimals a step needs, up to six: step 0.5 gives 5.0 after one pass, so precision
  // is 1. A whole-number step or a step of 0 gives 0.
  for (double s = step; std::floor(s) != s && mDisplayPrecision < 6; s *= 10.0)
    ++mDisplayPrecision;

  // Cloning may allocate and throw; any failure falls back to the linear shape.
  try
  {
    mShape = shape.Clone();
  }
  catch (...)
  {
    mShape = nullptr;
  }
  if (!mShape)
    mShape = std::make_unique<ShapeLinear>(); // cannot fail: the class has no data
  // Init runs last so the shape sees the final min and max.
  mShape->Init(*this);
}

void IParam::InitBool(const char* name, bool defaultVal, const char* label, int flags,
                      const char* group, const char* offText, const char* onText)
{
  if (mKind == kTypeNone)
    mKind = kTypeBool;
  InitDouble(name, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped, group);
  SetDisplayText(0.0, offText);
  SetDisplayText(1.0, onText);
}

void IParam::InitEnumWithTexts(const char* name, int defaultVal, int count, const char* label,
                               int flags, const char* group, const char* firstText,
                               std::initializer_list<const char*> moreTexts)
{
  if (mKind == kTypeNone)
    mKind = kTypeEnum;
  // A count of 1 or less gives a max of 0 or below, which InitDouble raises to 1 (min plus the
  // step).
  InitDouble(name, defaultVal, 0.0, count - 1.0, 1.0, label, flags | kFlagStepped, group);
  if (!firstText || count < 1)
    return;
  SetDisplayText(0.0, firstText);
  int value = 1;
  for (const char* text : moreTexts)
  {
    if (value >= count)
      break;
    // Item texts go to values 1, 2, ... in order until count is reached.
    SetDisplayText(value++, text);
  }
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label,
                     int flags, const char* group)
{
  if (mKind == kTypeNone)
    mKind = kTypeInt;
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, label, flags | kFlagStepped, group);
}

void IParam::InitFrequency(const char* name, double defaultVal, double minVal, double maxVal,
                           double step, int flags, const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, step, "Hz", flags, group, ShapeExp(),
             kUnitFrequency);
}

void IParam::InitGain(const char* name, double defaultVal, double minVal, double maxVal,
                      double step, int flags, const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, step, "dB", flags, group, ShapeLinear(), kUnitDB);
}

void IParam::InitSeconds(const char* name, double defaultVal, double minVal, double maxVal,
                         double step, int flags, const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, step, "Seconds", flags, group, ShapeLinear(),
             kUnitSeconds);
}

void IParam::InitMilliseconds(const char* name, double defaultVal, double minVal, double maxVal,
                              int flags, const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, "ms", flags, group, ShapeLinear(),
             kUnitMilliseconds);
}

void IParam::InitPercentage(const char* name, double defaultVal, double minVal, double maxVal,
                            int flags, const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, "%", flags, group, ShapeLinear(),
             kUnitPercentage);
}

void IParam::InitAngleDegrees(const char* name, double defaultVal, double minVal, double maxVal,
                              int flags, const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, "degrees", flags, group, ShapeLinear(),
             kUnitDegrees);
}

void IParam::InitPitch(const char* name, int defaultVal, int lowestNote, int highestNote,
                       int flags, const char* group, bool middleCIsC4)
{
  static const char* const kNoteNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ",
                                             "F#", "G ", "G#", "A ", "A#", "B "};
  if (mKind == kTypeNone)
    mKind = kTypeEnum;
  // The value is an index from 0; index i names note lowestNote + i.
  InitDouble(name, defaultVal, 0.0, static_cast<double>(highestNote) - lowestNote, 1.0, "",
             flags | kFlagStepped, group);
  const int octaveOffset = middleCIsC4 ? 1 : 2;
  for (int note = lowestNote; note <= highestNote; ++note)
  {
    char text[kMaxTextLength + 1];
    // The double modulo keeps negative notes in the table: note -1 gives index 11, "B ". Note 60
    // gives "C " and octave 60 / 12 - 2 = 3, so "C 3", or "C 4" with middleCIsC4.
    const int nameIdx = ((note % 12) + 12) % 12;
    std::snprintf(text, sizeof(text), "%s%i", kNoteNames[nameIdx], note / 12 - octaveOffset);
    SetDisplayText(note - lowestNote, text);
  }
}

// Display texts

void IParam::SetDisplayText(double value, const char* text)
{
  DisplayTextEntry entry{value, {}};
  CopyText(entry.text, text);
  try
  {
    // push_back may throw on allocation; the exception is swallowed and the value has no entry.
    mDisplayTexts.push_back(entry);
  }
  catch (...)
  {
    // Out of memory while building the table: the value shows as a number.
  }
}

const char* IParam::GetDisplayTextAtIdx(int idx, double* pValue) const
{
  if (idx < 0 || idx >= NDisplayTexts())
    return "";
  const DisplayTextEntry& entry = mDisplayTexts[static_cast<size_t>(idx)];
  if (pValue)
    *pValue = entry.value;
  return entry.text;
}

const char* IParam::GetDisplayText(double value) const
{
  for (const DisplayTextEntry& entry : mDisplayTexts)
  {
    // Exact equality, so the value passed must equal the stored entry's value bit for bit.
    if (entry.value == value)
      return entry.text;
  }
  return "";
}

bool IParam::MapDisplayText(const char* text, double* pValue) const
{
  if (!text)
    return false;
  for (const DisplayTextEntry& entry : mDisplayTexts)
  {
    if (std::strcmp(entry.text, text) == 0)
    {
      if (pValue)
        *pValue = entry.value;
      return true;
    }
  }
  return false;
}

// Host and editor texts

const char* IParam::GetLabelForHost() const
{
  // Looks up the truncated current value; when that value has a text, the label is left out
  // because the text names the value on its own.
  const char* text = GetDisplayText(Int());
  return text[0] != '\0' ? "" : GetLabel();
}

void IParam::GetDisplayForHost(double value, bool normalized, std::string& out,
                               bool withDisplayText) const
{
  try
  {
    // A normalised input is clipped and constrained by FromNormalized. A NaN plain value becomes
    // the constrained default; any other plain value is shown as given.
    if (normalized)
      value = FromNormalized(value);
    else if (std::isnan(value))
      value = Constrain(value); // show what the parameter would store

    if (mDisplayFunc)
    {
      mDisplayFunc(value, out);
      return;
    }

    if (withDisplayText)
    {
      const char* text = GetDisplayText(value);
      if (text[0] != '\0')
      {
        out = text;
        return;
      }
    }

    double d = (mFlags & kFlagNegateDisplay) ? -value : value;
    // -0.0 compares equal to 0.0, so this assignment turns negative zero into positive zero.
    if (d == 0.0)
      d = 0.0; // never show "-0"

    char buffer[kMaxTextLength + 1];
    {
      ScopedCLocale cLocale;
      // Precision 0 rounds before truncating, so 2.5 shows "3" and -0.4 shows "0". With the sign
      // flag, "%+" prefixes "+" to positive numbers, and zero is excluded so it shows without a
      // sign.
      if (mDisplayPrecision == 0)
        std::snprintf(buffer, sizeof(buffer), "%d", TruncToInt(std::round(d)));
      else if ((mFlags & kFlagSignDisplay) && d != 0.0)
        std::snprintf(buffer, sizeof(buffer), "%+.*f", mDisplayPrecision, d);
      else
        std::snprintf(buffer, sizeof(buffer), "%.*f", mDisplayPrecision, d);
    }
    out = buffer;
  }
  catch (...)
  {
    // Catches exceptions from the display function or the string assignments and leaves an empty
    // text.
    out.clear();
  }
}

void IParam::GetDisplayForHostWithLabel(std::string& out, bool withDisplayText) const
{
  GetDisplayForHost(Value(), false, out, withDisplayText);
  try
  {
    out += ' ';
    out += GetLabelForHost();
  }
  catch (...)
  {
    out.clear();
  }
}

double IParam::StringToValue(const char* text) const
{
  double value = 0.0;
  // A matching display text wins even when the text would also parse as a number.
  if (text && MapDisplayText(text, &value))
    return value;
  // An unknown text for a bool or enumeration gives 0 without parsing, so "1" gives 0 unless some
  // entry's text is "1".
  if (mKind == kTypeBool || mKind == kTypeEnum)
    return 0.0;
  if (text)
  {
    ScopedCLocale cLocale;
    // strtod skips leading blanks and stops at the first character that cannot continue a number;
    // when no number is found it returns 0.
    value = std::strtod(text, nullptr);
  }
  // Negates the typed number back, so the displayed form maps to the stored value.
  if (mFlags & kFlagNegateDisplay)
    value = -value;
  return Constrain(value);
}

bool IParam::SetLabel(const char* label) noexcept
{
  char text[kMaxTextLength + 1];
  // Truncating first means both the comparison and the stored slot use the same 31-character form.
  CopyTextPlain(text, label);

  // A text shown before is published again from its slot.
  int claimed = mLabelsClaimed.load();
  for (int i = 0; i < claimed && i < kMaxLabels; ++i)
  {
    // The ready check skips a slot another thread has claimed but not yet written.
    if (mLabels[i].ready.load(std::memory_order_acquire) && std::strcmp(mLabels[i].text, text) == 0)
    {
      mLabel.store(mLabels[i].text, std::memory_order_release);
      return true;
    }
  }

  // A new text takes the next free slot. Two threads bringing the same new text at
  // once may each take one; both hold the same text, so either may be on show.
  while (claimed < kMaxLabels && !mLabelsClaimed.compare_exchange_weak(claimed, claimed + 1))
    ;
  // The compare-and-swap loop above claims an index, reloading claimed after each failure; it
  // leaves claimed at kMaxLabels only when every slot is taken.
  if (claimed >= kMaxLabels)
    return false;
  LabelSlot& slot = mLabels[claimed];
  // Copies all 32 bytes including the terminator, the same size as the slot.
  std::memcpy(slot.text, text, sizeof(text));
  // The release store of ready comes before publishing the pointer, so a reader that loads mLabel
  // with acquire sees the finished text.
  slot.ready.store(true, std::memory_order_release);
  mLabel.store(slot.text, std::memory_order_release);
  return true;
}

} // namespace iplug
