"""The factory preset model: a preset is a name, a line of description, parameter
values by name (plain values, display texts for switches and lists) over the table's
defaults, and modulation groups by parameter name with slots by source name.

Amounts of a slot are given as the offset the slot makes, -1..1, at source value 0
(`lo`) and at source value 1 (`hi`), the way the engine applies them:

  relative ("rel"): the parameter's value is scaled; -1 takes it to 0, 0 leaves it,
                    +1 takes it to its maximum;
  absolute ("abs"): the offset is added to the parameter's normalised value.

For absolute slots the helpers below turn musical units into normalised offsets
with the parameter's own range: St(semitones) on pitches, Oct(octaves) on
frequencies, times and Q (the parameters with the exponential shape), Plain(x) on
any linear parameter.
"""

import math


class Table:
    """The program's parameter table and modulation sources (orvo-params --table,
    --sources)."""

    def __init__(self, table_tsv, sources_tsv):
        self.params = []
        lines = table_tsv.strip("\n").split("\n")
        header = lines[0].split("\t")
        for line in lines[1:]:
            fields = dict(zip(header, line.split("\t")))
            fields["index"] = int(fields["index"])
            for key in ("min", "max", "default", "step"):
                fields[key] = float(fields[key])
            fields["stepped"] = fields["stepped"] == "1"
            fields["mod"] = int(fields["mod"])
            fields["texts"] = fields["texts"].split("|") if fields["texts"] else []
            self.params.append(fields)
        for i, p in enumerate(self.params):
            if p["index"] != i:
                raise ValueError("parameter table out of order at %d" % i)

        # Names the host shows more than once ("PolyMode" of the LFOs and drifts) get the
        # prefix of their block, taken from the parameter before them: "LFO1PolyMode".
        counts = {}
        for p in self.params:
            counts[p["name"]] = counts.get(p["name"], 0) + 1
        self.by_name = {}
        for p in self.params:
            key = p["name"]
            if counts[key] > 1 and p["index"] > 2:
                before = self.params[p["index"] - 1]["name"]
                prefix = _block_prefix(before)
                key = prefix + p["name"]
            if key in self.by_name:
                raise ValueError("parameter name twice: " + key)
            p["key"] = key
            self.by_name[key] = p

        self.sources = {}
        self.source_implemented = {}
        lines = sources_tsv.strip("\n").split("\n")
        for line in lines[1:]:
            value, label, implemented = line.split("\t")
            self.sources[label] = int(value)
            self.source_implemented[int(value)] = implemented == "1"

    def param(self, name):
        if name not in self.by_name:
            raise KeyError("no parameter named %r" % name)
        return self.by_name[name]

    def source(self, name):
        if name not in self.sources:
            raise KeyError("no modulation source named %r" % name)
        return self.sources[name]


def _block_prefix(name):
    """"LFO1Type" -> "LFO1", "Drift2Vol." -> "Drift2": letters, then the digits."""
    i = 0
    while i < len(name) and name[i].isalpha():
        i += 1
    while i < len(name) and name[i].isdigit():
        i += 1
    return name[:i]


# --- Units for absolute offsets ---------------------------------------------------


class Unit:
    def resolve(self, p):
        raise NotImplementedError


class St(Unit):
    """Semitones on a pitch parameter (linear, in semitones)."""

    def __init__(self, semitones):
        self.value = semitones

    def resolve(self, p):
        if p["shape"] != "lin" or p["label"] != "st.":
            raise ValueError("St() on %s, which is not a pitch" % p["key"])
        return self.value / (p["max"] - p["min"])


class Oct(Unit):
    """Octaves (doublings) on a parameter with the exponential shape."""

    def __init__(self, octaves):
        self.value = octaves

    def resolve(self, p):
        if p["shape"] != "exp":
            raise ValueError("Oct() on %s, which is not exponential" % p["key"])
        return self.value / math.log2(p["max"] / p["min"])


class Plain(Unit):
    """A distance in the parameter's own units, on a linear parameter."""

    def __init__(self, amount):
        self.value = amount

    def resolve(self, p):
        if p["shape"] != "lin":
            raise ValueError("Plain() on %s, which is not linear" % p["key"])
        return self.value / (p["max"] - p["min"])


def _offset(amount, p):
    return amount.resolve(p) if isinstance(amount, Unit) else float(amount)


# --- Slots, groups, presets -----------------------------------------------------------


class Slot:
    def __init__(self, source, lo, hi, mode="rel", curve=0.0, sigmoid=False, enabled=True, value=0):
        self.source = source
        self.lo = lo
        self.hi = hi
        self.mode = mode
        self.curve = curve
        self.sigmoid = sigmoid
        self.enabled = enabled
        self.value = value


