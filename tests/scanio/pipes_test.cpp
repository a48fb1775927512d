// The older systems' road: each transaction written on the maker's
// "\PIPE00" and read from "\PIPE01", whose names the USB I/O library
// gives; Portshare only reserves the port, and may be missing.
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "sim/scanner.h"
#include "tests/scanio/frontend.h"

namespace {

BYTE grayAt(int x, int y) {
    BYTE rgb[3];
    pictureAt(x, y, rgb);
    return BYTE((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
}

class Pipes : public ScanMachine {
protected:
    Pipes() : ScanMachine("9x") {}
    void SetUp() override {
        ScanMachine::SetUp();
        debugFile = root.path() / "debug.txt";
        setenv("K3820_DEBUG", debugFile.c_str(), 1);
        if (const char* p = std::getenv("K3820_MODULE_PATH")) modulePath = p;
    }
    void TearDown() override {
        ScanMachine::TearDown();
        unsetenv("K3820_DEBUG");
        setenv("K3820_MODULE_PATH", modulePath.c_str(), 1);
    }
    std::string debugText() {
        std::ifstream f(debugFile);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Only the named libraries of the build can be loaded from now on.
    void onlyLibraries(std::initializer_list<const char*> names) {
        auto folder = root.path() / "libs";
        std::filesystem::create_directories(folder);
        // Links, so a library this process has loaded already is the same one.
        for (const char* n : names) std::filesystem::create_symlink(std::filesystem::path(modulePath) / n, folder / n);
        setenv("K3820_MODULE_PATH", folder.c_str(), 1);
    }
    void scanAndCompare() {
        ASSERT_EQ(setParams(makeWindow(scanio::TYPE_GRAY, 8, 300, 300, 0, 0, 599, 599), makeMode()), 0u)
            << status.error;
        ASSERT_EQ(command(0x31), 0u);
        std::vector<BYTE> image;
        ASSERT_EQ(readAll(150, 150, &image), 0u) << status.error;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 150; ++x) ASSERT_EQ(image[size_t(y) * 150 + size_t(x)], grayAt(x, y)) << x << "," << y;
        ASSERT_EQ(command(0x32), 0u);
    }
    std::filesystem::path debugFile;
    std::string modulePath;
};

TEST_F(Pipes, AScanTravelsOnTheMakersPipes) {
    ASSERT_EQ(open(), 0u) << status.error;
    scanAndCompare();
    bool allOnMakerLink = true;
    for (const auto& e : device.log())
        if (e.what == 'W') allOnMakerLink = allOnMakerLink && e.link == sim::Link::UsbMaker;
    EXPECT_TRUE(allOnMakerLink);
    std::string debug = debugText();
    EXPECT_NE(debug.find("TWAIN : PortRequested\n"), std::string::npos);
    EXPECT_NE(debug.find("TWAIN : GetUsbPortName : Port has already got\n"), std::string::npos);
}

TEST_F(Pipes, WithoutPortshareThePipesStillWork) {
    onlyLibraries({"libqvusbopn.so"});
    ASSERT_EQ(open(), 0u) << status.error;
    scanAndCompare();
    EXPECT_NE(debugText().find("TWAIN : PortContention DLL(Portshare.DLL) LoadLibrary failed but ignored\n"),
              std::string::npos);
}

TEST_F(Pipes, WithoutTheUsbLibraryThereIsNoPortName) {
    onlyLibraries({"libPortshare.so", "libUsbname.so"});
    EXPECT_EQ(open(), 3u);
    EXPECT_EQ(messages(), std::vector<std::string>{"message 17"}) << debugText();
    // The message comes once per process.
    zdClose(handle, &status);
    EXPECT_EQ(open(), 3u);
    EXPECT_EQ(messages().size(), 1u);
}

// What one bad answer leaves in the read pipe (an over-long answer's tail,
// junk before it) is dropped before the next command: only the open it
// came to can fail, the next open and a whole scan find their answers.
TEST_F(Pipes, OneOverLongOrJunkAnswerBreaksOnlyTheOpenItCameTo) {
    sim::Faults overLong, junk;
    overLong.extraBytes = 40;
    junk.junk = {0x00, 0x13, 0x37};
    for (const sim::Faults& fault : {overLong, junk}) {
        SCOPED_TRACE(fault.extraBytes ? "answers 40 bytes too long" : "junk before every answer");
        device.setFaults(fault);
        open();
        if (opened) zdClose(handle, &status);
        opened = false;
        device.setFaults(sim::Faults{});
        ASSERT_EQ(open(), 0u) << status.error;
        scanAndCompare();
        zdClose(handle, &status);
        opened = false;
    }
}

TEST_F(Pipes, APipeThatCannotBeOpenedEndsTheTransaction) {
    ASSERT_EQ(open(), 0u);
    device.unplug();
    EXPECT_EQ(setParams(makeWindow(scanio::TYPE_GRAY, 8, 300, 300, 0, 0, 599, 599), makeMode()), 3u);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0], "message 16");
}

class Windows2000 : public ScanMachine {};

TEST_F(Windows2000, WithoutPortshareNothingIsOpened) {
    std::string saved = std::getenv("K3820_MODULE_PATH") ? std::getenv("K3820_MODULE_PATH") : "";
    auto folder = root.path() / "none";
    std::filesystem::create_directories(folder);
    setenv("K3820_MODULE_PATH", folder.c_str(), 1);
    EXPECT_EQ(open(), 3u);
    setenv("K3820_MODULE_PATH", saved.c_str(), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"message 8"});
}

}  // namespace

namespace {

// A scanner that does not answer fails the open within about three of the
// driver's read limits in all, on both roads: the maker's pipes (one read,
// its time-out within the limit) and Portshare's scanner transaction.
DWORD silentOpenTakes(sim::K3820Sim& device, const std::function<DWORD()>& open, const std::function<DWORD()>& now) {
    sim::Faults f;
    f.silent = true;
    device.setFaults(f);
    DWORD start = now();
    EXPECT_NE(open(), 0u);
    DWORD took = now() - start;
    device.setFaults(sim::Faults{});
    return took;
}

TEST_F(Pipes, ASilentScannerFailsTheOpenWithinThreeReadLimits) {
    machine::setSetting("DeviceReadLimit", "2000");
    DWORD took = silentOpenTakes(device, [this] { return open(); }, [this] { return now(); });
    std::printf("silent scanner, pipes: the open failed after %u ms\n", unsigned(took));
    EXPECT_LE(took, 3u * 2000 + 500);
}

TEST_F(Windows2000, ASilentScannerFailsTheOpenWithinThreeReadLimits) {
    machine::setSetting("DeviceReadLimit", "2000");
    DWORD took = silentOpenTakes(device, [this] { return open(); }, [this] { return now(); });
    std::printf("silent scanner, Portshare: the open failed after %u ms\n", unsigned(took));
    EXPECT_LE(took, 3u * 2000 + 500);
}

}  // namespace
