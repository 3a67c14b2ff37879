#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace iplug {

/** One automatable value of the plug-in.
 *
 *  Holds the current value in the parameter's own units (an enumeration index,
 *  milliseconds, hertz, ...), its range, step and default, a shape that maps
 *  between the value and the normalised range 0..1 that hosts and controls use,
 *  the texts that name the values of a switch or list, and the rules that turn a
 *  value into display text and typed text back into a value.
 *
 *  Threads: every initialiser and SetDisplayText runs once, on the host main
 *  thread, while the plug-in is being constructed and before any other thread can
 *  see the object; from then on only the value and the label change. The value is
 *  a lock-free atomic: any thread may store it (host automation, editor, state
 *  restore) and the audio thread reads it without locking. The label is published
 *  the same way (see SetLabel). The value accessors never allocate, lock or throw.
 *  No member lets an exception escape.
 *
 *  Invariant: the stored value is always inside min..max and never NaN. */
class IParam
{
public:
  enum EParamKind : int32_t
  {
    kTypeNone = 0,
    kTypeBool = 1,
    kTypeInt = 2,
    kTypeEnum = 3,
    kTypeDouble = 4
  };

  /** Unit codes reported to hosts that ask; nothing here depends on them. */
  enum EParamUnit : int32_t
  {
    kUnitPercentage = 0,
    kUnitSeconds = 1,
    kUnitMilliseconds = 2,
    kUnitDB = 4,
    kUnitDegrees = 8,
    kUnitFrequency = 12,
    kUnitCustom = 21
  };

  enum EFlags : int32_t
  {
    kNoFlags = 0,
    kFlagCannotAutomate = 1, // the host may not automate it
    kFlagStepped = 2,        // values snap to a multiple of the step
    kFlagNegateDisplay = 4,  // shows the negated value, and typed text is negated back
    kFlagSignDisplay = 8     // non-zero numbers show a leading sign
  };

  /** Custom formatter; when set it replaces all other formatting. */
  using DisplayFunc = std::function<void(double value, std::string& out)>;

  static constexpr int kMaxTextLength = 31; // characters, without the terminator
  static constexpr int kMaxLabels = 4;      // distinct label texts over a parameter's life

  struct DisplayTextEntry
  {
    double value;
    char text[kMaxTextLength + 1];
  };

  /** Maps between the plain value and the normalised range. The parameter keeps
   *  its own copy (see Clone); Init runs once, after min and max are set. */
  struct Shape
  {
    virtual ~Shape() = default;
    virtual std::unique_ptr<Shape> Clone() const = 0;
    virtual void Init(const IParam& /*param*/) {}
    /** Curve class for hosts: 0 linear, 1 logarithmic, 3 near square root,
     *  4 near squared, 5 near cube root, 6 near cubed. */
    virtual int GetDisplayType() const = 0;
    virtual double NormalizedToValue(double normalized, const IParam& param) const = 0;
    virtual double ValueToNormalized(double value, const IParam& param) const = 0;
  };

  struct ShapeLinear : Shape
  {
    std::unique_ptr<Shape> Clone() const override;
    int GetDisplayType() const override { return 0; }
    double NormalizedToValue(double normalized, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;
  };

  /** value = min + normalized^exponent * (max - min). */
  struct ShapePowCurve : Shape
  {
    explicit ShapePowCurve(double exponent) : mExponent(exponent) {}
    std::unique_ptr<Shape> Clone() const override;
    int GetDisplayType() const override;
    double NormalizedToValue(double normalized, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;

    double mExponent;
  };

  /** Equal ratios per equal normalised distance: normalised 0.5 is the geometric
   *  mean of the ends. A range starting at or below 0 starts the curve at 1e-8
   *  instead (the logarithm needs a positive start); min itself is unchanged. */
  struct ShapeExp : Shape
  {
    std::unique_ptr<Shape> Clone() const override;
    void Init(const IParam& param) override;
    int GetDisplayType() const override { return 1; }
    double NormalizedToValue(double normalized, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;

    double mMul = 1.0;
    double mAdd = 0.0;
  };

