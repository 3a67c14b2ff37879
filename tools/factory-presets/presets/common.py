"""Slots and values that many presets share."""

from orvo_preset import Abs, Oct, Plain, Rel, St  # noqa: F401  (re-exported for the preset files)


def bend(semitones=2):
    """The pitch bend wheel on the master pitch, `semitones` either way."""
    return ("MasterPitch", [Abs("PitchBend", St(-semitones), St(semitones))])


def velocity(depth=1.0, param="MasterVol"):
    """Velocity on a level: velocity 0 takes `depth` of it away, full velocity leaves it."""
    return (param, [Rel("Velocity", -depth, 0.0)])


def env_level(env="Env1"):
    """An envelope as the level contour: source 0 silences, source 1 leaves the level."""
    return Rel(env, -1.0, 0.0)
