"""Wind presets: brass that swells, woodwinds that breathe."""

from orvo_preset import Preset

from .common import Abs, Oct, Plain, Rel, St, bend, env_level, velocity  # noqa: F401

PRESETS = [
    Preset(
        "Wind/Brass1",
        "Solo brass: a saw that swells in through a lowpass opened by envelope 2 and by\n"
        "velocity, scooping up into pitch, with vibrato arriving late.",
        values={
            "MasterVol": 0.93,
            "Osc1Type": "Saw", "Osc1Vol.": 0.5,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Cascade": "x2", "Filter1Freq": 500,
            "Filter1Q": 0.9,
            "Env1AttackTime": 45, "Env1AttackCurve": -0.2, "Env1DecayTime": 400, "Env1Sustain": 0.85,
            "Env1ReleaseTime": 120,
            "Env2AttackTime": 90, "Env2DecayTime": 500, "Env2Sustain": 0.6, "Env2ReleaseTime": 120,
            "LFO1Type": "Sine", "LFO1TempoSync": False, "LFO1Speed": 5.0,
            "DCFilter": True,
        },
        mods=[
            velocity(0.45),
            ("MasterPitch", [Abs("PitchBend", St(-2), St(2)), Abs("Env2", St(-0.6), 0),
                             Abs("LFO1", St(-0.15), St(0.15))]),
            ("Osc1Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Env2", 0, Oct(2.4)), Abs("Velocity", Oct(-0.8), Oct(0.6))]),
            ("LFO1Vol.", [Rel("Env2", 0.0, -1.0)]),
        ],
    ),
    Preset(
        "Wind/Brass2",
        "Brass section: two detuned saws, one an octave down, swelling slowly through a\n"
        "lowpass; the mod wheel adds brightness.",
        values={
            "MasterVol": 1.00,
            "Osc1Type": "Saw", "Osc1Vol.": 0.32, "Osc1Detune": -6, "Osc1WideStereo": 0.6, "Osc1WideDetune": 0.2,
            "Osc2Enable": True, "Osc2Type": "Saw", "Osc2Vol.": 0.25, "Osc2Detune": 7, "Osc2Pitch": -12,
            "Osc2WideStereo": -0.6,
            "Osc1FilterAmount": 1.0, "Osc2FilterAmount": 1.0,
            "Filter1Type": "Lowpass", "Filter1Cascade": "x2", "Filter1Freq": 650, "Filter1Q": 0.8,
            "Env1AttackTime": 120, "Env1DecayTime": 500, "Env1Sustain": 0.9, "Env1ReleaseTime": 200,
            "Env2AttackTime": 260, "Env2AttackCurve": -0.3, "Env2DecayTime": 600, "Env2Sustain": 0.7,
            "Env2ReleaseTime": 200,
            "DCFilter": True,
        },
        mods=[
            velocity(0.45),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Env2", 0, Oct(2.0)), Abs("ModWheel", Oct(-0.8), Oct(0.8))]),
        ],
    ),
    Preset(
        "Wind/WoodWind1",
        "Flute: a sine with a breath of band-passed noise on the second rack, a soft\n"
        "attack and a vibrato that grows while the note is held; breath (CC 2) blows\n"
        "harder.",
        values={
            "MasterVol": 0.62,
            "Osc1Type": "Sine", "Osc1Vol.": 0.55,
            "Osc1SubEnable": True, "Osc1SubType": "Triangle", "Osc1SubPitch": 12, "Osc1SubVol.": 0.12,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2Vol.": 0.12, "Osc2Noise": 1.0,
            "Osc2FilterAmount": 1.0, "Osc2FilterRoute": "Filter 2",
            "Filter2Type": "Bandpass", "Filter2Freq": 2200, "Filter2Q": 0.8, "Filter2Gain": 4,
            "Env1AttackTime": 70, "Env1AttackCurve": 0.2, "Env1DecayTime": 300, "Env1Sustain": 0.85,
            "Env1ReleaseTime": 110,
            "Env2AttackTime": 600, "Env2DecayTime": 10, "Env2Sustain": 1.0, "Env2ReleaseTime": 110,
            "LFO1Type": "Sine", "LFO1TempoSync": False, "LFO1Speed": 4.8,
        },
        mods=[
            velocity(0.4),
            ("MasterPitch", [Abs("PitchBend", St(-2), St(2)), Abs("LFO1", St(-0.2), St(0.2))]),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level(), Rel("Breath", -0.8, 0.5)]),
            ("LFO1Vol.", [Rel("Env2", -1, 0)]),
        ],
    ),
    Preset(
        "Wind/WoodWind2",
        "Clarinet: a hollow square under a 24 dB lowpass, played legato; channel\n"
        "pressure adds vibrato.",
        values={
            "MasterVol": 1.00,
            "PolyMode": "Legato", "Slide": True, "SlideTime": 25,
            "Osc1Type": "Square", "Osc1Vol.": 0.45, "Osc1Symmetry": False,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Cascade": "x2", "Filter1Freq": 1700,
            "Filter1Q": 0.8,
            "Env1AttackTime": 35, "Env1DecayTime": 300, "Env1Sustain": 0.9, "Env1ReleaseTime": 90,
            "Env2Enable": False,
            "LFO1Type": "Sine", "LFO1TempoSync": False, "LFO1Speed": 5.5, "LFO1Vol.": 0.3,
            "DCFilter": True,
        },
        mods=[
            velocity(0.4),
            ("MasterPitch", [Abs("PitchBend", St(-2), St(2)), Abs("LFO1", St(-0.2), St(0.2))]),
            ("Osc1Vol.", [env_level()]),
            ("LFO1Vol.", [Rel("AfterTouch", -1, 1)]),
            ("Filter1Freq", [Abs("Velocity", Oct(-0.8), Oct(0.4))]),
        ],
    ),
]
