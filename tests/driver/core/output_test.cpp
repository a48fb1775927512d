/*
 * Tests the output layer against the fake printer. SendCommand writes straight to the printer in
 * 32 KB pieces. myWrite collects bytes in the PDEV's output buffer, and _myWriteSpool flushes that
 * buffer. The fake records each write's size and bytes and can inject short, zero, failing or
 * raising writes, so the tests check piece sizes, byte order, the docState abort bit and the
 * stream's broken flag.
 */
#include <numeric>
#include <vector>

#include "driver/core/dvdata.h"
#include "driver/core/output.h"
#include "tests/driver/core/driver_fixture.h"

namespace {
std::vector<BYTE> pattern(size_t n) {
    std::vector<BYTE> v(n);
    // Plain i*7 would repeat every 256 bytes. The i/251 term always shifts bytes 256 apart, so a
    // piece written at a wrong offset does not compare equal.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i * 7 + i / 251);
    return v;
}
}  // namespace

class OutputTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        DevmodeBuilder b;
        pdev = enable(b);
        ASSERT_NE(pdev, nullptr);
    }
    void TearDown() override {
        DrvDisablePDEV(pdev);
        DriverTest::TearDown();
    }
    PDEV* pdev = nullptr;
};

TEST_F(OutputTest, SendCommandWritesPiecesOf32K) {
    auto data = pattern(70000);
    SendCommand(pdev, data.data(), 70000);
    // The sizes split 70000 as 32768 + 32768 + 4464.
    EXPECT_EQ(engine::printerWriteSizes(printer), (std::vector<DWORD>{32768, 32768, 4464}));
    EXPECT_EQ(engine::printerOutput(printer), data);
    EXPECT_EQ(pdev->docState, 0);
    SendCommand(pdev, data.data(), 0);
    EXPECT_EQ(engine::printerWriteSizes(printer).size(), 3u);
}

TEST_F(OutputTest, AShortWriteIsFollowedByTheRestOfThePiece) {
    auto data = pattern(40000);
    engine::injectWriteFault(printer, 1, engine::WriteFault::Short, 1000);
    SendCommand(pdev, data.data(), 40000);
    // After the cut-short request, the piece's remaining 31768 bytes are sent before the last
    // 7232. The output still equals the input, and the job is not aborted.
    EXPECT_EQ(engine::printerWriteSizes(printer), (std::vector<DWORD>{32768, 31768, 7232}));
    EXPECT_EQ(engine::printerOutput(printer), data);
    EXPECT_EQ(pdev->docState, 0);
}

TEST_F(OutputTest, AFailedWriteAbortsTheJobAndDropsTheRest) {
    auto data = pattern(70000);
    for (auto fault : {engine::WriteFault::Zero, engine::WriteFault::Fail, engine::WriteFault::Raise}) {
        engine::clearPrinterOutput(printer);
        pdev->docState = DOC_OPEN;
        // Fault on the second write: the first 32768 bytes arrive, the rest of the 70000 is
        // dropped, and the abort bit joins DOC_OPEN.
        engine::injectWriteFault(printer, 2, fault);
        SendCommand(pdev, data.data(), 70000);
        EXPECT_EQ(engine::printerWriteSizes(printer), (std::vector<DWORD>{32768, 32768}));
        EXPECT_EQ(engine::printerOutput(printer).size(), 32768u);
        EXPECT_EQ(pdev->docState, DOC_OPEN | DOC_PAGE_OR_ABORT);
        // Later calls still try to write.
        SendCommand(pdev, data.data(), 10);
        EXPECT_EQ(engine::printerOutput(printer).size(), 32778u);
    }
}

TEST_F(OutputTest, MyWriteBuffersAndFlushesWhenFull) {
    auto data = pattern(32760);
    // 32760 bytes fit in the buffer, so nothing reaches the printer yet.
    myWrite(pdev, data.data(), 32760);
    EXPECT_TRUE(engine::printerWriteSizes(printer).empty());
    EXPECT_EQ(pdev->outputFill, 32760);
    // Ten more bytes do not fit, so the 32760 buffered bytes are flushed first and the 10 stay
    // behind. streamOffset counts all 32770 bytes taken.
    myWrite(pdev, data.data(), 10);
    EXPECT_EQ(engine::printerWriteSizes(printer), (std::vector<DWORD>{32760}));
    EXPECT_EQ(pdev->outputFill, 10);
    EXPECT_EQ(pdev->qemf.streamOffset, 32770u);
    // A large write travels in 32 KB pieces.
    auto big = pattern(80000);
    myWrite(pdev, big.data(), 80000);
    _myWriteSpool(pdev);
    EXPECT_EQ(engine::printerWriteSizes(printer), (std::vector<DWORD>{32760, 10, 32768, 32768, 14464}));
    // 32770 + 80000 = 112770 bytes, and the large block follows the first 32770 bytes in order.
    EXPECT_EQ(pdev->qemf.streamOffset, 112770u);
    auto out = engine::printerOutput(printer);
    ASSERT_EQ(out.size(), 112770u);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), out.begin() + 32770));
}

TEST_F(OutputTest, AFailedSpoolWriteBreaksTheStream) {
    auto data = pattern(100);
    myWrite(pdev, data.data(), 100);
    engine::injectWriteFault(printer, 1, engine::WriteFault::Zero);
    // A write returning zero makes the flush answer 0, mark the stream broken and drop the
    // buffered bytes.
    EXPECT_EQ(_myWriteSpool(pdev), 0u);
    EXPECT_EQ(pdev->qemf.streamBroken, 1);
    EXPECT_EQ(pdev->outputFill, 0);
    myWrite(pdev, data.data(), 100);
    EXPECT_EQ(_myWriteSpool(pdev), 0u);  // nothing more is sent into a broken stream
    EXPECT_TRUE(engine::printerOutput(printer).empty());
}
