// Unattended runs of the tool against the simulated device through
// Portshare and the USB I/O library: what the device receives, its version
// afterwards, the programs stopped and started, and the exit code.
#include <functional>

#include "romflash/image.h"
#include "tests/romflash/fixture.h"

namespace {

using rftest::Bytes;
using rftest::RomflashMachine;

const Bytes kVersionQuery{0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x06};
const Bytes kNormalStart{0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x05};
const Bytes kRecoveryStart{0xA5, 0x00, 0x04, 0x40, 0xE0, 0x82, 0x05};
const Bytes kClear3{0xA5, 0x00, 0x06, 0x50, 0xE0, 0x82, 0xC5, 0x44, 0x03};
const std::string kStopCentre = "\"C:\\Program Files\\Torvane\\tvnk3820.exe\" /shutdown";
const std::string kStartCentre = "\"C:\\Program Files\\Torvane\\tvnk3820.exe\"";

class Unattended : public RomflashMachine {};

TEST_F(Unattended, UpToDateDeviceIsLeftAlone) {
    device.setFirmwareVersion(110);
    EXPECT_EQ(run("/silent"), 1);
    EXPECT_EQ(device.writes(), std::vector<Bytes>{kVersionQuery});
    EXPECT_TRUE(starts().empty()) << "nothing stopped";
    EXPECT_TRUE(portFree());
    EXPECT_NE(debugText().find("Romflash : No Upgrade Required...!"), std::string::npos);
}

TEST_F(Unattended, OlderDeviceIsUpgradedAndReportsTheNewVersion) {
    EXPECT_EQ(run("/silent"), 0);
    EXPECT_EQ(device.firmwareVersion(), 110);
    EXPECT_EQ(device.firmwareImage(), image);
    auto w = device.writes();
    ASSERT_EQ(w.size(), 7u);
    EXPECT_EQ(w[0], kVersionQuery);
    EXPECT_EQ(w[1], kNormalStart);
    // 10,000 bytes go out as 4096, 4096 and 1808.
    EXPECT_EQ(w[2], Bytes(image.begin(), image.begin() + 4096));
    EXPECT_EQ(w[3], Bytes(image.begin() + 4096, image.begin() + 8192));
    EXPECT_EQ(w[4], Bytes(image.begin() + 8192, image.end()));
    EXPECT_EQ(w[5], kClear3);
    EXPECT_EQ(w[6], kVersionQuery) << "the new version is read back";
    EXPECT_EQ(device.clearSelectors(), std::vector<int>{3});
    EXPECT_EQ(starts(), (std::vector<std::string>{kStopCentre, "Portshare.exe -u", "Portshare.exe", kStartCentre}));
    EXPECT_TRUE(hostRunning);
    EXPECT_TRUE(portFree());
    std::string log = debugText();
    EXPECT_NE(log.find("Romflash : Writing complete....Programming.!"), std::string::npos);
    EXPECT_NE(log.find("Romflash : Upgrade complete....!"), std::string::npos);
    EXPECT_EQ(run("/silent"), 1) << "a second run finds it up to date";
}

// The image goes to the device as it is: whatever the file holds arrives
// whole, and the device programs only a sound image. Each unattended mode
// reads the version back and succeeds only with the described one; the
// programs it stopped are started again either way.
TEST_F(Unattended, TheImageGoesToTheDeviceAsItIsAndOnlyTheDescribedVersionIsAnUpgrade) {
    Bytes damaged = image;
    damaged[5000] ^= 0x01;
    Bytes wrongLength = image;
    wrongLength[9] ^= 0x10;  // the payload length field
    Bytes foreign(5000);
    for (size_t i = 0; i < foreign.size(); ++i) foreign[i] = uint8_t(i * 13 + 1);
    struct Row {
        const char* what;
        Bytes bytes;
        int versionAfter;
        int exitCode;
    } rows[] = {
        {"the described version", image, 110, 0},
        {"damaged", damaged, 105, 3},
        {"truncated", Bytes(image.begin(), image.begin() + 9000), 105, 3},
        {"a wrong length field", wrongLength, 105, 3},
        {"no header of ours", foreign, 105, 3},
    };
    for (const char* mode : {"/silent", "/silentretry", "/silentforce"}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(mode) + " " + r.what);
            device.setFirmwareVersion(105);
            rftest::writeHostFile(rftest::kImagePath, r.bytes);
            device.clearLog();
            ipc::clearProgramStarts();
            const size_t logBefore = debugText().size();
            EXPECT_EQ(run(mode), r.exitCode);
            bool started = false;
            Bytes sent;
            for (const Bytes& w : imageWrites(&started)) sent.insert(sent.end(), w.begin(), w.end());
            EXPECT_TRUE(started);
            EXPECT_EQ(sent, r.bytes);
            EXPECT_EQ(device.firmwareVersion(), r.versionAfter);
            const std::string log = debugText().substr(logBefore);
            EXPECT_EQ(log.find("omplete....!") != std::string::npos, r.exitCode == 0) << log;
            EXPECT_EQ(log.find("Upgrade Failed....!") != std::string::npos, r.exitCode != 0) << log;
            EXPECT_EQ(starts(),
                      (std::vector<std::string>{kStopCentre, "Portshare.exe -u", "Portshare.exe", kStartCentre}));
            EXPECT_TRUE(hostRunning);
        }
    }
}

