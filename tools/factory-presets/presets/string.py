"""String presets: plucked ("Plack") and bowed ensembles."""

from orvo_preset import Preset

from .common import Abs, Oct, Plain, Rel, St, bend, env_level, velocity  # noqa: F401

PRESETS = [
    Preset(
        "String/Plack1",
        "Plucked string: a saw with a square sub under a 24 dB lowpass that closes\n"
        "fast after the pluck; the string rings down over a second.",
        values={
            "MasterVol": 0.63,
            "Osc1Type": "Saw", "Osc1Vol.": 0.5,
            "Osc1SubEnable": True, "Osc1SubType": "Square", "Osc1SubVol.": 0.3,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Cascade": "x2", "Filter1Freq": 500,
            "Filter1Q": 0.9,
            "Env1AttackTime": 1, "Env1DecayTime": 1300, "Env1DecayCurve": -0.6, "Env1Sustain": 0.0,
            "Env1ReleaseTime": 700, "Env1ReleaseCurve": -0.5,
            "Env2AttackTime": 0.5, "Env2DecayTime": 260, "Env2DecayCurve": -0.6, "Env2Sustain": 0.0,
            "Env2ReleaseTime": 260,
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Env2", 0, Oct(3.5)), Abs("Velocity", Oct(-1.0), Oct(0.5))]),
        ],
    ),
    Preset(
        "String/Plack2",
        "Koto-like pluck: a triangle whose Sync shape falls from bright to round after\n"
        "the pluck, with a sine an octave up and a long ring.",
        values={
            "MasterVol": 0.62,
            "Osc1Type": "Triangle", "Osc1Vol.": 0.6, "Osc1Shape1Type": "Sync", "Osc1Shape1Amount": 0.1,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2Vol.": 0.15, "Osc2Pitch": 12,
            "Env1AttackTime": 1, "Env1DecayTime": 1700, "Env1DecayCurve": -0.6, "Env1Sustain": 0.0,
            "Env1ReleaseTime": 900, "Env1ReleaseCurve": -0.5,
            "Env2AttackTime": 0.5, "Env2DecayTime": 140, "Env2DecayCurve": -0.5, "Env2Sustain": 0.0,
            "Env2ReleaseTime": 140,
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("Osc1Shape1Amount", [Abs("Env2", 0, 0.3)]),
        ],
    ),
    Preset(
        "String/String1",
        "String ensemble: two saws spread wide, a highpass before a lowpass (2 > 1),\n"
        "a gentle swell, and vibrato that comes in late; the mod wheel deepens it.",
        values={
            "MasterVol": 0.33,
            "Osc1Type": "Saw", "Osc1Vol.": 0.28, "Osc1WideStereo": 0.9, "Osc1WideDetune": 0.5,
            "Osc2Enable": True, "Osc2Type": "Saw", "Osc2Vol.": 0.28, "Osc2Detune": -8, "Osc2WideStereo": -0.9,
            "Osc2WideDetune": 0.4,
            "Osc1FilterAmount": 1.0, "Osc2FilterAmount": 1.0, "Osc1FilterRoute": "2 > 1", "Osc2FilterRoute": "2 > 1",
            "Filter1Type": "Lowpass", "Filter1Freq": 2800, "Filter1Q": 0.7,
            "Filter2Type": "Highpass", "Filter2Freq": 180, "Filter2Q": 0.7,
            "Env1AttackTime": 260, "Env1AttackCurve": 0.2, "Env1DecayTime": 600, "Env1Sustain": 0.9,
            "Env1ReleaseTime": 550, "Env1ReleaseCurve": -0.3,
            "Env2AttackTime": 700, "Env2DecayTime": 10, "Env2Sustain": 1.0, "Env2ReleaseTime": 550,
            "LFO1Type": "Sine", "LFO1TempoSync": False, "LFO1Speed": 5.3, "LFO1Vol.": 0.4,
        },
        mods=[
            velocity(0.3),
            ("MasterPitch", [Abs("PitchBend", St(-2), St(2)), Abs("LFO1", St(-0.3), St(0.3))]),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("LFO1Vol.", [Rel("Env2", -1, 0), Rel("ModWheel", -1, 1)]),
        ],
    ),
    Preset(
        "String/String2",
        "Chamber strings: a saw and a pulse an octave down, through a body resonance\n"
        "(peaking) and a lowpass in series, with a slow drift in tuning.",
        values={
            "MasterVol": 0.23,
            "Osc1Type": "Saw", "Osc1Vol.": 0.35, "Osc1WideStereo": 0.6, "Osc1WideDetune": 0.3,
            "Osc2Enable": True, "Osc2Type": "Square", "Osc2Vol.": 0.18, "Osc2Pitch": -12,
            "Osc2Shape1Type": "PWM", "Osc2Shape1Amount": 0.3,
            "Osc1FilterAmount": 1.0, "Osc2FilterAmount": 1.0, "Osc1FilterRoute": "1 > 2", "Osc2FilterRoute": "1 > 2",
            "Filter1Type": "Peaking", "Filter1Freq": 320, "Filter1Q": 1.2, "Filter1Gain": 6,
            "Filter2Type": "Lowpass", "Filter2Freq": 3200, "Filter2Q": 0.8,
            "Env1AttackTime": 180, "Env1DecayTime": 500, "Env1Sustain": 0.85, "Env1ReleaseTime": 450,
            "Env2Enable": False,
            "Drift1Interval": -0.4,
        },
        mods=[
            velocity(0.35),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("Osc1Detune", [Abs("Drift1", Plain(-7), Plain(7))]),
        ],
    ),
    Preset(
        "String/String3",
        "Synth strings: an ensemble of saws whose WideDetune is swept by a slow LFO for\n"
        "the chorus, shelved dark at the top and warm at the bottom, slow release.",
        values={
            "MasterVol": 0.37,
            "Osc1Type": "Saw", "Osc1Vol.": 0.3, "Osc1WideStereo": 1.0, "Osc1WideDetune": 0.4,
            "Osc1SubEnable": True, "Osc1SubType": "Saw", "Osc1SubPitch": 12, "Osc1SubDetune": 7,
            "Osc1SubVol.": 0.6,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "1 > 2",
            "Filter1Type": "Highshelf", "Filter1Freq": 3000, "Filter1Q": 0.7, "Filter1Gain": -14,
            "Filter2Type": "Lowshelf", "Filter2Freq": 250, "Filter2Q": 0.7, "Filter2Gain": 4,
            "Env1AttackTime": 380, "Env1DecayTime": 800, "Env1Sustain": 0.9, "Env1ReleaseTime": 900,
            "Env1ReleaseCurve": -0.3,
            "Env2Enable": False,
            "LFO1Type": "Triangle", "LFO1TempoSync": False, "LFO1Speed": 0.7, "LFO1PolyMode": "Mono",
        },
        mods=[
            velocity(0.3),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1WideDetune", [Abs("LFO1", -0.25, 0.35)]),
        ],
    ),
]
