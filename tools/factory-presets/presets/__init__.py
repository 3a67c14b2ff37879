"""The 65 factory presets, in the order in which a new preset folder is filled."""

from .initial import INITIAL
from . import bass, drum, fx, key, pad, string, synth, wind

PRESETS = [INITIAL] + bass.PRESETS + drum.PRESETS + fx.PRESETS + key.PRESETS + pad.PRESETS + \
    string.PRESETS + synth.PRESETS + wind.PRESETS
