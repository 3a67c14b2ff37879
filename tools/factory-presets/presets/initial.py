from orvo_preset import Preset

from .common import bend, env_level, velocity

INITIAL = Preset(
    "!initial",
    "Every parameter at its default, and the assignments a plain patch needs: velocity\n"
    "on the master volume, the pitch bend on the master pitch (two semitones either\n"
    "way) and envelope 1 on both oscillators' volumes.",
    values={},
    mods=[
        velocity(),
        bend(),
        ("Osc1Vol.", [env_level()]),
        ("Osc2Vol.", [env_level()]),
    ],
)
