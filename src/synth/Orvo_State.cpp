// Engine state chunk and the settings file.
#include "Orvo.h"

bool Orvo::SerializeState(iplug::IByteChunk& chunk) const
{
  SerializeStateWithoutRegularParams(chunk, nullptr);
  return SerializeParams(chunk);
}

void Orvo::SerializeStateWithoutRegularParams(iplug::IByteChunk& /*chunk*/, const char* /*name*/) const
{
}

int Orvo::UnserializeState(const iplug::IByteChunk& chunk, int startPos)
{
  return UnserializeParams(chunk, startPos);
}

double Orvo::GetSettings(ESettings /*which*/) const
{
  return 0.0;
}

void Orvo::SetSettings(ESettings /*which*/, double /*value*/)
{
}

void Orvo::CreateSettingsFileIfMissing()
{
}

void Orvo::ReadSettingsFile(double /*values*/[kNumSettings]) const
{
}
