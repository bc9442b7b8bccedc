/*
 * Gives request blocks straight from committed virtual memory, each released whole when given
 * back.
 */
#include "win32/request_blocks.h"

#include <windows.h>

BlockSource systemMemoryBlocks() {
    return {[](std::size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); },
            [](void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }};
}
