#include "CModManager.h"

CModManager::CModManager(SEngineContext& owner)
: mOwner(owner)
{
}
