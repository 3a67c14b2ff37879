"""Pad presets: slow to fade in, sustained, wide."""

from orvo_preset import Preset

from .common import Abs, Oct, Plain, Rel, St, bend, env_level, velocity  # noqa: F401

PRESETS = [
    Preset(
        "Pad/Pad1",
        "Wide saw pad: two saws spread across the stereo field (WideStereo, WideDetune),\n"
        "a 24 dB lowpass breathing with a two-bar tempo-synced LFO, then a notch swept\n"
        "slowly like a phaser (1 > 2); slow fade in and out.",
        values={
            "MasterVol": 0.47,
            "Osc1Type": "Saw", "Osc1Vol.": 0.3, "Osc1WideStereo": 1.0, "Osc1WideDetune": 0.6,
            "Osc2Enable": True, "Osc2Type": "Saw", "Osc2Vol.": 0.25, "Osc2Detune": 9, "Osc2WideStereo": -1.0,
            "Osc2WideDetune": 0.4, "Osc2Pitch": 12,
            "Osc1FilterAmount": 1.0, "Osc2FilterAmount": 1.0, "Osc1FilterRoute": "1 > 2",
            "Osc2FilterRoute": "1 > 2",
            "Filter1Type": "Lowpass", "Filter1Cascade": "x2", "Filter1Freq": 1300, "Filter1Q": 0.8,
            "Filter2Type": "Notch", "Filter2Cascade": "x2", "Filter2Freq": 700, "Filter2Q": 1.0,
            "LFO2Type": "Sine", "LFO2TempoSync": False, "LFO2Speed": 0.15, "LFO2PolyMode": "Mono",
            "Env1AttackTime": 900, "Env1AttackCurve": 0.3, "Env1DecayTime": 1500, "Env1Sustain": 0.85,
            "Env1ReleaseTime": 1600, "Env1ReleaseCurve": -0.4,
            "Env2Enable": False,
            "LFO1Type": "Triangle", "LFO1TempoSync": True, "LFO1Speed": 0.5, "LFO1PolyMode": "Mono",
        },
        mods=[
            velocity(0.3),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("Filter1Freq", [Abs("LFO1", Oct(-0.8), Oct(0.8))]),
            ("Filter2Freq", [Abs("LFO2", Oct(-1.2), Oct(1.2))]),
        ],
    ),
    Preset(
        "Pad/Pad2",
        "Warm PWM pad: two squares whose pulse widths are swept by slow LFOs in\n"
        "opposite directions, each rack's tuning wandering on its own drift.",
        values={
            "MasterVol": 0.31,
            "Osc1Type": "Square", "Osc1Vol.": 0.3, "Osc1Shape1Type": "PWM", "Osc1Shape1Amount": 0.25,
            "Osc1WideStereo": 0.8, "Osc1Pan": -0.3,
            "Osc2Enable": True, "Osc2Type": "Square", "Osc2Vol.": 0.3, "Osc2Shape1Type": "PWM",
            "Osc2Shape1Amount": -0.25, "Osc2WideStereo": -0.8, "Osc2Pan": 0.3, "Osc2Pitch": -12,
            "Osc1FilterAmount": 1.0, "Osc2FilterAmount": 1.0,
            "Filter1Type": "Lowpass", "Filter1Cascade": "x1", "Filter1Freq": 1900, "Filter1Q": 0.7,
            "Env1AttackTime": 700, "Env1DecayTime": 1200, "Env1Sustain": 0.9, "Env1ReleaseTime": 1300,
            "Env1ReleaseCurve": -0.3,
            "Env2Enable": False,
            "LFO1Type": "Triangle", "LFO1TempoSync": False, "LFO1Speed": 0.35, "LFO1Free": True,
            "LFO2Type": "Sine", "LFO2TempoSync": False, "LFO2Speed": 0.23, "LFO2Free": True,
            "Drift1Interval": -0.6, "Drift2Interval": -0.7,
        },
        mods=[
            velocity(0.3),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("Osc1Shape1Amount", [Abs("LFO1", -0.2, 0.25)]),
            ("Osc2Shape1Amount", [Abs("LFO2", 0.2, -0.25)]),
            ("Osc1Detune", [Abs("Drift1", Plain(-9), Plain(9))]),
            ("Osc2Detune", [Abs("Drift2", Plain(-9), Plain(9))]),
        ],
    ),
    Preset(
        "Pad/Pad3",
        "Glass choir: a triangle lightly frequency-modulated (FM2) an octave up, sung\n"
        "through two band-passes in parallel as a vowel that drifts; the mod wheel\n"
        "brightens the modulation.",
        values={
            "MasterVol": 0.94,
            "Osc1Type": "Triangle", "Osc1Vol.": 0.6, "Osc1WideStereo": 1.0, "Osc1WideDetune": 0.5,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2VoiceMode": "FM2", "Osc2Vol.": 0.004, "Osc2Pitch": 12,
            "Osc1FilterAmount": 0.85, "Osc1FilterRoute": "Parallel",
            "Filter1Type": "Bandpass", "Filter1Freq": 650, "Filter1Q": 2.0, "Filter1Gain": 6,
            "Filter2Type": "Bandpass", "Filter2Freq": 1700, "Filter2Q": 2.5, "Filter2Gain": 6,
            "Env1AttackTime": 1400, "Env1AttackCurve": 0.2, "Env1DecayTime": 2000, "Env1Sustain": 0.9,
            "Env1ReleaseTime": 2000, "Env1ReleaseCurve": -0.4,
            "Env2Enable": False,
            "Drift1Interval": -0.8, "Drift1PolyMode": "Mono",
        },
        mods=[
            velocity(0.3),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [Abs("ModWheel", Plain(-0.004), Plain(0.004))]),
            ("Filter1Freq", [Abs("Drift1", Oct(-0.5), Oct(0.5))]),
            ("Filter2Freq", [Abs("Drift1", Oct(0.4), Oct(-0.4))]),
        ],
    ),
]