// A "File_Ver" that is no version, an image whose own header names
// another version than it, or an image larger than the tool takes (never
// read into memory) refuses the upgrade in every mode before the device is
// asked anything or a program is stopped, with a message that names what
// was found.
TEST_F(Unattended, AVersionOrImageThatCannotBeAnUpgradeIsRefusedBeforeAnythingIsSent) {
    struct Row {
        const char* fileVer;
        int imageVersion;
        const char* message;
        uint64_t size = 10000;  // beyond the image: a hole up to the size
    } rows[] = {
        {"abc", 110, "File version error...(File_Ver=abc)"},
        {"1.10", 110, "File version error...(File_Ver=1.10)"},
        {"110abc", 110, "File version error...(File_Ver=110abc)"},
        {"", 110, "File version error...(File_Ver=)"},
        {"-110", 110, "File version error...(File_Ver=-110)"},
        {"0", 110, "File version error...(File_Ver=0)"},
        {"1100", 110, "File version error...(File_Ver=1100)"},
        {"110", 111, "Image version error...(image 1.11, File_Ver 1.10)"},
        {"110", 0xFFFF, "Image version error...(image 655.35, File_Ver 1.10)"},
        {"110", 110, "File too large...(c:\\fw\\k3820.bin, 16777217 bytes; at most 16777216)",
         uint64_t(romflash::kMaxImageSize) + 1},
        {"110", 110, "File too large...(c:\\fw\\k3820.bin, 4294967296 bytes; at most 16777216)", uint64_t(1) << 32},
    };
    for (const char* mode : {"/silent", "/silentretry", "/silentforce"}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(mode) + " File_Ver=" + r.fileVer + " image " + std::to_string(r.imageVersion));
            describe("Torvane K3820", rftest::kImagePath, r.fileVer);
            rftest::writeHostFile(rftest::kImagePath, rftest::makeImage(r.imageVersion, 10000));
            std::filesystem::resize_file(*machine::hostPath(rftest::kImagePath), r.size);
            device.setFirmwareVersion(105);
            device.clearLog();
            ipc::clearProgramStarts();
            const size_t logBefore = debugText().size();
            EXPECT_EQ(run(mode), 2);
            EXPECT_TRUE(device.writes().empty()) << "the device is not even asked";
            EXPECT_TRUE(starts().empty()) << "nothing stopped";
            EXPECT_EQ(device.firmwareVersion(), 105);
            EXPECT_TRUE(portFree());
            const std::string log = debugText().substr(logBefore);
            const std::string told = std::string("Romflash : ") + r.message + "\n";
            EXPECT_NE(log.find(told), std::string::npos) << log;
            EXPECT_EQ(log.find(told), log.rfind(told)) << "told once";
            EXPECT_NE(log.find("Romflash : Upgrade Failed....!"), std::string::npos) << log;
        }
    }
}

// Only a file that cannot be opened or is empty is refused, and every path
// that is no plain file on the machine; nothing is stopped, nothing sent.
TEST_F(Unattended, ImagePathsThatAreNoFileOnTheMachineAreRefused) {
    rftest::writeHostFile("c:\\fw\\empty.bin", Bytes{});
    rftest::writeHostFile("c:\\fw\\LPT1", image);  // a file of that name is still the port's name
    const std::string longPath = "c:\\fw\\" + std::string(60, 'a') + ".bin";
    rftest::writeHostFile(longPath, image);
    const std::vector<std::string> paths = {"c:\\fw\\missing.bin", "c:\\fw\\empty.bin", "c:\\fw", "c:\\fw\\LPT1",
                                            "LPT1:", "\\\\.\\USB001", "c:\\..\\..\\..\\etc\\hostname",
                                            "c:\\fw\\nul.bin", longPath};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        describe("Torvane K3820", path, 110);
        device.clearLog();
        ipc::clearProgramStarts();
        EXPECT_EQ(run("/silentretry"), 2);
        EXPECT_TRUE(device.writes().empty()) << "not even the download command";
        EXPECT_TRUE(starts().empty()) << "nothing stopped";
        EXPECT_NE(debugText().find("Romflash : File open error...(" + path + ")"), std::string::npos);
    }
    EXPECT_EQ(device.firmwareVersion(), 105);
}

