// The blocks in which unfinished requests wait, straight from the system's
// virtual memory: each goes back to the system when it is given back.
#pragma once

#include "core/request_gathering.h"

BlockSource systemMemoryBlocks();
