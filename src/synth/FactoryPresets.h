#pragma once

/** A factory preset: its name below the preset folder ("Bass/Bass1": the part before
 *  "/" is its category folder) and its body, the preset text packed into one line:
 *
 *    body   = reserved "!" count "@" group "#" ... "~" values
 *    group  = paramIndex "," active "," slot count "$" slot "%" ...
 *    slot   = source "," enabled "," scaleMode "," value "," amountL "," amountR ","
 *             curve "," curveType
 *    values = the 146 parameter values, parameter 0 first, separated by ","
 *
 *  Every group and every slot, the last ones too, is followed by its separator; the
 *  reals carry 15 decimals. CPresetManager::ExpandFactoryBody turns a body into
 *  preset text. */
struct SFactoryPreset
{
  const char* name;
  const char* body;
};

constexpr int kNumFactoryPresets = 65;

/** In the order in which a new preset folder is filled, "!initial" first. */
extern const SFactoryPreset kFactoryPresets[kNumFactoryPresets];