  IParam();
  ~IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Initialisers. Host main thread, during construction. Each sets the kind
  // only while it is still none, and all end in InitDouble. A second call
  // replaces range, strings, shape and display function but keeps the display
  // texts already added. Texts longer than 31 characters are truncated.

  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = kNoFlags, const char* group = "",
                  const Shape& shape = ShapeLinear(), EParamUnit unit = kUnitCustom,
                  DisplayFunc displayFunc = nullptr);

  void InitBool(const char* name, bool defaultVal, const char* label = "", int flags = kNoFlags,
                const char* group = "", const char* offText = "off", const char* onText = "on");

  /** Range 0..count - 1 (at least 0..1). Item texts, when given, become the
   *  display texts of values 0, 1, ...; texts beyond count are ignored. */
  template <typename... MoreTexts>
  void InitEnum(const char* name, int defaultVal, int count, const char* label = "",
                int flags = kNoFlags, const char* group = "", const char* firstText = nullptr,
                MoreTexts... moreTexts)
  {
    static_assert((std::is_convertible_v<MoreTexts, const char*> && ...),
                  "enumeration item texts must be C strings");
    InitEnumWithTexts(name, defaultVal, count, label, flags, group, firstText,
                      {static_cast<const char*>(moreTexts)...});
  }

  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "",
               int flags = kNoFlags, const char* group = "");
  void InitFrequency(const char* name, double defaultVal, double minVal, double maxVal, double step,
                     int flags = kNoFlags, const char* group = "");
  void InitGain(const char* name, double defaultVal, double minVal, double maxVal, double step,
                int flags = kNoFlags, const char* group = "");
  void InitSeconds(const char* name, double defaultVal, double minVal, double maxVal, double step,
                   int flags = kNoFlags, const char* group = "");
  void InitMilliseconds(const char* name, double defaultVal, double minVal, double maxVal,
                        int flags = kNoFlags, const char* group = "");
  void InitPercentage(const char* name, double defaultVal, double minVal, double maxVal,
                      int flags = kNoFlags, const char* group = "");
  void InitAngleDegrees(const char* name, double defaultVal, double minVal, double maxVal,
                        int flags = kNoFlags, const char* group = "");
  /** One enumeration value per MIDI note from lowestNote to highestNote, shown as
   *  note name and octave ("C 3" for note 60, or "C 4" with middleCIsC4). */
  void InitPitch(const char* name, int defaultVal, int lowestNote, int highestNote,
                 int flags = kNoFlags, const char* group = "", bool middleCIsC4 = false);

  // Display texts. SetDisplayText: construction only. The readers: any thread.

  /** Appends an entry; an entry with the same value is not replaced (lookups
   *  by value find the first). */
  void SetDisplayText(double value, const char* text);
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  /** The entry's text ("" for an index out of range); its value goes to *pValue when given. */
  const char* GetDisplayTextAtIdx(int idx, double* pValue = nullptr) const;
  /** Text of the first entry whose value equals value exactly, else "". */
  const char* GetDisplayText(double value) const;
  /** Value of the first entry whose text equals text (case-sensitive). */
  bool MapDisplayText(const char* text, double* pValue) const;

  // Host and editor texts. Any thread except the audio thread (they may allocate).

  const char* GetNameForHost() const { return mName; }
  const char* GetGroupForHost() const { return mGroup; }
  /** "" while the current value has a non-empty display text, else the label. */
  const char* GetLabelForHost() const;
  /** Formats value (normalised when normalized is set) into out. */
  void GetDisplayForHost(double value, bool normalized, std::string& out,
                         bool withDisplayText = true) const;
  /** The current value's display, one blank, then GetLabelForHost. */
  void GetDisplayForHostWithLabel(std::string& out, bool withDisplayText = true) const;
  /** Parses typed text: a display text gives its value; otherwise a bool or an
   *  enumeration gives 0 and any other kind the constrained decimal number
   *  (blanks skipped, trailing junk ignored, no number reads as 0). */
  double StringToValue(const char* text) const;

  /** Replaces the unit label after initialisation (the LFO speed switches
   *  between "Hz" and "beat"). Any thread, the audio thread included: it neither
   *  allocates, locks nor waits. The parameter keeps every label text it has shown
   *  in one of kMaxLabels fixed slots that are written once and never again, and
   *  publishes the current one as an atomic pointer; so a reader's pointer
   *  (GetLabel, GetLabelForHost) stays valid and unchanged while the parameter lives,
   *  whatever another thread sets meanwhile. A text longer than 31 characters is
   *  truncated. Returns false, leaving the label as it was, for a text not shown
   *  before once all slots are taken. */
  bool SetLabel(const char* label) noexcept;

