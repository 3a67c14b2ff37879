"""Bass presets: played on an eighth-note riff between E1 and C3."""

from orvo_preset import Preset

from .common import Abs, Oct, Plain, Rel, St, bend, env_level, velocity  # noqa: F401

PRESETS = [
    Preset(
        "Bass/Bass1",
        "Square sub at the played pitch under a saw an octave up, through a 24 dB lowpass\n"
        "that snaps shut; velocity opens the filter and sets the level.",
        values={
            "MasterVol": 0.60,
            "Osc1Type": "Saw", "Osc1Vol.": 0.32, "Osc1Pitch": 12,
            "Osc1SubEnable": True, "Osc1SubType": "Square", "Osc1SubPitch": -12, "Osc1SubVol.": 0.9,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "Filter 1",
            "Filter1Type": "Lowpass", "Filter1Cascade": "x2", "Filter1Freq": 160, "Filter1Q": 1.1,
            "Env1AttackTime": 2, "Env1DecayTime": 400, "Env1DecayCurve": -0.3, "Env1Sustain": 0.7,
            "Env1ReleaseTime": 50,
            "Env2AttackTime": 1, "Env2DecayTime": 220, "Env2DecayCurve": -0.5, "Env2Sustain": 0.1,
            "Env2ReleaseTime": 50,
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Env2", 0, Oct(4.0)), Abs("Velocity", Oct(-1.5), 0)]),
        ],
    ),
    Preset(
        "Bass/Bass2",
        "FM slap bass: a sine modulated by a sine at the same pitch (FM1), the modulation\n"
        "index falls fast after the attack; velocity drives the index and the level.",
        values={
            "MasterVol": 0.90,
            "Osc1Type": "Sine", "Osc1Vol.": 0.55,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2VoiceMode": "FM1", "Osc2Vol.": 0.16,
            "Env1AttackTime": 1, "Env1DecayTime": 900, "Env1DecayCurve": -0.5, "Env1Sustain": 0.35,
            "Env1ReleaseTime": 60,
            "Env2AttackTime": 0.5, "Env2DecayTime": 160, "Env2DecayCurve": -0.6, "Env2Sustain": 0.15,
            "Env2ReleaseTime": 60,
            "DCFilter": True,
        },
        mods=[
            velocity(0.45),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2"), Rel("Velocity", -0.7, 0)]),
        ],
    ),
    Preset(
        "Bass/Bass3",
        "Acid line: a mono saw gliding from note to note (Slide), into a resonant lowpass\n"
        "and a second lowpass in series (1 > 2); each note kicks the cutoff up, harder\n"
        "with velocity.",
        values={
            "PolyMode": "Mono", "Slide": True, "SlideTime": 45, "SlideMode": "Normal",
            "Osc1Type": "Saw", "Osc1Vol.": 0.45,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "1 > 2",
            "Filter1Type": "Lowpass", "Filter1Freq": 220, "Filter1Q": 7.0,
            "Filter2Type": "Lowpass", "Filter2Freq": 2400, "Filter2Q": 0.6,
            "Env1AttackTime": 1, "Env1DecayTime": 300, "Env1Sustain": 0.8, "Env1ReleaseTime": 30,
            "Env2AttackTime": 1, "Env2DecayTime": 170, "Env2DecayCurve": -0.4, "Env2Sustain": 0.0,
            "Env2ReleaseTime": 30,
            "DCFilter": True,
        },
        mods=[
            velocity(0.35),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Env2", 0, Oct(3.0)), Abs("Velocity", Oct(-1.0), Oct(0.5))]),
        ],
    ),
    Preset(
        "Bass/Bass4",
        "Reese: two saws a few cents apart, the second partly played backwards (Rev.),\n"
        "spread in stereo, a slow drift on the second one's detune and a bar-long\n"
        "tempo-synced LFO sweeping the 24 dB lowpass.",
        values={
            "MasterVol": 1.00,
            "Osc1Type": "Saw", "Osc1Vol.": 0.3, "Osc1WideStereo": 0.5, "Osc1WideDetune": 0.3,
            "Osc2Enable": True, "Osc2Type": "Saw", "Osc2Vol.": 0.3, "Osc2Detune": 14,
            "Osc2Shape1Type": "Rev.", "Osc2Shape1Amount": 0.3,
            "Osc2WideStereo": -0.5,
            "Osc1FilterAmount": 1.0, "Osc2FilterAmount": 1.0,
            "Filter1Type": "Lowpass", "Filter1Cascade": "x2", "Filter1Freq": 420, "Filter1Q": 0.9,
            "Env1AttackTime": 3, "Env1DecayTime": 500, "Env1Sustain": 0.85, "Env1ReleaseTime": 80,
            "Env2Enable": False,
            "LFO1Type": "Triangle", "LFO1Speed": 1, "LFO1TempoSync": True, "LFO1PolyMode": "Mono",
            "Drift1Interval": -0.5,
            "DCFilter": True,
        },
        mods=[
            velocity(0.4),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("Osc2Detune", [Abs("Drift1", Plain(-10), Plain(10))]),
            ("Filter1Freq", [Abs("LFO1", Oct(-0.6), Oct(1.4))]),
        ],
    ),
    Preset(
        "Bass/Bass5",
        "808-style sub: a sine warmed by Satu-B. saturation that drops into pitch at the\n"
        "attack, with a quiet triangle sub an octave above for small speakers.",
        values={
            "MasterVol": 0.64,
            "Osc1Type": "Sine", "Osc1Vol.": 0.55, "Osc1Shape1Type": "Satu-B.", "Osc1Shape1Amount": 0.55,
            "Osc1SubEnable": True, "Osc1SubType": "Triangle", "Osc1SubPitch": 12, "Osc1SubVol.": 0.2,
            "Env1AttackTime": 1, "Env1DecayTime": 1200, "Env1DecayCurve": -0.4, "Env1Sustain": 0.5,
            "Env1ReleaseTime": 90,
            "Env2AttackTime": 0.5, "Env2DecayTime": 45, "Env2DecayCurve": -0.3, "Env2Sustain": 0.0,
            "Env2ReleaseTime": 45,
            "DCFilter": True,
        },
        mods=[
            velocity(0.4),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1Pitch", [Abs("Env2", 0, St(7))]),
        ],
    ),
]
