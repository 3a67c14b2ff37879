#include "IPlugVST2.h"

namespace iplug {

IPlugVST2::IPlugVST2(const InstanceInfo& /*info*/, const Config& config)
: IPlugAPIBase(config)
, IPlugProcessor(config)
{
  SetChannelConnections(ERoute::kInput, 0, MaxNChannels(ERoute::kInput), true);
  SetChannelConnections(ERoute::kOutput, 0, MaxNChannels(ERoute::kOutput), true);
  SetBlockSize(512);
}

} // namespace iplug
