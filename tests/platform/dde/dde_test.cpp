// The DDE library's carrier of command blocks between processes, called
// as the window layer calls it for a post to and from another process.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/dde/dde.h"
#include "platform/ipc/globalmem.h"
#include "platform/window/carrier.h"

namespace {

// These two ids fill the sending and receiving process fields of each CarriedPost. The carrier's
// handling of acknowledgements below depends on them.
constexpr DWORD kPoster = 4001, kReceiver = 4002;

// Lays out what the carrier passes between processes: a 16-byte header of four little-endian
// DWORDs (tag, the poster's handle, the byte count, 0) followed by the bytes.
std::vector<BYTE> record(DWORD tag, DWORD handle, DWORD size, const std::string& bytes) {
    std::vector<BYTE> r(16);
    const DWORD fields[4] = {tag, handle, size, 0};
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < 4; ++i) r[size_t(f * 4 + i)] = BYTE(fields[f] >> (8 * i));
    r.reserve(r.size() + bytes.size());
    r.insert(r.end(), bytes.begin(), bytes.end());
    return r;
}

// Reads the whole block by GlobalSize, so a trailing terminator counts.
std::string blockText(HGLOBAL mem) {
    const char* p = static_cast<const char*>(GlobalLock(mem));
    std::string s(p, GlobalSize(mem));
    GlobalUnlock(mem);
    return s;
}

