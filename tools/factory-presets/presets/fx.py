"""Effect presets: one held note (60) becomes a little scene."""

from orvo_preset import Preset

from .common import Abs, Oct, Plain, Rel, St, bend, env_level, velocity  # noqa: F401

PRESETS = [
    Preset(
        "FX/Birds",
        "Birdsong: a high sine chirping on a fast saw LFO on its pitch, grouped into\n"
        "phrases by a square LFO on the level; a drift keeps changing the tune.",
        values={
            "MasterVol": 0.91,
            "Osc1Type": "Sine", "Osc1Vol.": 0.6, "Osc1Pitch": 34,
            "Env1AttackTime": 20, "Env1DecayTime": 100, "Env1Sustain": 1.0, "Env1ReleaseTime": 300,
            "Env2Enable": False,
            "LFO1Type": "Saw", "LFO1TempoSync": False, "LFO1Speed": 9, "LFO1Shape1Type": "Bend",
            "LFO1Shape1Amount": 0.4,
            "LFO2Type": "Square", "LFO2TempoSync": False, "LFO2Speed": 1.4, "LFO2Shape1Type": "PWM",
            "LFO2Shape1Amount": 0.35,
            "Drift1Interval": 0.5,
            "DCFilter": True,
        },
        mods=[
            velocity(0.4),
            bend(),
            ("Osc1Vol.", [env_level(), Rel("LFO2", -1, 0)]),
            ("Osc1Pitch", [Abs("LFO1", St(-2), St(7)), Abs("Drift1", St(-4), St(4))]),
            ("LFO1Speed", [Abs("Drift1", Plain(-3), Plain(5))]),
        ],
    ),
    Preset(
        "FX/Engine",
        "Engine: a low saw frequency-modulated (FM2) by a noisy sine, under a 24 dB\n"
        "lowpass; a slow LFO revs the pitch and the filter, a drift roughens the idle.",
        values={
            "Osc1Type": "Saw", "Osc1Vol.": 0.6, "Osc1Pitch": -24,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2VoiceMode": "FM2", "Osc2Vol.": 0.1, "Osc2Pitch": -31,
            "Osc2Noise": 0.5,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Cascade": "x2", "Filter1Freq": 380,
            "Filter1Q": 1.2,
            "Env1AttackTime": 300, "Env1DecayTime": 100, "Env1Sustain": 1.0, "Env1ReleaseTime": 800,
            "Env2Enable": False,
            "LFO1Type": "Triangle", "LFO1TempoSync": False, "LFO1Speed": 0.33, "LFO1Shape1Type": "Asym.",
            "LFO1Shape1Amount": 0.3,
            "Drift1Interval": 1.0,
            "DCFilter": True,
        },
        mods=[
            velocity(0.3),
            ("MasterPitch", [Abs("PitchBend", St(-2), St(2)), Abs("LFO1", St(-3), St(5)),
                             Abs("Drift1", St(-0.4), St(0.4))]),
            ("Osc1Vol.", [env_level()]),
            ("Filter1Freq", [Abs("LFO1", Oct(-0.5), Oct(1.3))]),
        ],
    ),
    Preset(
        "FX/Ice",
        "Ice: glassy bells from a sine phase-modulated (FM1) at an inharmonic ratio,\n"
        "a long ringing fall spread wide, and a shimmer of sixteenth-note tremolo.",
        values={
            "MasterVol": 0.76,
            "Osc1Type": "Sine", "Osc1Vol.": 0.6, "Osc1Pitch": 12, "Osc1WideStereo": 1.0, "Osc1WideDetune": 0.3,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2VoiceMode": "FM1", "Osc2Vol.": 0.1, "Osc2Pitch": 39.5,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Highpass", "Filter1Freq": 300, "Filter1Q": 0.7,
            "Env1AttackTime": 2, "Env1DecayTime": 3500, "Env1DecayCurve": -0.5, "Env1Sustain": 0.0,
            "Env1ReleaseTime": 2500, "Env1ReleaseCurve": -0.5,
            "Env2AttackTime": 1, "Env2DecayTime": 1200, "Env2DecayCurve": -0.4, "Env2Sustain": 0.1,
            "Env2ReleaseTime": 2500,
            "LFO1Type": "Sine", "LFO1TempoSync": True, "LFO1Speed": 16, "LFO1Vol.": 0.5,
        },
        mods=[
            velocity(0.4),
            bend(),
            ("Osc1Vol.", [env_level(), Rel("LFO1", -0.25, 0)]),
            ("Osc2Vol.", [env_level("Env2")]),
        ],
    ),
    Preset(
        "FX/Machine",
        "Machine: a metallic ring-modulated (RM1) square clanking on a tempo-synced\n"
        "pulse LFO, its band-pass swept once a bar by a second LFO.",
        values={
            "MasterVol": 0.41,
            "Osc1Type": "Square", "Osc1Vol.": 0.8, "Osc1Pitch": -12, "Osc1Noise": 0.25,
            "Osc2Enable": True, "Osc2Type": "Square", "Osc2VoiceMode": "RM1", "Osc2Vol.": 0.9, "Osc2Pitch": 6.3,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Bandpass", "Filter1Freq": 900, "Filter1Q": 2.5,
            "Filter1Gain": 9,
            "Env1AttackTime": 5, "Env1DecayTime": 100, "Env1Sustain": 1.0, "Env1ReleaseTime": 400,
            "Env2Enable": False,
            "LFO1Type": "Square", "LFO1TempoSync": True, "LFO1Speed": 8, "LFO1Shape1Type": "PWM",
            "LFO1Shape1Amount": 0.5,
            "LFO2Type": "Saw", "LFO2TempoSync": True, "LFO2Speed": 1,
            "DCFilter": True,
        },
        mods=[
            velocity(0.3),
            bend(),
            ("Osc1Vol.", [env_level(), Rel("LFO1", -0.9, 0)]),
            ("Filter1Freq", [Abs("LFO2", Oct(-1.5), Oct(1.5))]),
        ],
    ),
    Preset(
        "FX/Scratch",
        "Record scratch: a noisy saw whose pitch is thrown back and forth by a bent\n"
        "triangle LFO on the beat, band-passed, the level dipping at each turn.",
        values={
            "Osc1Type": "Saw", "Osc1Vol.": 0.7, "Osc1Noise": 0.35,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Bandpass", "Filter1Freq": 1400, "Filter1Q": 0.9,
            "Filter1Gain": 6,
            "Env1AttackTime": 5, "Env1DecayTime": 100, "Env1Sustain": 1.0, "Env1ReleaseTime": 150,
            "Env2Enable": False,
            "LFO1Type": "Triangle", "LFO1TempoSync": True, "LFO1Speed": 8, "LFO1Shape1Type": "Bend",
            "LFO1Shape1Amount": 0.5,
            "LFO2Type": "Triangle", "LFO2TempoSync": True, "LFO2Speed": 16, "LFO2PhaseShift": 0.5,
            "DCFilter": True,
        },
        mods=[
            velocity(0.3),
            bend(),
            ("Osc1Vol.", [env_level(), Rel("LFO2", -0.8, 0)]),
            ("Osc1Pitch", [Abs("LFO1", St(-14), St(10))]),
            ("Filter1Freq", [Abs("LFO1", Oct(-1.0), Oct(1.0))]),
        ],
    ),
    Preset(
        "FX/Signal",
        "Signal: sixteenth-note beeps from a sine two octaves up, hopping a fifth every\n"
        "half note, over a faint synced carrier hum.",
        values={
            "MasterVol": 0.77,
            "Osc1Type": "Sine", "Osc1Vol.": 0.6, "Osc1Pitch": 24,
            "Osc2Enable": True, "Osc2Type": "Triangle", "Osc2Vol.": 0.12, "Osc2Pitch": -12,
            "Osc2Shape1Type": "Sync", "Osc2Shape1Amount": 0.4,
            "Env1AttackTime": 3, "Env1DecayTime": 100, "Env1Sustain": 1.0, "Env1ReleaseTime": 200,
            "Env2Enable": False,
            "LFO1Type": "Square", "LFO1TempoSync": True, "LFO1Speed": 16, "LFO1Shape1Type": "PWM",
            "LFO1Shape1Amount": 0.3,
            "LFO2Type": "Square", "LFO2TempoSync": True, "LFO2Speed": 2,
            "DCFilter": True,
        },
        mods=[
            velocity(0.3),
            bend(),
            ("Osc1Vol.", [env_level(), Rel("LFO1", -1, 0)]),
            ("Osc2Vol.", [env_level()]),
            ("Osc1Pitch", [Abs("LFO2", 0, St(7))]),
        ],
    ),
]