  void GetBounds(double& lo, double& hi) const
  {
    lo = mMin;
    hi = mMax;
  }

  // Value access. Any thread, including audio; no allocation, lock or throw.

  double Value() const noexcept { return mValue.load(); }
  bool Bool() const noexcept { return Value() >= 0.5; }
  /** The value truncated toward zero (saturating at the int range). */
  int Int() const noexcept { return TruncToInt(Value()); }

  /** Snaps to the step when stepped, then clips to min..max. NaN is no value at
   *  all, so it becomes the default (itself constrained): a corrupt input lands
   *  on a sensible setting rather than at an edge. */
  double Constrain(double v) const noexcept
  {
    if (std::isnan(v))
      v = mDefault;
    if ((mFlags & kFlagStepped) && mStep > 0.0)
      v = std::round(v / mStep) * mStep;
    return v < mMin ? mMin : (v > mMax ? mMax : v);
  }

  /** A normalised value outside 0..1 is clipped first; NaN gives the default. */
  double FromNormalized(double normalized) const noexcept
  {
    if (std::isnan(normalized))
      return Constrain(mDefault);
    normalized = normalized < 0.0 ? 0.0 : (normalized > 1.0 ? 1.0 : normalized);
    return Constrain(mShape->NormalizedToValue(normalized, *this));
  }

  /** Always within 0..1; where the shape has no answer (NaN) the result is 0. */
  double ToNormalized(double v) const noexcept
  {
    const double normalized = mShape->ValueToNormalized(Constrain(v), *this);
    if (!(normalized > 0.0))
      return 0.0;
    return normalized > 1.0 ? 1.0 : normalized;
  }

  void Set(double v) noexcept { mValue.store(Constrain(v)); }
  void SetNormalized(double normalized) noexcept { Set(FromNormalized(normalized)); }
  double GetNormalized() const noexcept { return ToNormalized(Value()); }
  double GetDefault(bool normalized = false) const noexcept
  {
    return normalized ? ToNormalized(mDefault) : mDefault;
  }
  void SetToDefault() noexcept { Set(mDefault); }

  double GetMin() const noexcept { return mMin; }
  double GetMax() const noexcept { return mMax; }
  double GetStep() const noexcept { return mStep; }
  EParamKind Type() const noexcept { return mKind; }
  EParamUnit Unit() const noexcept { return mUnit; }
  int GetFlags() const noexcept { return mFlags; }
  int GetDisplayPrecision() const noexcept { return mDisplayPrecision; }
  const char* GetName() const noexcept { return mName; }
  /** Any thread; see SetLabel. */
  const char* GetLabel() const noexcept { return mLabel.load(std::memory_order_acquire); }
  const char* GetGroup() const noexcept { return mGroup; }
  const Shape& GetShape() const noexcept { return *mShape; }

private:
  void InitEnumWithTexts(const char* name, int defaultVal, int count, const char* label, int flags,
                         const char* group, const char* firstText,
                         std::initializer_list<const char*> moreTexts);

  static int TruncToInt(double v) noexcept
  {
    if (!(v > -2147483648.0))
      return std::isnan(v) ? 0 : INT32_MIN;
    if (v >= 2147483647.0)
      return INT32_MAX;
    return static_cast<int>(v);
  }

  static_assert(std::atomic<double>::is_always_lock_free,
                "the audio thread reads parameter values without locking");

  EParamKind mKind = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  int mFlags = kNoFlags;
  char mName[kMaxTextLength + 1] = {};
  /** One label text; `ready` is set (release) once the text is written, after which
   *  the text never changes until a new initialiser runs during construction. */
  struct LabelSlot
  {
    char text[kMaxTextLength + 1] = {};
    std::atomic<bool> ready{false};
  };
  LabelSlot mLabels[kMaxLabels];
  std::atomic<int> mLabelsClaimed{1};
  std::atomic<const char*> mLabel{mLabels[0].text};
  char mGroup[kMaxTextLength + 1] = {};
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunc;
  std::vector<DisplayTextEntry> mDisplayTexts;
};

} // namespace iplug