TEST(DdeCarrier, ReceivedBlocksAreCheckedAndCopiedUntilAcknowledged) {
    const window::PostCarrier carrier = window::postCarrierFor(WM_DDE_EXECUTE);
    ASSERT_TRUE(carrier.pack && carrier.unpack);
    const window::CarriedPost execute{0x20000010, WM_DDE_EXECUTE, 0x20000020, kPoster, kReceiver};
    const DWORD tag = 0x42454444;
    // Seven bytes: the six characters and their terminating NUL.
    const std::string text("[SCAN]", 7);
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    std::vector<BYTE> cut = record(tag, 0x10000104, 7, text);
    // Cut to 15 bytes, one short of the 16-byte header.
    cut.resize(15);
    // Every damaged record must be refused, leaving lParam untouched and making no copy. The last
    // case gives a byte count that wraps when added in 32 bits.
    const Case damaged[] = {
        {"nothing", {}},
        {"short record", cut},
        {"wrong tag", record(0x11111111, 0x10000104, 7, text)},
        {"size beyond the bytes", record(tag, 0x10000104, 8, text)},
        {"size short of the bytes", record(tag, 0x10000104, 6, text)},
        {"size wrapping", record(tag, 0x10000104, 0xFFFFFFF9u, text)},
    };
    // Counts the receiver's copies still held, so the test can see each one made and freed.
    const size_t before = dde::carriedCopyCount();
    for (const Case& c : damaged) {
        LPARAM l = 0x10000104;
        EXPECT_FALSE(carrier.unpack(execute, l, c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(l, 0x10000104) << c.what;
    }
    EXPECT_EQ(dde::carriedCopyCount(), before);
    // Only an execute carries bytes.
    const auto good = record(tag, 0x10000104, 7, text);
    LPARAM other = 0;
    // A WM_DDE_POKE is refused even with a sound record.
    EXPECT_FALSE(carrier.unpack({0x20000010, WM_DDE_POKE, 0, kPoster, kReceiver}, other, good.data(), good.size()));

    // A sound record: the receiver's own copy of the bytes, even an empty block.
    LPARAM l = 0x10000104;
    // On success lParam is replaced by a fresh handle to the receiver's copy, holding the same 7
    // bytes.
    ASSERT_TRUE(carrier.unpack(execute, l, good.data(), good.size()));
    const HGLOBAL copy = HGLOBAL(l);
    EXPECT_NE(copy, 0x10000104u);
    EXPECT_EQ(blockText(copy), text);
    const auto empty = record(tag, 0x10000108, 0, "");
    LPARAM l2 = 0;
    ASSERT_TRUE(carrier.unpack(execute, l2, empty.data(), empty.size()));
    EXPECT_EQ(GlobalSize(HGLOBAL(l2)), 0u);
    // The empty block is a copy too, so two are now held.
    EXPECT_EQ(dde::carriedCopyCount(), before + 2);

    // Its acknowledgement to another process keeps the handle; to the
    // poster it carries the poster's handle, and the copy is freed.
    LPARAM ack = PackDDElParam(WM_DDE_ACK, DDE_FACK, copy);
    std::vector<BYTE> none;
    ASSERT_TRUE(carrier.pack({0x20000020, WM_DDE_ACK, 0x20000010, kReceiver, 4003}, ack, none));
    EXPECT_EQ(ack, PackDDElParam(WM_DDE_ACK, DDE_FACK, copy));
    ASSERT_TRUE(carrier.pack({0x20000020, WM_DDE_ACK, 0x20000010, kReceiver, kPoster}, ack, none));
    EXPECT_TRUE(none.empty());
    UINT_PTR status = 0, handle = 0;
    UnpackDDElParam(WM_DDE_ACK, ack, &status, &handle);
    EXPECT_EQ(status, DDE_FACK);
    EXPECT_EQ(handle, 0x10000104u);
    EXPECT_EQ(GlobalSize(copy), 0u);
    EXPECT_EQ(GlobalLock(copy), nullptr);
    // Ending the conversation frees the copy never acknowledged.
    EXPECT_EQ(dde::carriedCopyCount(), before + 1);
    LPARAM t = 0;
    ASSERT_TRUE(carrier.pack({0x20000020, WM_DDE_TERMINATE, 0x20000010, kReceiver, kPoster}, t, none));
    EXPECT_EQ(dde::carriedCopyCount(), before);
}

TEST(DdeCarrier, PostedBlocksTravelWholeOrTheyAreRefused) {
    const window::PostCarrier carrier = window::postCarrierFor(WM_DDE_EXECUTE);
    ASSERT_TRUE(carrier.pack);
    const window::CarriedPost execute{0x20000010, WM_DDE_EXECUTE, 0x20000020, kPoster, kReceiver};
    std::vector<BYTE> bytes;
    // No block was allocated at this handle, so packing fails with ERROR_INVALID_HANDLE.
    LPARAM bad = 0x1FFFFFF0;
    SetLastError(0);
    EXPECT_FALSE(carrier.pack(execute, bad, bytes));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // One byte over DDE_MAX_CARRIED_BYTES is refused with ERROR_NOT_ENOUGH_MEMORY rather than sent
    // cut.
    HGLOBAL big = GlobalAlloc(GMEM_FIXED | GMEM_DDESHARE, DDE_MAX_CARRIED_BYTES + 1);
    LPARAM l = big;
    EXPECT_FALSE(carrier.pack(execute, l, bytes));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    GlobalFree(big);

    HGLOBAL mem = GlobalAlloc(GMEM_FIXED | GMEM_DDESHARE, 5);
    std::memcpy(GlobalLock(mem), "[OCR]", 5);  // no terminator: the block's size counts
    GlobalUnlock(mem);
    l = mem;
    ASSERT_TRUE(carrier.pack(execute, l, bytes));
    EXPECT_EQ(l, LPARAM(mem));
    // 16 header bytes plus the block's 5 give 21; byte 8 is the low byte of the size field.
    ASSERT_EQ(bytes.size(), 21u);
    EXPECT_EQ(bytes[8], 5);
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.end()), "[OCR]");
    // What the poster packed, the receiver takes.
    LPARAM received = mem;
    ASSERT_TRUE(carrier.unpack(execute, received, bytes.data(), bytes.size()));
    EXPECT_EQ(blockText(HGLOBAL(received)), "[OCR]");
    LPARAM t = 0;
    // The terminate frees the receiver's copy made just above; the poster's own block is freed
    // after it.
    carrier.pack({0x20000020, WM_DDE_TERMINATE, 0x20000010, kReceiver, kPoster}, t, bytes);
    GlobalFree(mem);
}

}  // namespace