// The image is read once: the bytes checked are the bytes sent. The file
// rewritten, emptied or removed once the device has taken the download
// start, before the first image byte, changes nothing the device receives:
// it gets the checked image whole, runs its version, and the run succeeds.
TEST_F(Unattended, TheImageCheckedIsTheImageSentWhateverTheFileBecomes) {
    // Of the same size: a tool that read the file again would send it whole.
    const Bytes newer = rftest::makeImage(111, 10000);
    struct Row {
        const char* what;
        std::function<void()> change;
    } rows[] = {
        {"rewritten with another version", [&] { rftest::writeHostFile(rftest::kImagePath, newer); }},
        {"emptied", [&] { rftest::writeHostFile(rftest::kImagePath, Bytes{}); }},
        {"removed", [&] { std::filesystem::remove(*machine::hostPath(rftest::kImagePath)); }},
    };
    for (const char* mode : {"/silent", "/silentretry", "/silentforce"}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(mode) + ", the file " + r.what);
            rftest::writeHostFile(rftest::kImagePath, image);
            device.setFirmwareVersion(105);
            device.clearLog();
            int changed = 0;
            device.setDownloadListener([&] {
                r.change();
                ++changed;
            });
            const size_t logBefore = debugText().size();
            EXPECT_EQ(run(mode), 0);
            device.setDownloadListener(nullptr);
            EXPECT_EQ(changed, 1);
            Bytes sent;
            for (const Bytes& w : imageWrites()) sent.insert(sent.end(), w.begin(), w.end());
            EXPECT_EQ(sent, image);
            EXPECT_EQ(device.firmwareVersion(), 110);
            EXPECT_NE(debugText().find("Romflash : Upgrade complete....!", logBefore), std::string::npos);
        }
    }
}

// A version answer whose version bytes are not digits is no version.
TEST_F(Unattended, AVersionAnswerWithoutDigitsEndsWithTheReadError) {
    device.setFaults({.shortBy = 1, .extraBytes = 1});  // the last digit becomes a zero byte
    EXPECT_EQ(run("/silent"), 2);
    EXPECT_EQ(device.writes(), std::vector<Bytes>{kVersionQuery});
    EXPECT_NE(debugText().find("Romflash : Reading version data error...!"), std::string::npos);
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(portFree());
}

TEST_F(Unattended, DeviceVanishingMidDownloadIsReportedAsAFailure) {
    device.setFaults({.vanishAfterImageBytes = 5000});
    EXPECT_EQ(run("/silent"), 3);
    EXPECT_EQ(device.firmwareVersion(), 105);
    std::string log = debugText();
    EXPECT_NE(log.find("Romflash : Writing data error...!"), std::string::npos);
    EXPECT_NE(log.find("Romflash : Upgrade Failed....!"), std::string::npos);
    EXPECT_EQ(log.find("omplete....!"), std::string::npos);
    // Nobody is there to start the stopped programs: the run does.
    EXPECT_EQ(starts(), (std::vector<std::string>{kStopCentre, "Portshare.exe -u", "Portshare.exe", kStartCentre}));
}

TEST_F(Unattended, DeviceThatNeverComesBackFailsAfterTheProgramsAreRestarted) {
    device.setFaults({.neverReturns = true});
    DWORD begun = GetTickCount();
    EXPECT_EQ(run("/silent"), 3);
    // 1 s timer, 0.5 s, 3 + 4 + 1 + 3 s before the image, 20 s, five 2 s waits, 5 + 5 s.
    EXPECT_EQ(GetTickCount() - begun, 1000u + 500 + 3000 + 4000 + 1000 + 3000 + 20000 + 10000 + 10000);
    EXPECT_EQ(starts(), (std::vector<std::string>{kStopCentre, "Portshare.exe -u", "Portshare.exe", kStartCentre}));
    EXPECT_TRUE(device.clearSelectors().empty());
    EXPECT_NE(debugText().find("Romflash : Upgrade Failed....!"), std::string::npos);
}

