// Lists Orvo's parameters as a host shows them: index, name, display text, label.
#include <cstdio>
#include <string>

#include "Orvo.h"

int main()
{
  Orvo plugin{iplug::InstanceInfo{}};
  std::printf("%5s  %-22s %-12s %s\n", "index", "name", "value", "label");
  std::string display;
  for (int i = 0; i < plugin.NParams(); ++i)
  {
    const iplug::IParam* param = plugin.GetParam(i);
    display.clear();
    param->GetDisplayForHost(param->Value(), false, display);
    std::printf("%5d  %-22s %-12s %s\n", i, param->GetName(), display.c_str(), param->GetLabelForHost());
  }
  return 0;
}
