/*
 * Checks the printer calls EngGetPrinterData, EngWritePrinter and EngCheckAbort against in-memory
 * printers, and against an installed PrinterService. The fixture builds a fresh memory printer in
 * SetUp and deletes it in TearDown, so recorded bytes, per-call sizes and armed faults never carry
 * over between tests. Write faults are armed per handle and counted from the arming call, and they
 * take effect before the bytes reach the record, a sink or a service.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/base/exception.h"
#include "platform/engine/device.h"
#include "platform/engine/printer.h"
#include "platform/engine/surface.h"

namespace {

class EnginePrinter : public ::testing::Test {
protected:
    void SetUp() override { printer = engine::createMemoryPrinter(); }
    void TearDown() override { engine::deleteMemoryPrinter(printer); }
    // EngWritePrinter takes a non-const buffer, hence the cast; the vector's size is narrowed to
    // DWORD.
    BOOL write(const std::vector<BYTE>& bytes, DWORD* written) {
        return EngWritePrinter(printer, const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), written);
    }
    HANDLE printer = 0;
};

std::u16string name(const char16_t* s) { return s; }

}  // namespace

TEST_F(EnginePrinter, PrinterDataAnswersAsThePlatform) {
    // The value is stored as "Compress" and looked up as "compress", so value names match without
    // regard to case.
    engine::setMemoryPrinterDword(printer, u"Compress", 0x1234);
    WCHAR value[] = u"compress";
    DWORD type = 0, needed = 0;
    BYTE data[8] = {};
    EXPECT_EQ(EngGetPrinterData(printer, value, &type, data, 4, &needed), 0u);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(needed, 4u);
    // The DWORD comes back little-endian: 0x1234 gives 0x34 then 0x12.
    EXPECT_EQ(data[0], 0x34);
    EXPECT_EQ(data[1], 0x12);
    // A 3-byte buffer is too small, giving ERROR_MORE_DATA while needed still reports the full 4.
    EXPECT_EQ(EngGetPrinterData(printer, value, &type, data, 3, &needed), ERROR_MORE_DATA);
    EXPECT_EQ(needed, 4u);
    WCHAR missing[] = u"Missing";
    EXPECT_EQ(EngGetPrinterData(printer, missing, &type, data, 4, &needed), ERROR_FILE_NOT_FOUND);
    // An unknown handle is answered with an error code, not a fault.
    EXPECT_EQ(EngGetPrinterData(0, value, &type, data, 4, &needed), ERROR_INVALID_HANDLE);
}

TEST_F(EnginePrinter, WritesLandInTheSinkWithTheirSizes) {
    std::vector<BYTE> a(100, 1), b(7, 2);
    DWORD written = 0;
    EXPECT_TRUE(write(a, &written));
    EXPECT_EQ(written, 100u);
    EXPECT_TRUE(write(b, &written));
    EXPECT_EQ(engine::printerOutput(printer).size(), 107u);
    // One size is recorded per call in order, so tests can check how a caller split its output,
    // not just the joined bytes.
    EXPECT_EQ(engine::printerWriteSizes(printer), (std::vector<DWORD>{100, 7}));
}

TEST_F(EnginePrinter, InjectedFailedZeroShortAndRaisedWrites) {
    std::vector<BYTE> piece(50, 9);
    // The 99 proves that the failed write resets written to 0.
    DWORD written = 99;
    engine::injectWriteFault(printer, 1, engine::WriteFault::Fail);
    EXPECT_FALSE(write(piece, &written));
    EXPECT_EQ(written, 0u);
    engine::injectWriteFault(printer, 1, engine::WriteFault::Zero);
    EXPECT_TRUE(write(piece, &written));
    EXPECT_EQ(written, 0u);
    // Armed for the second call with a limit of 20: the next write still stores all 50 bytes, and
    // the one after stores only 20.
    engine::injectWriteFault(printer, 2, engine::WriteFault::Short, 20);
    EXPECT_TRUE(write(piece, &written));
    EXPECT_EQ(written, 50u);
    EXPECT_TRUE(write(piece, &written));
    EXPECT_EQ(written, 20u);
    engine::injectWriteFault(printer, 1, engine::WriteFault::Raise);
    EXPECT_THROW(write(piece, &written), PlatformFault);
    EXPECT_TRUE(write(piece, &written));
    EXPECT_EQ(written, 50u);
    // The record holds 50 + 20 + 50 = 120 bytes, because the failed, zeroed and raised writes
    // store nothing. Yet there are six size entries, one per call, including those that stored
    // nothing.
    EXPECT_EQ(engine::printerOutput(printer).size(), 120u);
    EXPECT_EQ(engine::printerWriteSizes(printer).size(), 6u);
}

TEST_F(EnginePrinter, StickyFaultBreaksEveryLaterWrite) {
    std::vector<BYTE> piece(10, 1);
    DWORD written = 0;
    // Unlike injectWriteFault, this keeps firing: the first write is normal, and every write from
    // the second on reports zero bytes until clearWriteFaults.
    engine::injectWriteFaultFrom(printer, 2, engine::WriteFault::Zero);
    EXPECT_TRUE(write(piece, &written));
    EXPECT_EQ(written, 10u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(write(piece, &written));
        EXPECT_EQ(written, 0u);
    }
    engine::clearWriteFaults(printer);
    EXPECT_TRUE(write(piece, &written));
    EXPECT_EQ(written, 10u);
}

TEST_F(EnginePrinter, AbortIsSeenThroughTheSurfacesDevice) {
    // The device is bound to the printer handle, and the surface to the device, so EngCheckAbort
    // reaches the abort flag through surface, then device, then printer.
    HDEV hdev = engine::createDevice(name(u"C:\\drivers\\KT38DRIV.DLL"), printer);
    HSURF hsurf = EngCreateDeviceSurface(nullptr, SIZEL{10, 10}, BMF_24BPP);
    ASSERT_TRUE(EngAssociateSurface(hsurf, hdev, 0));
    SURFOBJ* pso = EngLockSurface(hsurf);
    ASSERT_NE(pso, nullptr);
    EXPECT_FALSE(EngCheckAbort(pso));
    engine::setPrinterAborted(printer, true);
    EXPECT_TRUE(EngCheckAbort(pso));
    // A null surface reports no abort rather than faulting.
    EXPECT_FALSE(EngCheckAbort(nullptr));
    EngUnlockSurface(pso);
    EngDeleteSurface(hsurf);
    engine::destroyDevice(hdev);
}

namespace {
// The service callbacks are plain functions with no context, so the bytes they receive are kept in
// this global.
std::vector<BYTE> g_served;
// This service claims only handle 0x55.
bool knows(HANDLE h) { return h == 0x55; }
DWORD getData(HANDLE, const WCHAR*, DWORD* type, BYTE* data, DWORD size, DWORD* needed) {
    *type = REG_DWORD;
    *needed = 4;
    // Follows the same contract as the memory printer: type and needed are always set, and the
    // data is written only when the buffer holds 4 bytes.
    if (size < 4) return ERROR_MORE_DATA;
    data[0] = 7;
    data[1] = data[2] = data[3] = 0;
    return 0;
}
BOOL writeServed(HANDLE, const void* bytes, DWORD size, DWORD* written) {
    auto* b = static_cast<const BYTE*>(bytes);
    g_served.insert(g_served.end(), b, b + size);
    *written = size;
    return TRUE;
}
BOOL aborted(HANDLE) { return FALSE; }
}  // namespace

TEST(EnginePrinterService, ASpoolerServesTheHandlesItKnows) {
    // Static so the pointer given to setPrinterService stays valid; the four functions fill
    // PrinterService's fields in order.
    static const engine::PrinterService service{knows, getData, writeServed, aborted};
    engine::setPrinterService(&service);
    WCHAR value[] = u"Compress";
    DWORD type = 0, needed = 0;
    BYTE data[4] = {};
    EXPECT_EQ(EngGetPrinterData(0x55, value, &type, data, 4, &needed), 0u);
    EXPECT_EQ(data[0], 7);
    BYTE bytes[3] = {1, 2, 3};
    DWORD written = 0;
    // Faults apply to served handles too: a limit of 2 cuts the 3-byte write, so the service only
    // ever sees {1, 2}.
    engine::injectWriteFault(0x55, 1, engine::WriteFault::Short, 2);
    EXPECT_TRUE(EngWritePrinter(0x55, bytes, 3, &written));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(g_served, (std::vector<BYTE>{1, 2}));
    // Unset so the service and its global buffer are not used by later tests.
    engine::setPrinterService(nullptr);
}

TEST_F(EnginePrinter, ASinkTakesEachWriteAsItArrivesInsteadOfTheRecord) {
    std::vector<BYTE> got;
    bool accept = true;
    // While a sink is set, bytes go to it instead of printerOutput, and its return value decides
    // whether the write succeeds.
    engine::setMemoryPrinterSink(printer, [&](const BYTE* data, DWORD size) {
        got.insert(got.end(), data, data + size);
        return accept;
    });
    std::vector<BYTE> a(30, 1), b(5, 2);
    DWORD written = 0;
    EXPECT_TRUE(write(a, &written));
    EXPECT_EQ(written, 30u);
    engine::injectWriteFault(printer, 1, engine::WriteFault::Short, 4);  // faults apply before the sink
    EXPECT_TRUE(write(b, &written));
    EXPECT_EQ(written, 4u);
    accept = false;  // a sink that cannot take the bytes fails the write
    EXPECT_FALSE(write(b, &written));
    EXPECT_EQ(written, 0u);
    // 30 + 4 + 5 = 39, because the refused write still handed its bytes to the sink before
    // failing.
    EXPECT_EQ(got.size(), 39u);
    EXPECT_TRUE(engine::printerOutput(printer).empty());
    // With the sink cleared, writes are recorded again, so the next 5 bytes appear in
    // printerOutput.
    engine::setMemoryPrinterSink(printer, nullptr);
    EXPECT_TRUE(write(b, &written));
    EXPECT_EQ(engine::printerOutput(printer).size(), 5u);
}