def Rel(source, lo, hi, **kw):
    return Slot(source, lo, hi, mode="rel", **kw)


def Abs(source, lo, hi, **kw):
    return Slot(source, lo, hi, mode="abs", **kw)


class Preset:
    def __init__(self, name, description, values=None, mods=None):
        self.name = name
        self.description = description
        self.values = dict(values or {})
        # [(parameter name, [Slot, ...], active)], in list order
        self.mods = []
        for entry in mods or []:
            self.mods.append(entry if len(entry) == 3 else (entry[0], entry[1], True))


# --- Building a body ------------------------------------------------------------------

MAX_SLOTS = 4


def _fixed(v):
    text = "%.15f" % v
    return "0.000000000000000" if text == "-0.000000000000000" else text


def plain_value(p, v):
    """The plain value of a definition entry, checked against the table."""
    name = p["key"]
    if isinstance(v, str):
        if v not in p["texts"]:
            raise ValueError("%s: %r is none of %s" % (name, v, p["texts"]))
        v = float(p["texts"].index(v))
    elif isinstance(v, bool):
        if p["kind"] != "bool":
            raise ValueError("%s is not a switch" % name)
        v = 1.0 if v else 0.0
    v = float(v)
    if math.isnan(v) or v < p["min"] or v > p["max"]:
        raise ValueError("%s: %r outside %r..%r" % (name, v, p["min"], p["max"]))
    if p["kind"] in ("bool", "int", "enum") and v != int(v):
        raise ValueError("%s: %r is not a whole number" % (name, v))
    if p["stepped"] and p["step"] > 0 and abs(round(v / p["step"]) * p["step"] - v) > 1e-9:
        raise ValueError("%s: %r is not a multiple of %r" % (name, v, p["step"]))
    return v


def slot_fields(table, p, slot):
    """The eight stored fields of a slot, checked."""
    source = table.source(slot.source)
    if not table.source_implemented[source]:
        raise ValueError("%s: source %s delivers nothing" % (p["key"], slot.source))
    if slot.mode not in ("rel", "abs"):
        raise ValueError("%s: mode %r" % (p["key"], slot.mode))
    amounts = []
    for amount in (slot.lo, slot.hi):
        m = _offset(amount, p)
        if not -1.0 <= m <= 1.0:
            raise ValueError("%s: offset %r from %s outside -1..1" % (p["key"], m, slot.source))
        amounts.append((m + 1.0) / 2.0)
    if not -1.0 <= slot.curve <= 1.0:
        raise ValueError("%s: curve %r outside -1..1" % (p["key"], slot.curve))
    if not 0 <= slot.value <= 127:
        raise ValueError("%s: slot value %r outside 0..127" % (p["key"], slot.value))
    return [
        "%d" % source,
        "1" if slot.enabled else "0",
        "1" if slot.mode == "abs" else "0",
        "%d" % slot.value,
        _fixed(amounts[0]),
        _fixed(amounts[1]),
        _fixed((slot.curve + 1.0) / 2.0),
        "1" if slot.sigmoid else "0",
    ]


def build(table, preset):
    """The preset's values (146 plain values) and body text. Raises ValueError with
    the preset's name on anything out of range."""
    try:
        values = [p["default"] for p in table.params]
        for name, v in preset.values.items():
            p = table.param(name)
            values[p["index"]] = plain_value(p, v)

        groups = []
        seen = set()
        for name, slots, active in preset.mods:
            p = table.param(name)
            if p["mod"] != 2:
                raise ValueError("%s cannot be modulated" % name)
            if name in seen:
                raise ValueError("two groups on %s" % name)
            seen.add(name)
            if not 1 <= len(slots) <= MAX_SLOTS:
                raise ValueError("%s: %d slots" % (name, len(slots)))
            groups.append((p, [slot_fields(table, p, s) for s in slots], active))

        head = "0!%d@" % len(groups)
        group_texts = []
        for p, slots, active in groups:
            text = "%d,%d,%d$" % (p["index"], 1 if active else 0, len(slots))
            text += "".join(",".join(f) + "%" for f in slots)
            group_texts.append(text + "#")
        value_texts = [_fixed(v) for v in values]
        return values, head, group_texts, value_texts
    except (ValueError, KeyError) as e:
        raise ValueError("%s: %s" % (preset.name, e.args[0] if e.args else e)) from None


def body_text(head, group_texts, value_texts):
    return head + "".join(group_texts) + "~" + ",".join(value_texts)
