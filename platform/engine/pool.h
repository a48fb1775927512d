// Engine pool memory. Every block carries a four-character tag; the engine
// counts the live blocks per tag so that tests can check a component
// leaves nothing behind. Fault injection makes the Nth allocation from now
// fail, either by answering null or by raising a PlatformFault (the
// stand-in of the structured exception the original platform raises).
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/wintypes.h"

constexpr ULONG FL_ZERO_MEMORY = 0x00000001;
constexpr ULONG FL_NONPAGED_MEMORY = 0x00000002;

// Builds a tag from its four characters in reading order ('K','3','8','h').
constexpr ULONG poolTag(char a, char b, char c, char d) {
    return static_cast<ULONG>(static_cast<BYTE>(a)) | (static_cast<ULONG>(static_cast<BYTE>(b)) << 8) |
           (static_cast<ULONG>(static_cast<BYTE>(c)) << 16) | (static_cast<ULONG>(static_cast<BYTE>(d)) << 24);
}

// A block of cj bytes, cleared with FL_ZERO_MEMORY, else left uncleared
// (filled with a junk pattern in the sanitized builds, so that code relying
// on uncleared memory shows itself).
// Null for cj 0 or on an injected failure.
PVOID EngAllocMem(ULONG fl, ULONG cj, ULONG tag);
// Frees a block of EngAllocMem; null is ignored.
void EngFreeMem(PVOID pv);
// User-mode memory of the calling process (not cleared).
PVOID EngAllocUserMem(size_t cj, ULONG tag);
void EngFreeUserMem(PVOID pv);

namespace engine {

enum class AllocFailure {
    Null,   // the allocation answers null
    Fault,  // the allocation raises a PlatformFault
};

// Makes the nth allocation from now fail (1 = the next one); 0 cancels.
// Pool and user allocations count alike.
void failAllocation(unsigned nth, AllocFailure how = AllocFailure::Null);
// Allocations made since the process started (for failure sweeps: count a
// run once, then fail each allocation of it in turn).
unsigned long allocationCount();

// Live blocks carrying the tag, and live blocks of every tag.
size_t liveBlocks(ULONG tag);
size_t liveBlocks();
// Bytes held by live blocks of the tag.
size_t liveBytes(ULONG tag);
// Tags with live blocks as "tag:count" items, for test messages.
std::string liveReport();
// Tag of a live block (0 when the address is not a live block).
ULONG blockTag(const void* pv);

}  // namespace engine
