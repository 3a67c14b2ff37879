// Lists Orvo's parameters as a host shows them: index, name, display text, label.
//
// With --table it prints the parameter table as tab-separated values instead, one
// header line and then one line per parameter, for tools that must agree with the
// program (the factory preset generator reads it):
//
//   index  name  kind  min  max  default  step  shape  stepped  mod  label  texts
//
// kind is bool, int, enum or double; shape is lin (linear) or exp (equal ratios per
// equal normalised distance); stepped is 1 when values snap to the step; mod is 0
// when the parameter takes no modulation assignment, 1 when it takes a group but no
// slot, 2 when it can be modulated; texts are the display texts in value order,
// separated by "|" (empty when there are none). Numbers are printed with 17
// significant digits, so they read back exactly.
//
// With --sources it prints the modulation sources the same way:
//
//   value  label  implemented
//
// label is the short name a modulation slot shows ("Env1", "ModWheel"); implemented
// is 0 for the sources that deliver no value yet.
#include <cstdio>
#include <cstring>
#include <string>

#include "CModManager.h"
#include "Orvo.h"

namespace {

const char* KindName(iplug::IParam::EParamKind kind)
{
  switch (kind)
  {
    case iplug::IParam::kTypeBool: return "bool";
    case iplug::IParam::kTypeInt: return "int";
    case iplug::IParam::kTypeEnum: return "enum";
    case iplug::IParam::kTypeDouble: return "double";
    default: return "none";
  }
}

const char* ShapeName(const iplug::IParam::Shape& shape)
{
  switch (shape.GetDisplayType())
  {
    case 0: return "lin";
    case 1: return "exp";
    default: return "pow";
  }
}

void PrintTable(Orvo& plugin)
{
  std::printf("index\tname\tkind\tmin\tmax\tdefault\tstep\tshape\tstepped\tmod\tlabel\ttexts\n");
  for (int i = 0; i < plugin.NParams(); ++i)
  {
    const iplug::IParam* param = plugin.GetParam(i);
    std::string texts;
    for (int t = 0; t < param->NDisplayTexts(); ++t)
    {
      if (t)
        texts += '|';
      texts += param->GetDisplayTextAtIdx(t);
    }
    std::printf("%d\t%s\t%s\t%.17g\t%.17g\t%.17g\t%.17g\t%s\t%d\t%d\t%s\t%s\n", i, param->GetName(),
                KindName(param->Type()), param->GetMin(), param->GetMax(), param->GetDefault(),
                param->GetStep(), ShapeName(param->GetShape()),
                (param->GetFlags() & iplug::IParam::kFlagStepped) ? 1 : 0, static_cast<int>(GetModAssignable(i)),
                param->GetLabel(), texts.c_str());
  }
}

void PrintSources()
{
  std::printf("value\tlabel\timplemented\n");
  for (int s = 0; s < kNumModSources; ++s)
  {
    const auto source = static_cast<EModSource>(s);
    std::printf("%d\t%s\t%d\n", s, GetModSourceLabel(source), IsModSourceImplemented(source) ? 1 : 0);
  }
}

void PrintForHost(Orvo& plugin)
{
  std::printf("%5s  %-22s %-12s %s\n", "index", "name", "value", "label");
  std::string display;
  for (int i = 0; i < plugin.NParams(); ++i)
  {
    const iplug::IParam* param = plugin.GetParam(i);
    display.clear();
    param->GetDisplayForHost(param->Value(), false, display);
    std::printf("%5d  %-22s %-12s %s\n", i, param->GetName(), display.c_str(), param->GetLabelForHost());
  }
}

} // namespace

int main(int argc, char** argv)
{
  const bool table = argc > 1 && std::strcmp(argv[1], "--table") == 0;
  const bool sources = argc > 1 && std::strcmp(argv[1], "--sources") == 0;
  if (argc > 2 || (argc == 2 && !table && !sources))
  {
    std::fprintf(stderr, "usage: %s [--table | --sources]\n", argv[0]);
    return 2;
  }
  if (sources)
  {
    PrintSources();
    return 0;
  }
  Orvo plugin{iplug::InstanceInfo{}};
  if (table)
    PrintTable(plugin);
  else
    PrintForHost(plugin);
  return 0;
}
