"""Drum presets. Drums are pitched instruments here: each is voiced so that note 60
(middle C) gives the intended sound, and other notes tune it."""

from orvo_preset import Preset

from .common import Abs, Oct, Plain, Rel, St, bend, env_level, velocity  # noqa: F401


def one_shot(attack, decay, curve=-0.5, env="Env1"):
    """An envelope that falls to silence whether or not the note is held: the release
    matches the decay, so a short note does not cut the tail."""
    return {
        env + "AttackTime": attack, env + "DecayTime": decay, env + "DecayCurve": curve,
        env + "Sustain": 0.0, env + "ReleaseTime": decay, env + "ReleaseCurve": curve,
    }


PRESETS = [
    Preset(
        "Drum/Clap",
        "Hand clap: band-passed noise, chopped into bursts by a fast square LFO whose\n"
        "depth dies away with envelope 2, then a short tail.",
        values={
            "MasterVol": 0.88,
            "Osc1Type": "Sine", "Osc1Vol.": 0.9, "Osc1Noise": 1.0, "Osc1WideStereo": 0.4,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "1 > 2",
            "Filter1Type": "Bandpass", "Filter1Freq": 1150, "Filter1Q": 1.1, "Filter1Gain": 9,
            "Filter2Type": "Highpass", "Filter2Freq": 600, "Filter2Q": 0.7,
            **one_shot(0.5, 300, -0.4),
            **one_shot(0.5, 40, 0.3, env="Env2"),
            "LFO1Type": "Square", "LFO1TempoSync": False, "LFO1Speed": 95,
            "DCFilter": True,
        },
        mods=[
            velocity(0.6),
            bend(),
            ("Osc1Vol.", [env_level(), Rel("LFO1", -1, 0.6)]),
            ("LFO1Vol.", [Rel("Env2", -1, 0)]),
        ],
    ),
    Preset(
        "Drum/Clave",
        "Wooden clave: a short sine three octaves above the note with a touch of pitch\n"
        "drop and a triangle sub a fifth below it.",
        values={
            "MasterVol": 0.64,
            "Osc1Type": "Sine", "Osc1Vol.": 0.9, "Osc1Pitch": 38,
            "Osc1SubEnable": True, "Osc1SubType": "Triangle", "Osc1SubPitch": -7, "Osc1SubVol.": 0.25,
            **one_shot(0.2, 45, -0.4),
            "DCFilter": True,
        },
        mods=[
            velocity(0.6),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1Pitch", [Abs("Env1", 0, St(1.5))]),
        ],
    ),
    Preset(
        "Drum/ClickNoise",
        "A dry click: a few milliseconds of high-passed noise over a short sine blip.",
        values={
            "MasterVol": 0.45,
            "Osc1Type": "Sine", "Osc1Vol.": 1.0, "Osc1Noise": 1.0,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Highpass", "Filter1Freq": 1800, "Filter1Q": 0.7,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2Vol.": 0.6, "Osc2Pitch": 24,
            **one_shot(0.1, 10, -0.3),
            **one_shot(0.1, 5, 0.0, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.6),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2")]),
        ],
    ),
    Preset(
        "Drum/Crash",
        "Crash cymbal: wide stereo noise over a saw ring-modulated (RM1) by an\n"
        "inharmonic square, high-passed, with a long shimmering fall.",
        values={
            "MasterVol": 0.66,
            "Osc1Type": "Saw", "Osc1Vol.": 0.8, "Osc1Pitch": 30, "Osc1Noise": 0.8, "Osc1WideStereo": 1.0,
            "Osc2Enable": True, "Osc2Type": "Square", "Osc2VoiceMode": "RM1", "Osc2Vol.": 0.8,
            "Osc2Pitch": 35.7,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "1 > 2",
            "Filter1Type": "Highpass", "Filter1Cascade": "x2", "Filter1Freq": 2600, "Filter1Q": 0.7,
            "Filter2Type": "Peaking", "Filter2Freq": 7000, "Filter2Q": 0.8, "Filter2Gain": 5,
            **one_shot(0.5, 1900, -0.55),
            **one_shot(0.5, 120, -0.3, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Env2", 0, Oct(-1.0))]),
        ],
    ),
    Preset(
        "Drum/HiHat1",
        "Closed hi-hat: stereo noise through two high-pass stages and a presence peak\n"
        "(1 > 2), gone in about 50 ms.",
        values={
            "Osc1Type": "Square", "Osc1Vol.": 1.0, "Osc1Pitch": 36, "Osc1Noise": 1.0, "Osc1WideStereo": 0.6,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "1 > 2",
            "Filter1Type": "Highpass", "Filter1Cascade": "x2", "Filter1Freq": 7200, "Filter1Q": 0.7,
            "Filter2Type": "Peaking", "Filter2Freq": 10500, "Filter2Q": 0.9, "Filter2Gain": 6,
            **one_shot(0.3, 55, -0.55),
            "DCFilter": True,
        },
        mods=[
            velocity(0.6),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Velocity", Oct(-0.7), 0)]),
        ],
    ),
    Preset(
        "Drum/HiHat2",
        "Open hi-hat: a high square ring-modulated (RM2) by a second square at an\n"
        "inharmonic interval, with noise, high-passed; rings for about 400 ms.",
        values={
            "MasterVol": 0.72,
            "Osc1Type": "Square", "Osc1Vol.": 1.0, "Osc1Pitch": 41, "Osc1Noise": 0.55, "Osc1WideStereo": 0.8,
            "Osc2Enable": True, "Osc2Type": "Square", "Osc2VoiceMode": "RM2", "Osc2Vol.": 1.0,
            "Osc2Pitch": 47.4,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "Filter 1",
            "Filter1Type": "Highpass", "Filter1Cascade": "x2", "Filter1Freq": 6500, "Filter1Q": 0.8,
            **one_shot(0.3, 430, -0.5),
            "DCFilter": True,
        },
        mods=[
            velocity(0.6),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1Noise", [Rel("Env1", 0.5, -0.4)]),
        ],
    ),
    Preset(
        "Drum/Kick1",
        "Clean kick: a sine two octaves below the note, swept down three octaves in\n"
        "60 ms by envelope 2, with a round 350 ms body.",
        values={
            "MasterVol": 0.60,
            "Osc1Type": "Sine", "Osc1Vol.": 1.0, "Osc1Pitch": -27,
            **one_shot(0.5, 380, -0.3),
            **one_shot(0.3, 70, -0.6, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1Pitch", [Abs("Env2", 0, St(36))]),
        ],
    ),
    Preset(
        "Drum/Kick2",
        "Punchy kick: a driven triangle (Satu-B.) swept down through the master pitch,\n"
        "and a burst of high-passed noise on the second oscillator for the beater click.",
        values={
            "Osc1Type": "Triangle", "Osc1Vol.": 1.0, "Osc1Pitch": -26,
            "Osc1Shape1Type": "Satu-B.", "Osc1Shape1Amount": 0.5,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2Vol.": 0.5, "Osc2Noise": 1.0,
            "Osc2FilterAmount": 1.0, "Osc2FilterRoute": "Filter 2",
            "Filter2Type": "Highpass", "Filter2Freq": 2500, "Filter2Q": 0.7,
            **one_shot(0.3, 260, -0.4),
            **one_shot(0.2, 35, -0.5, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            ("MasterPitch", [Abs("PitchBend", St(-2), St(2)), Abs("Env2", 0, St(30))]),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2")]),
        ],
    ),
    Preset(
        "Drum/Kick3",
        "Long 808 boom: a lightly saturated sine about 49 Hz at note 60 with a slow\n"
        "pitch settle and a 900 ms tail.",
        values={
            "MasterVol": 0.59,
            "Osc1Type": "Sine", "Osc1Vol.": 1.0, "Osc1Pitch": -29,
            "Osc1Shape1Type": "Satu-B.", "Osc1Shape1Amount": 0.25,
            **one_shot(0.5, 950, -0.25),
            **one_shot(0.5, 140, -0.5, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1Pitch", [Abs("Env2", 0, St(14))]),
        ],
    ),
    Preset(
        "Drum/Kick4",
        "Hard techno kick: a sine phase-modulated (FM1) by a sine whose index dies in\n"
        "a few milliseconds, hard saturated and then tamed by a lowpass.",
        values={
            "Osc1Type": "Sine", "Osc1Vol.": 1.0, "Osc1Pitch": -25,
            "Osc1Shape1Type": "Satu-B.", "Osc1Shape1Amount": 0.85,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2VoiceMode": "FM1", "Osc2Vol.": 0.35, "Osc2Pitch": -13,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Freq": 700, "Filter1Q": 0.9,
            **one_shot(0.3, 300, -0.2),
            **one_shot(0.2, 45, -0.6, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2")]),
            ("Osc1Pitch", [Abs("Env2", 0, St(30))]),
        ],
    ),
    Preset(
        "Drum/Kick5",
        "Lo-fi kick: a sine read through a coarse Bit shape, rendered at a quarter of\n"
        "the base rate for a grainy, aliased thump.",
        values={
            "MasterVol": 0.62,
            "InternalSampleRate": "1/4", "RenderingSampleRate": "1/4",
            "Osc1Type": "Sine", "Osc1Vol.": 1.0, "Osc1Pitch": -26,
            "Osc1Shape1Type": "Bit", "Osc1Shape1Amount": 0.5,
            "Osc1FilterAmount": 0.6, "Filter1Type": "Lowpass", "Filter1Freq": 1200, "Filter1Q": 0.7,
            **one_shot(0.5, 330, -0.3),
            **one_shot(0.3, 55, -0.5, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1Pitch", [Abs("Env2", 0, St(32))]),
        ],
    ),
    Preset(
        "Drum/Membrane1",
        "Floor tom: a sine an octave below the note whose pitch falls a fifth while it\n"
        "rings, with a breath of noise on the strike.",
        values={
            "MasterVol": 0.62,
            "Osc1Type": "Sine", "Osc1Vol.": 1.0, "Osc1Pitch": -12, "Osc1Noise": 0.15,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Freq": 2500, "Filter1Q": 0.7,
            **one_shot(0.5, 480, -0.45),
            **one_shot(0.5, 160, -0.4, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1Pitch", [Abs("Env2", 0, St(7))]),
            ("Osc1Noise", [Rel("Env2", -1, 0)]),
        ],
    ),
    Preset(
        "Drum/Membrane2",
        "Conga: a sine whose frequency is modulated (FM2) by a sine a fifth above for\n"
        "the slap of the skin, short and bright.",
        values={
            "MasterVol": 0.62,
            "Osc1Type": "Sine", "Osc1Vol.": 1.0, "Osc1Pitch": -5,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2VoiceMode": "FM2", "Osc2Vol.": 0.05, "Osc2Pitch": 2,
            **one_shot(0.3, 260, -0.5),
            **one_shot(0.3, 40, -0.3, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2"), Rel("Velocity", -0.6, 0)]),
            ("Osc1Pitch", [Abs("Env2", 0, St(2))]),
        ],
    ),
    Preset(
        "Drum/Membrane3",
        "Talking drum: a bent triangle that rises into pitch after the strike, with a\n"
        "long resonant body.",
        values={
            "MasterVol": 0.61,
            "Osc1Type": "Triangle", "Osc1Vol.": 1.0, "Osc1Pitch": -9,
            "Osc1Shape1Type": "Bend", "Osc1Shape1Amount": -0.35,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Freq": 900, "Filter1Q": 1.4,
            **one_shot(0.5, 700, -0.45),
            **one_shot(1.0, 220, 0.0, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1Pitch", [Abs("Env2", 0, St(-5))]),
        ],
    ),
    Preset(
        "Drum/Rim(designed for 48k)",
        "Rim shot: a triangle and a square a tritone apart, ring-modulated (RM1) and\n"
        "band-passed with a little noise, over in 30 ms.",
        values={
            "Osc1Type": "Triangle", "Osc1Vol.": 1.0, "Osc1Pitch": 33, "Osc1Noise": 0.35,
            "Osc2Enable": True, "Osc2Type": "Square", "Osc2VoiceMode": "RM1", "Osc2Vol.": 0.6, "Osc2Pitch": 39,
            "MasterVol": 0.8,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Bandpass", "Filter1Freq": 2300, "Filter1Q": 1.6,
            "Filter1Gain": 9,
            **one_shot(0.2, 32, -0.5),
            "DCFilter": True,
        },
        mods=[
            velocity(0.6),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Velocity", Oct(-0.5), 0)]),
        ],
    ),
    Preset(
        "Drum/Snare1",
        "Snare: a triangle drum head that drops in pitch, and high-passed noise on the\n"
        "second oscillator with a longer fall for the wires.",
        values={
            "Osc1Type": "Triangle", "Osc1Vol.": 0.8, "Osc1Pitch": -5,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2Vol.": 0.7, "Osc2Noise": 1.0, "Osc2WideStereo": 0.3,
            "Osc2FilterAmount": 1.0, "Osc2FilterRoute": "Filter 2",
            "Filter2Type": "Highpass", "Filter2Freq": 1600, "Filter2Q": 0.7,
            **one_shot(0.3, 130, -0.5),
            **one_shot(0.3, 210, -0.55, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level("Env2")]),
            ("Osc1Pitch", [Abs("Env1", 0, St(6))]),
        ],
    ),
    Preset(
        "Drum/Snare2",
        "Metallic snare: a noisy sine ring-modulated (RM1) by a triangle a tritone up,\n"
        "partly band-passed for crack.",
        values={
            "MasterVol": 1.00,
            "Osc1Type": "Sine", "Osc1Vol.": 1.0, "Osc1Pitch": -7, "Osc1Noise": 0.6, "Osc1WideStereo": 0.3,
            "Osc2Enable": True, "Osc2Type": "Triangle", "Osc2VoiceMode": "RM1", "Osc2Vol.": 0.5, "Osc2Pitch": -1,
            "Osc1FilterAmount": 0.6, "Filter1Type": "Bandpass", "Filter1Freq": 3000, "Filter1Q": 0.7,
            **one_shot(0.3, 260, -0.5),
            **one_shot(0.3, 25, -0.3, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1Pitch", [Abs("Env2", 0, St(9))]),
        ],
    ),
    Preset(
        "Drum/Snare3",
        "Electronic snare: noise with a clean sine body on a direct sub (the noise does\n"
        "not reach it), split into a low body and a bright snap by two filters in\n"
        "parallel.",
        values={
            "MasterVol": 0.74,
            "Osc1Type": "Sine", "Osc1Vol.": 1.0, "Osc1Noise": 0.9, "Osc1WideStereo": 0.35,
            "Osc1SubEnable": True, "Osc1SubType": "Sine", "Osc1SubDirect": True, "Osc1SubPitch": -5,
            "Osc1SubVol.": 0.8,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "Parallel",
            "Filter1Type": "Lowpass", "Filter1Freq": 450, "Filter1Q": 0.8,
            "Filter2Type": "Bandpass", "Filter2Freq": 3800, "Filter2Q": 0.8, "Filter2Gain": 6,
            **one_shot(0.3, 190, -0.55),
            **one_shot(0.3, 40, -0.5, env="Env2"),
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc1SubPitch", [Abs("Env2", 0, St(7))]),
        ],
    ),
]
