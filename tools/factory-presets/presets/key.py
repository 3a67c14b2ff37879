"""Keyboard presets: pianos, clavinets and organs. The pianos and clavinets answer
velocity with both level and brightness; the organs sustain without decay."""

from orvo_preset import Preset

from .common import Abs, Oct, Plain, Rel, St, bend, env_level, velocity  # noqa: F401

# Organs: the level stays up while the key is held and stops at once.
ORGAN_ENV = {
    "Env1AttackTime": 4, "Env1DecayTime": 20, "Env1Sustain": 1.0, "Env1ReleaseTime": 35,
}

PRESETS = [
    Preset(
        "Key/Clavinet1",
        "Clavinet: a narrow pulse (PWM) through a highpass and then a lowpass (1 > 2)\n"
        "that velocity opens; quick decay to a low sustain, short release.",
        values={
            "MasterVol": 0.24,
            "Osc1Type": "Square", "Osc1Vol.": 0.6, "Osc1Shape1Type": "PWM", "Osc1Shape1Amount": 0.55,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "1 > 2",
            "Filter1Type": "Highpass", "Filter1Freq": 260, "Filter1Q": 0.7,
            "Filter2Type": "Lowpass", "Filter2Freq": 1400, "Filter2Q": 1.3,
            "Env1AttackTime": 1, "Env1DecayTime": 700, "Env1DecayCurve": -0.5, "Env1Sustain": 0.3,
            "Env1ReleaseTime": 40,
            "Env2AttackTime": 0.5, "Env2DecayTime": 250, "Env2DecayCurve": -0.5, "Env2Sustain": 0.2,
            "Env2ReleaseTime": 40,
            "DCFilter": True,
        },
        mods=[
            velocity(0.75),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Filter2Freq", [Abs("Env2", 0, Oct(2.0)), Abs("Velocity", Oct(-1.8), Oct(0.6))]),
        ],
    ),
    Preset(
        "Key/Clavinet2",
        "Clavinet with bite: a saw whose Sync shape sweeps down after the attack; the\n"
        "harder the key, the higher the sync starts. Band-passed for the pickup sound.",
        values={
            "MasterVol": 0.28,
            "Osc1Type": "Saw", "Osc1Vol.": 0.7, "Osc1Shape1Type": "Sync", "Osc1Shape1Amount": 0.15,
            "Osc1FilterAmount": 0.7, "Filter1Type": "Bandpass", "Filter1Freq": 1500, "Filter1Q": 0.6,
            "Filter1Gain": 4,
            "Env1AttackTime": 1, "Env1DecayTime": 600, "Env1DecayCurve": -0.5, "Env1Sustain": 0.35,
            "Env1ReleaseTime": 35,
            "Env2AttackTime": 0.5, "Env2DecayTime": 180, "Env2DecayCurve": -0.4, "Env2Sustain": 0.0,
            "Env2ReleaseTime": 35,
            "DCFilter": True,
        },
        mods=[
            velocity(0.75),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1Shape1Amount", [Abs("Env2", 0, 0.35), Abs("Velocity", -0.3, 0.1)]),
        ],
    ),
    Preset(
        "Key/Clavinet3",
        "Muted clavinet: an asymmetric triangle (Asym.) with Satu-A. grit, a nasal peak\n"
        "on filter 2 and no sustain; velocity sharpens the asymmetry.",
        values={
            "MasterVol": 0.21,
            "Osc1Type": "Triangle", "Osc1Vol.": 0.75, "Osc1Shape1Type": "Asym.", "Osc1Shape1Amount": 0.55,
            "Osc1Shape2Type": "Satu-A.", "Osc1Shape2Amount": 0.25,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "Filter 2",
            "Filter2Type": "Peaking", "Filter2Freq": 1300, "Filter2Q": 1.5, "Filter2Gain": 9,
            "Env1AttackTime": 1, "Env1DecayTime": 330, "Env1DecayCurve": -0.45, "Env1Sustain": 0.0,
            "Env1ReleaseTime": 60,
            "Env2Enable": False,
            "DCFilter": True,
        },
        mods=[
            velocity(0.75),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1Shape1Amount", [Rel("Velocity", -0.6, 0.3)]),
        ],
    ),
    Preset(
        "Key/EPiano1",
        "Tine piano: a sine phase-modulated by its own sine sub (SubVoiceMode FM1) for the\n"
        "bark, and a quiet sine two octaves up for the tine; both fade fast, and\n"
        "velocity drives the bark.",
        values={
            "MasterVol": 0.27,
            "Osc1Type": "Sine", "Osc1Vol.": 0.6,
            "Osc1SubEnable": True, "Osc1SubType": "Sine", "Osc1SubVoiceMode": "FM1", "Osc1SubVol.": 0.12,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2Vol.": 0.12, "Osc2Pitch": 24,
            "Env1AttackTime": 1, "Env1DecayTime": 2600, "Env1DecayCurve": -0.5, "Env1Sustain": 0.0,
            "Env1ReleaseTime": 280,
            "Env2AttackTime": 0.5, "Env2DecayTime": 450, "Env2DecayCurve": -0.5, "Env2Sustain": 0.15,
            "Env2ReleaseTime": 280,
            "DCFilter": True,
        },
        mods=[
            velocity(0.7),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2")]),
            ("Osc1SubVol.", [env_level("Env2"), Rel("Velocity", -0.95, 0.3)]),
        ],
    ),
    Preset(
        "Key/EPiano2",
        "Bell piano: a sine ring-modulated (RM1) by a sine an octave and a fifth up;\n"
        "the ring amount rises with velocity and fades into the pure tone.",
        values={
            "MasterVol": 0.40,
            "Osc1Type": "Sine", "Osc1Vol.": 0.6,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2VoiceMode": "RM1", "Osc2Vol.": 0.6, "Osc2Pitch": 19,
            "Env1AttackTime": 1, "Env1DecayTime": 2200, "Env1DecayCurve": -0.5, "Env1Sustain": 0.0,
            "Env1ReleaseTime": 300,
            "Env2AttackTime": 0.5, "Env2DecayTime": 700, "Env2DecayCurve": -0.5, "Env2Sustain": 0.1,
            "Env2ReleaseTime": 300,
            "DCFilter": True,
        },
        mods=[
            velocity(0.7),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2"), Rel("Velocity", -0.9, 0.2)]),
        ],
    ),
    Preset(
        "Key/EPiano3",
        "Reed piano: a triangle driven through Satu-B. harder with velocity, a lowpass\n"
        "that velocity opens, and a gentle tremolo.",
        values={
            "MasterVol": 0.36,
            "Osc1Type": "Triangle", "Osc1Vol.": 0.6, "Osc1Shape1Type": "Satu-B.", "Osc1Shape1Amount": 0.3,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Freq": 1800, "Filter1Q": 0.9,
            "Env1AttackTime": 1, "Env1DecayTime": 1800, "Env1DecayCurve": -0.45, "Env1Sustain": 0.15,
            "Env1ReleaseTime": 200,
            "Env2Enable": False,
            "LFO1Type": "Sine", "LFO1TempoSync": False, "LFO1Speed": 5.5, "LFO1Vol.": 0.35,
            "DCFilter": True,
        },
        mods=[
            velocity(0.7),
            bend(),
            ("Osc1Vol.", [env_level(), Rel("LFO1", -0.3, 0)]),
            ("Osc1Shape1Amount", [Rel("Velocity", -0.8, 0.6)]),
            ("Filter1Freq", [Abs("Velocity", Oct(-1.5), Oct(1.0))]),
        ],
    ),
    Preset(
        "Key/EPiano4",
        "Suitcase piano: a sine frequency-modulated (FM2) by a sine an octave up, with\n"
        "a tempo-synced auto-pan whose depth follows the mod wheel.",
        values={
            "MasterVol": 0.25,
            "Osc1Type": "Sine", "Osc1Vol.": 0.6,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2VoiceMode": "FM2", "Osc2Vol.": 0.012, "Osc2Pitch": 12,
            "Env1AttackTime": 1, "Env1DecayTime": 2400, "Env1DecayCurve": -0.5, "Env1Sustain": 0.05,
            "Env1ReleaseTime": 300,
            "Env2AttackTime": 0.5, "Env2DecayTime": 600, "Env2DecayCurve": -0.4, "Env2Sustain": 0.2,
            "Env2ReleaseTime": 300,
            "LFO1Type": "Sine", "LFO1TempoSync": True, "LFO1Speed": 2, "LFO1PolyMode": "Mono",
            "LFO1Vol.": 0.4,
            "DCFilter": True,
        },
        mods=[
            velocity(0.7),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2"), Rel("Velocity", -0.9, 0.3)]),
            ("MasterPan", [Abs("LFO1", -0.5, 0.5)]),
            ("LFO1Vol.", [Rel("ModWheel", -1, 1)]),
        ],
    ),
    Preset(
        "Key/EPiano5",
        "Glassy digital piano: a sine with a high inharmonic modulator (FM1) that gives\n"
        "the metallic tine strike, a sine sub an octave down for weight, and velocity on\n"
        "the strike.",
        values={
            "MasterVol": 0.30,
            "Osc1Type": "Sine", "Osc1Vol.": 0.5,
            "Osc1SubEnable": True, "Osc1SubType": "Sine", "Osc1SubPitch": -12, "Osc1SubVol.": 0.35,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2VoiceMode": "FM1", "Osc2Vol.": 0.05, "Osc2Pitch": 45.7,
            "Env1AttackTime": 1, "Env1DecayTime": 3000, "Env1DecayCurve": -0.55, "Env1Sustain": 0.0,
            "Env1ReleaseTime": 350,
            "Env2AttackTime": 0.3, "Env2DecayTime": 120, "Env2DecayCurve": -0.4, "Env2Sustain": 0.0,
            "Env2ReleaseTime": 120,
            "DCFilter": True,
        },
        mods=[
            velocity(0.7),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2"), Rel("Velocity", -1, 0.4)]),
        ],
    ),
    Preset(
        "Key/Organ1",
        "Drawbar organ: sines at 16', 8', 4' and 2 2/3' (two racks, each with a sine\n"
        "sub), full sustain, a quick key click.",
        values={
            "MasterVol": 0.26,
            **ORGAN_ENV,
            "Osc1Type": "Sine", "Osc1Vol.": 0.3,
            "Osc1SubEnable": True, "Osc1SubType": "Sine", "Osc1SubPitch": -12, "Osc1SubVol.": 0.8,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2Vol.": 0.22, "Osc2Pitch": 12,
            "Osc2SubEnable": True, "Osc2SubType": "Sine", "Osc2SubPitch": 7, "Osc2SubVol.": 0.7,
            "Env2AttackTime": 0.5, "Env2DecayTime": 12, "Env2Sustain": 0.0, "Env2ReleaseTime": 12,
        },
        mods=[
            velocity(0.15),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("Osc2Noise", [Abs("Env2", 0, 0.25)]),
        ],
    ),
    Preset(
        "Key/Organ2",
        "Rotary organ: drawbar sines swirling through a rotating pan and pitch wobble;\n"
        "the mod wheel speeds the rotor up from chorale to tremolo.",
        values={
            "MasterVol": 0.21,
            **ORGAN_ENV,
            "Osc1Type": "Sine", "Osc1Vol.": 0.3,
            "Osc1SubEnable": True, "Osc1SubType": "Sine", "Osc1SubPitch": -12, "Osc1SubVol.": 0.6,
            "Osc2Enable": True, "Osc2Type": "Triangle", "Osc2Vol.": 0.18, "Osc2Pitch": 19,
            "Osc2WideStereo": 0.5,
            "Env2Enable": False,
            "LFO1Type": "Sine", "LFO1TempoSync": False, "LFO1Speed": 3.5, "LFO1PolyMode": "Mono",
            "LFO1Free": True,
        },
        mods=[
            velocity(0.15),
            ("MasterPitch", [Abs("PitchBend", St(-2), St(2)), Abs("LFO1", St(-0.08), St(0.08))]),
            ("Osc1Vol.", [env_level(), Rel("LFO1", -0.15, 0)]),
            ("Osc2Vol.", [env_level()]),
            ("MasterPan", [Abs("LFO1", -0.35, 0.35)]),
            ("LFO1Speed", [Abs("ModWheel", Plain(-2.8), Plain(3.0))]),
        ],
    ),
    Preset(
        "Key/Organ3",
        "Combo organ: a square with a quiet saw an octave up, a lowpass, vibrato, and a\n"
        "percussive second harmonic that fades while the key is held.",
        values={
            "MasterVol": 0.42,
            **ORGAN_ENV,
            "Osc1Type": "Square", "Osc1Vol.": 0.3,
            "Osc2Enable": True, "Osc2Type": "Saw", "Osc2Vol.": 0.22, "Osc2Pitch": 12,
            "Osc1FilterAmount": 1.0, "Osc2FilterAmount": 1.0,
            "Filter1Type": "Lowpass", "Filter1Freq": 2600, "Filter1Q": 0.7,
            "Env2AttackTime": 1, "Env2DecayTime": 350, "Env2DecayCurve": -0.4, "Env2Sustain": 0.25,
            "Env2ReleaseTime": 35,
            "LFO1Type": "Triangle", "LFO1TempoSync": False, "LFO1Speed": 6.2,
        },
        mods=[
            velocity(0.15),
            ("MasterPitch", [Abs("PitchBend", St(-2), St(2)), Abs("LFO1", St(-0.12), St(0.12))]),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2")]),
        ],
    ),
    Preset(
        "Key/Xylop",
        "Xylophone: a sine with its fourth harmonic on a sine sub two octaves up, a\n"
        "mallet knock of noise, and a dry wooden decay.",
        values={
            "MasterVol": 0.28,
            "Osc1Type": "Sine", "Osc1Vol.": 0.6, "Osc1Pitch": 12,
            "Osc1SubEnable": True, "Osc1SubType": "Sine", "Osc1SubPitch": 24, "Osc1SubDetune": -20,
            "Osc1SubVol.": 0.25,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2Vol.": 0.2, "Osc2Noise": 1.0,
            "Osc2FilterAmount": 1.0, "Osc2FilterRoute": "Filter 2",
            "Filter2Type": "Bandpass", "Filter2Freq": 2500, "Filter2Q": 0.8,
            "Env1AttackTime": 0.5, "Env1DecayTime": 650, "Env1DecayCurve": -0.6, "Env1Sustain": 0.0,
            "Env1ReleaseTime": 500, "Env1ReleaseCurve": -0.6,
            "Env2AttackTime": 0.3, "Env2DecayTime": 12, "Env2Sustain": 0.0, "Env2ReleaseTime": 12,
            "DCFilter": True,
        },
        mods=[
            velocity(0.7),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2")]),
            ("Osc1SubVol.", [Rel("Velocity", -0.7, 0.3)]),
        ],
    ),
]
