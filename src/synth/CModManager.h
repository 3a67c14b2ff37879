#pragma once

struct SEngineContext;

class CModManager
{
public:
  explicit CModManager(SEngineContext& owner);

private:
  SEngineContext& mOwner;
};