TEST_F(Unattended, FailedModelReadEndsWithTheErrorAndThePortReleased) {
    ASSERT_TRUE(portFree());  // Portshare has found the device's port
    device.setFaults({.idFailures = 1});
    EXPECT_EQ(run("/silent"), 2);
    EXPECT_EQ(debugText().find("Port is busy"), std::string::npos);
    EXPECT_EQ(device.faults().idFailures, 0) << "the tool asked for the ID";
    EXPECT_TRUE(device.writes().empty());
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(portFree());
    // A device whose ID lacks the model is refused too.
    device.setDeviceId("MFG:Other;MDL:X1;CLS:PRINTER;DES:Other X1;");
    EXPECT_EQ(run("/silent"), 2);
    EXPECT_NE(debugText().find("Romflash : Model not matched...!"), std::string::npos);
    EXPECT_TRUE(portFree());
}

TEST_F(Unattended, ForceAndRetrySkipTheVersionQuery) {
    EXPECT_EQ(run("/SILENTFORCE"), 0);
    ASSERT_FALSE(device.writes().empty());
    EXPECT_EQ(device.writes()[0], kRecoveryStart) << "recovery mode: '@', no answer read";
    EXPECT_EQ(device.firmwareVersion(), 110);

    device.setFirmwareVersion(105);
    device.clearLog();
    EXPECT_EQ(run("/silentretry"), 0);
    EXPECT_EQ(device.writes()[0], kNormalStart);
    EXPECT_EQ(device.firmwareVersion(), 110);
}

TEST_F(Unattended, ClosedBeforeItsTimerRanIsNoSuccess) {
    // No second passes: the dialog is closed before the one-shot timer fires.
    EXPECT_EQ(romflash::runRomflash("/silent"), 2);
    EXPECT_TRUE(device.writes().empty());
    EXPECT_TRUE(starts().empty());
}

TEST_F(Unattended, BusyDeviceRefusesTheDownloadAndTheProgramsAreStartedAgain) {
    device.setBusy(true);
    EXPECT_EQ(run("/silentretry"), 2);
    EXPECT_TRUE(imageWrites().empty());
    EXPECT_NE(debugText().find("Romflash : Printer is busy...!"), std::string::npos);
    EXPECT_EQ(starts(), (std::vector<std::string>{kStopCentre, "Portshare.exe -u", "Portshare.exe", kStartCentre}));
    EXPECT_TRUE(hostRunning);
}

// A library that cannot be loaded: its error box is open while the
// unattended timer would fall due, and still no run starts.
TEST_F(Unattended, AMissingLibraryEndsTheToolBeforeAnyRun) {
    struct Row {
        const char* library;
        const char* tail;
    } rows[] = {{"qvusbopn.dll", "/silent"},
                {"qvusbopn.dll", "/silentforce"},
                {"Portshare.dll", "/silentforce"},
                {"Portshare.dll", "/silent"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.library) + " " + r.tail);
        auto system = machine::hostPath(machine::systemDirectory());
        ASSERT_TRUE(system);
        std::filesystem::create_directories(*system);
        std::filesystem::remove(*system / "qvusbopn.dll");
        std::filesystem::remove(*system / "Portshare.dll");
        // Found before the built library, and no library at all.
        std::ofstream(*system / r.library, std::ios::binary) << "not a library";
        framework::script().reset();
        framework::script().on(framework::ModalKind::MessageBox, nullptr,
                               [this](framework::Modal&) { clock.clock().advance(5000); });
        device.clearLog();
        ipc::clearProgramStarts();
        EXPECT_EQ(run(r.tail), 2);
        auto boxes = framework::script().messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, std::string("File open error...(") + r.library + ")");
        EXPECT_TRUE(device.writes().empty());
        EXPECT_TRUE(starts().empty()) << "nothing stopped";
        EXPECT_EQ(device.firmwareVersion(), 105);
        EXPECT_EQ(debugText().find("Downloading"), std::string::npos);
    }
}

}  // namespace

namespace {

// Before Windows 2000 the version command goes through the USB library too.
class OlderSystem : public RomflashMachine {
protected:
    OlderSystem() : RomflashMachine("NT4") { port_ = "LPT1:"; }
};

TEST_F(OlderSystem, VersionQueryGoesThroughTheUsbLibrary) {
    EXPECT_EQ(run("/silent"), 0) << debugText();
    auto w = device.writes();
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[0], kVersionQuery);
    EXPECT_EQ(w[1], kNormalStart);
    EXPECT_EQ(device.firmwareVersion(), 110);
    // A short version answer in an unattended run switches to recovery mode;
    // a device that still cannot tell its version after the download has
    // not shown an upgrade.
    device.setFirmwareVersion(105);
    device.clearLog();
    device.setFaults({.shortBy = 1});
    EXPECT_EQ(run("/silent"), 3);
    EXPECT_EQ(device.firmwareVersion(), 110);
    w = device.writes();
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[1], kRecoveryStart);
    EXPECT_NE(debugText().find("Romflash : Reading version data error...!"), std::string::npos);
}

}  // namespace
