"""Synth presets: leads, plucks and effects of the engine's own."""

from orvo_preset import Preset

from .common import Abs, Oct, Plain, Rel, St, bend, env_level, velocity  # noqa: F401


def echo_values(rate):
    """Echo without a delay line: an LFO saw restarting with every note (Poly, not
    Free) gates the level, so each cycle is one repeat; a long decay makes every
    repeat quieter than the last. rate counts repeats per four beats."""
    return {
        "Env1AttackTime": 1, "Env1DecayTime": 1900, "Env1DecayCurve": -0.45, "Env1Sustain": 0.0,
        "Env1ReleaseTime": 1900, "Env1ReleaseCurve": -0.45,
        "LFO1Type": "Saw", "LFO1TempoSync": True, "LFO1Speed": rate,
        "LFO1Shape1Type": "Asym.", "LFO1Shape1Amount": -0.35,
    }


PRESETS = [
    Preset(
        "Synth/Detuned",
        "Two saws tuned 12 cents apart either side of the note, with a gentle lowpass:\n"
        "the classic beating lead.",
        values={
            "MasterVol": 0.62,
            "Osc1Type": "Saw", "Osc1Vol.": 0.35, "Osc1Detune": -12, "Osc1Pan": -0.25,
            "Osc2Enable": True, "Osc2Type": "Saw", "Osc2Vol.": 0.35, "Osc2Detune": 12, "Osc2Pan": 0.25,
            "Osc1FilterAmount": 1.0, "Osc2FilterAmount": 1.0,
            "Filter1Type": "Lowpass", "Filter1Freq": 3200, "Filter1Q": 0.9,
            "Env1AttackTime": 6, "Env1DecayTime": 400, "Env1Sustain": 0.75, "Env1ReleaseTime": 180,
            "Env2Enable": False,
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Velocity", Oct(-1.0), Oct(0.5))]),
        ],
    ),
    Preset(
        "Synth/MonoSlide",
        "Mono lead that glides from note to note (Slide, Always): a saw over a square an\n"
        "octave down, a lowpass with a little bite at each note, and vibrato on the\n"
        "mod wheel.",
        values={
            "MasterVol": 0.38,
            "PolyMode": "Mono", "Slide": True, "SlideTime": 110, "SlideCurve": 0.3, "SlideMode": "Always",
            "Osc1Type": "Saw", "Osc1Vol.": 0.4,
            "Osc2Enable": True, "Osc2Type": "Square", "Osc2Vol.": 0.25, "Osc2Pitch": -12,
            "Osc1FilterAmount": 1.0, "Osc2FilterAmount": 1.0,
            "Filter1Type": "Lowpass", "Filter1Cascade": "x2", "Filter1Freq": 1400, "Filter1Q": 1.4,
            "Env1AttackTime": 4, "Env1DecayTime": 300, "Env1Sustain": 0.85, "Env1ReleaseTime": 120,
            "Env2AttackTime": 2, "Env2DecayTime": 260, "Env2DecayCurve": -0.4, "Env2Sustain": 0.2,
            "Env2ReleaseTime": 120,
            "LFO1Type": "Sine", "LFO1TempoSync": False, "LFO1Speed": 5.5,
            "DCFilter": True,
        },
        mods=[
            velocity(0.4),
            ("MasterPitch", [Abs("PitchBend", St(-2), St(2)), Abs("LFO1", St(-0.4), St(0.4))]),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Env2", 0, Oct(1.8))]),
            ("LFO1Vol.", [Rel("ModWheel", -1, 0)]),
        ],
    ),
    Preset(
        "Synth/Delay",
        "A pluck with eighth-note echoes: a saw LFO locked to the tempo chops the\n"
        "decaying note into repeats, and the lowpass closes with the decay so each\n"
        "echo is darker than the last.",
        values={
            "MasterVol": 0.57,
            **echo_values(8),
            "Osc1Type": "Square", "Osc1Vol.": 0.45,
            "Osc1SubEnable": True, "Osc1SubType": "Sine", "Osc1SubPitch": -12, "Osc1SubVol.": 0.4,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Freq": 4200, "Filter1Q": 0.8,
            "Env2Enable": False,
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level(), Rel("LFO1", -1, 0)]),
            ("Filter1Freq", [Abs("Env1", Oct(-3.2), 0)]),
        ],
    ),
    Preset(
        "Synth/PulseDriftSine",
        "A narrow pulse (PWM) that drifts out of tune like an old oscillator, over a\n"
        "steady sine an octave down.",
        values={
            "MasterVol": 0.44,
            "Osc1Type": "Square", "Osc1Vol.": 0.35, "Osc1Shape1Type": "PWM", "Osc1Shape1Amount": 0.4,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Freq": 3500, "Filter1Q": 0.7,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2Vol.": 0.45, "Osc2Pitch": -12,
            "Env1AttackTime": 5, "Env1DecayTime": 500, "Env1Sustain": 0.8, "Env1ReleaseTime": 200,
            "Env2Enable": False,
            "Drift1Interval": -0.2, "Drift2Interval": 0.3,
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("Osc1Pitch", [Abs("Drift1", St(-0.2), St(0.2))]),
            ("Osc1Shape1Amount", [Abs("Drift2", -0.15, 0.15)]),
        ],
    ),
    Preset(
        "Synth/RetroGame",
        "Eight-bit lead: a square read through a coarse Bit shape over a quantised\n"
        "pulse an octave down, a pitch blip on every note and a sixteenth-note\n"
        "tempo-synced vibrato.",
        values={
            "MasterVol": 0.85,
            "Osc1Type": "Square", "Osc1Vol.": 0.4, "Osc1Shape1Type": "Bit", "Osc1Shape1Amount": 0.6,
            "Osc2Enable": True, "Osc2Type": "Square", "Osc2Vol.": 0.2, "Osc2Pitch": -12,
            "Osc2Shape1Type": "PWM", "Osc2Shape1Amount": 0.5, "Osc2Shape2Type": "Bit", "Osc2Shape2Amount": 0.8,
            "Env1AttackTime": 1, "Env1DecayTime": 120, "Env1Sustain": 0.7, "Env1ReleaseTime": 60,
            "Env2AttackTime": 0.5, "Env2DecayTime": 40, "Env2Sustain": 0.0, "Env2ReleaseTime": 40,
            "LFO1Type": "Triangle", "LFO1TempoSync": True, "LFO1Speed": 16, "LFO1Vol.": 0.5,
            "DCFilter": True,
        },
        mods=[
            velocity(0.4),
            ("MasterPitch", [Abs("PitchBend", St(-2), St(2)), Abs("Env2", 0, St(12)),
                             Abs("LFO1", St(-0.3), St(0.3))]),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
        ],
    ),
    Preset(
        "Synth/Robot",
        "Robot voice: a saw ring-modulated (RM2) by a low sine, then formant band-passes\n"
        "in parallel whose vowel is moved by a tempo-synced square LFO.",
        values={
            "MasterVol": 0.64,
            "Osc1Type": "Saw", "Osc1Vol.": 0.8,
            "Osc2Enable": True, "Osc2Type": "Sine", "Osc2VoiceMode": "RM2", "Osc2Vol.": 1.0, "Osc2Pitch": -19,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "Parallel",
            "Filter1Type": "Bandpass", "Filter1Freq": 600, "Filter1Q": 5.0, "Filter1Gain": 12,
            "Filter2Type": "Bandpass", "Filter2Freq": 1500, "Filter2Q": 6.0, "Filter2Gain": 12,
            "Env1AttackTime": 5, "Env1DecayTime": 300, "Env1Sustain": 0.9, "Env1ReleaseTime": 90,
            "Env2Enable": False,
            "LFO1Type": "Square", "LFO1TempoSync": True, "LFO1Speed": 4, "LFO1PolyMode": "Mono",
            "DCFilter": True,
        },
        mods=[
            velocity(0.4),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Filter1Freq", [Abs("LFO1", Oct(-0.6), Oct(0.3))]),
            ("Filter2Freq", [Abs("LFO1", Oct(0.5), Oct(-0.3))]),
        ],
    ),
    Preset(
        "Synth/Simple1",
        "Plain saw through a lowpass that opens with each note and with velocity; the\n"
        "Ctrl1 knob moves the cutoff three octaves either way.",
        values={
            "MasterVol": 0.73,
            "Osc1Type": "Saw", "Osc1Vol.": 0.5,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Freq": 900, "Filter1Q": 1.0,
            "Env1AttackTime": 3, "Env1DecayTime": 350, "Env1Sustain": 0.7, "Env1ReleaseTime": 150,
            "Env2AttackTime": 2, "Env2DecayTime": 300, "Env2DecayCurve": -0.3, "Env2Sustain": 0.3,
            "Env2ReleaseTime": 150,
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Env2", 0, Oct(2.0)), Abs("Velocity", Oct(-1.0), Oct(0.3)),
                             Abs("Ctrl1", Oct(-3.0), Oct(3.0))]),
        ],
    ),
    Preset(
        "Synth/Simple2",
        "Plain square with a square sub an octave down, a soft attack and release; the\n"
        "cutoff controller (CC 74) moves the lowpass.",
        values={
            "MasterVol": 0.63,
            "Osc1Type": "Square", "Osc1Vol.": 0.4,
            "Osc1SubEnable": True, "Osc1SubType": "Square", "Osc1SubPitch": -12, "Osc1SubVol.": 0.4,
            "Osc1FilterAmount": 1.0, "Filter1Type": "Lowpass", "Filter1Freq": 2600, "Filter1Q": 0.7,
            "Env1AttackTime": 12, "Env1DecayTime": 500, "Env1Sustain": 0.8, "Env1ReleaseTime": 220,
            "Env2Enable": False,
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Filter1Freq", [Abs("Velocity", Oct(-1.2), Oct(0.3)), Abs("Cutoff", Oct(-2.0), Oct(2.0))]),
        ],
    ),
    Preset(
        "Synth/SuperSaw",
        "Super saw: two saws, each a detuned stereo pair at full WideDetune and\n"
        "WideStereo, a saw sub a few cents off, drifting apart voice by voice.",
        values={
            "MasterVol": 0.43,
            "Osc1Type": "Saw", "Osc1Vol.": 0.3, "Osc1WideStereo": 1.0, "Osc1WideDetune": 1.0, "Osc1Free": True,
            "Osc1SubEnable": True, "Osc1SubType": "Saw", "Osc1SubDetune": -17, "Osc1SubVol.": 0.7,
            "Osc2Enable": True, "Osc2Type": "Saw", "Osc2Vol.": 0.3, "Osc2Detune": 19, "Osc2WideStereo": -1.0,
            "Osc2WideDetune": -0.7, "Osc2Free": True,
            "Osc1FilterAmount": 1.0, "Osc2FilterAmount": 1.0, "Osc1FilterRoute": "1 > 2",
            "Osc2FilterRoute": "1 > 2",
            "Filter1Type": "Highpass", "Filter1Freq": 140, "Filter1Q": 0.7,
            "Filter2Type": "Lowpass", "Filter2Freq": 7000, "Filter2Q": 0.7,
            "Env1AttackTime": 8, "Env1DecayTime": 600, "Env1Sustain": 0.85, "Env1ReleaseTime": 300,
            "Env2Enable": False,
            "Drift1Interval": 0.0,
            "DCFilter": True,
        },
        mods=[
            velocity(0.4),
            bend(),
            ("Osc1Vol.", [env_level()]),
            ("Osc2Vol.", [env_level()]),
            ("Osc2Detune", [Abs("Drift1", Plain(-8), Plain(8))]),
        ],
    ),
    Preset(
        "Synth/Voice",
        "Sung vowel: a saw with vibrato through two resonant band-passes in parallel at\n"
        "vowel formants; the mod wheel moves them from \"ah\" down to \"ee\".",
        values={
            "MasterVol": 0.50,
            "Osc1Type": "Saw", "Osc1Vol.": 0.8,
            "Osc1FilterAmount": 1.0, "Osc1FilterRoute": "Parallel",
            "Filter1Type": "Bandpass", "Filter1Freq": 640, "Filter1Q": 4.0, "Filter1Gain": 10,
            "Filter2Type": "Bandpass", "Filter2Freq": 1400, "Filter2Q": 5.0, "Filter2Gain": 10,
            "Env1AttackTime": 40, "Env1DecayTime": 300, "Env1Sustain": 0.9, "Env1ReleaseTime": 160,
            "Env2AttackTime": 400, "Env2DecayTime": 10, "Env2Sustain": 1.0, "Env2ReleaseTime": 160,
            "LFO1Type": "Sine", "LFO1TempoSync": False, "LFO1Speed": 5.2,
            "DCFilter": True,
        },
        mods=[
            velocity(0.4),
            ("MasterPitch", [Abs("PitchBend", St(-2), St(2)), Abs("LFO1", St(-0.25), St(0.25))]),
            ("Osc1Vol.", [env_level()]),
            ("LFO1Vol.", [Rel("Env2", -1, 0)]),
            ("Filter1Freq", [Abs("ModWheel", Oct(0.3), Oct(-1.0))]),
            ("Filter2Freq", [Abs("ModWheel", Oct(-0.3), Oct(0.7))]),
        ],
    ),
    Preset(
        "Synth/PingPong",
        "A pluck whose eighth-note echoes bounce between left and right: one tempo-synced\n"
        "LFO chops the decaying note into repeats, a square LFO at half that rate\n"
        "throws them from side to side.",
        values={
            "MasterVol": 0.44,
            **echo_values(8),
            "Osc1Type": "Triangle", "Osc1Vol.": 0.6,
            "Osc2Enable": True, "Osc2Type": "Saw", "Osc2Vol.": 0.15, "Osc2Pitch": 12,
            "Osc1FilterAmount": 1.0, "Osc2FilterAmount": 1.0,
            "Filter1Type": "Lowpass", "Filter1Freq": 5000, "Filter1Q": 0.8,
            "Env2Enable": False,
            "LFO2Type": "Square", "LFO2TempoSync": True, "LFO2Speed": 4,
            "DCFilter": True,
        },
        mods=[
            velocity(0.5),
            bend(),
            ("Osc1Vol.", [env_level(), Rel("LFO1", -1, 0)]),
            ("Osc2Vol.", [env_level(), Rel("LFO1", -1, 0)]),
            ("MasterPan", [Abs("LFO2", -0.45, 0.45)]),
            ("Filter1Freq", [Abs("Env1", Oct(-2.5), 0)]),
        ],
    ),
]
