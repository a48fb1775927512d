/*
 * Drives the engine's pool allocation calls through per-tag live-block accounting, one-shot
 * failure and fault injection, and the allocation counter, then checks EngMulDiv rounding and the
 * shared last-error slot. The counters are global and outlive each test. So every test frees what
 * it allocates, and counts are either taken against a baseline or expected to fall back to zero
 * for the test tags.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/exception.h"
#include "platform/base/lasterror.h"
#include "platform/engine/ddi.h"
#include "platform/engine/faults.h"
#include "platform/engine/pool.h"

namespace {
constexpr ULONG kTagA = poolTag('T', 's', 't', 'A');
constexpr ULONG kTagB = poolTag('T', 's', 't', 'B');
}  // namespace

TEST(EnginePool, CountsLiveBlocksPerTag) {
    // Other code may hold blocks, so the total is taken as a baseline and only the return to it is
    // checked.
    size_t before = engine::liveBlocks();
    void* a1 = EngAllocMem(0, 10, kTagA);
    void* a2 = EngAllocMem(FL_ZERO_MEMORY, 20, kTagA);
    void* b = EngAllocUserMem(30, kTagB);
    ASSERT_TRUE(a1 && a2 && b);
    EXPECT_EQ(engine::liveBlocks(kTagA), 2u);
    // Bytes are the requested sizes summed per tag: 10 + 20 = 30. The zeroing flag does not change
    // the size.
    EXPECT_EQ(engine::liveBytes(kTagA), 30u);
    EXPECT_EQ(engine::liveBlocks(kTagB), 1u);
    EXPECT_EQ(engine::blockTag(a2), kTagA);
    EXPECT_NE(engine::liveReport().find("TstA:2"), std::string::npos);
    EngFreeMem(a1);
    EngFreeMem(a2);
    EngFreeUserMem(b);
    // A null free is accepted without a fault and leaves every count unchanged.
    EngFreeMem(nullptr);
    EXPECT_EQ(engine::liveBlocks(kTagA), 0u);
    EXPECT_EQ(engine::liveBlocks(kTagB), 0u);
    EXPECT_EQ(engine::liveBlocks(), before);
}

TEST(EnginePool, ZeroFlagClearsOtherBlocksAreNotCleared) {
    auto* z = static_cast<unsigned char*>(EngAllocMem(FL_ZERO_MEMORY, 64, kTagA));
    auto* j = static_cast<unsigned char*>(EngAllocMem(0, 64, kTagA));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(z[i], 0);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitized build fills an uncleared block with junk, so code that
    // reads it as zero shows; an optimised build leaves it as it comes,
    // which may well be zero.
    bool allZero = true;
    for (int i = 0; i < 64; ++i) allZero = allZero && j[i] == 0;
    EXPECT_FALSE(allZero);
#endif
    EngFreeMem(z);
    EngFreeMem(j);
}

TEST(EnginePool, FailsTheNthAllocationAsNullOrFault) {
    // Counting starts at this call, so the second allocation returns null while the first and
    // third succeed; the injection fires once.
    engine::failAllocation(2, engine::AllocFailure::Null);
    void* first = EngAllocMem(0, 8, kTagA);
    void* second = EngAllocMem(0, 8, kTagA);
    void* third = EngAllocMem(0, 8, kTagA);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EngFreeMem(first);
    EngFreeMem(third);

    engine::failAllocation(1, engine::AllocFailure::Fault);
    EXPECT_THROW(EngAllocUserMem(8, kTagB), PlatformFault);
    void* after = EngAllocMem(0, 8, kTagA);
    EXPECT_NE(after, nullptr);
    EngFreeMem(after);
    EXPECT_EQ(engine::liveBlocks(kTagA) + engine::liveBlocks(kTagB), 0u);
}

TEST(EnginePool, CountsAllocationsForSweeps) {
    // The counter only grows across the whole run, so only the difference is compared.
    unsigned long start = engine::allocationCount();
    EngFreeMem(EngAllocMem(0, 4, kTagA));
    EngFreeMem(EngAllocMem(0, 4, kTagA));
    EXPECT_EQ(engine::allocationCount() - start, 2u);
}

TEST(EnginePool, FreeingAForeignBlockFaults) {
    int local = 0;
    // A pointer the pool never handed out is rejected with a fault rather than freed.
    EXPECT_THROW(EngFreeMem(&local), PlatformFault);
}

TEST(EngineFaults, TheNthGuardedCallRaises) {
    // Guarded calls are counted from here, and EngAllocMem is one of them, so the second
    // allocation raises instead of returning a block.
    engine::faultCall(2);
    void* ok = EngAllocMem(0, 4, kTagA);
    EXPECT_NE(ok, nullptr);
    EXPECT_THROW(EngAllocMem(0, 4, kTagA), PlatformFault);
    EngFreeMem(ok);
    EXPECT_EQ(engine::liveBlocks(kTagA), 0u);
}

// The product is kept wider than 32 bits before dividing, and halves round away from zero:
// 5100*254 = 1295400, divided by 6000 is 215.9, giving 216. A zero divisor or a result that does
// not fit gives -1.
TEST(EngineMulDiv, RoundsHalfAwayFromZeroWithWideProduct) {
    struct Case {
        LONG a, b, c, want;
    } cases[] = {
        {5100, 254, 6000, 216},           // 215.9 -> 216
        {3, 1, 2, 2},                     // 1.5 -> 2
        {-3, 1, 2, -2},                   // -1.5 -> -2
        {3, -1, -2, 2},
        {0x40000000, 4, 8, 0x20000000},   // product beyond 32 bits
        {1, 1, 0, -1},                    // division by zero
        {0x7FFFFFFF, 4, 1, -1},           // result too large
        {7, 2, 4, 4},                     // 3.5 -> 4
    };
    for (const Case& c : cases) EXPECT_EQ(EngMulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(EngineErrors, LastErrorIsTheThreads) {
    // The engine and platform last-error calls share one slot, so a value set through either is
    // read back through the other.
    EngSetLastError(87);
    EXPECT_EQ(GetLastError(), 87u);
    SetLastError(63);
    EXPECT_EQ(EngGetLastError(), 63u);
}
