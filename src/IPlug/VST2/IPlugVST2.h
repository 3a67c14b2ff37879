#pragma once

#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

namespace iplug {

/** What the host hands a new plug-in instance. */
struct InstanceInfo
{
};

/** The VST 2.4 host adapter: the direct base of the plug-in object. */
class IPlugVST2 : public IPlugAPIBase, public IPlugProcessor
{
public:
  IPlugVST2(const InstanceInfo& info, const Config& config);

  bool SendMidiMsg(const IMidiMsg& /*msg*/) override { return false; }
  bool SendSysEx(const ISysEx& /*msg*/) override { return false; }
};

} // namespace iplug
