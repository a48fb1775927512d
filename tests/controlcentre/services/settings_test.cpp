// Device settings and their synchronisation on the real road: defaults of
// the first run written to the registry and pushed through Portshare to the
// simulated device (settings block, fax forwarding, clock, Scan To menu,
// Speed Send list); the device as master; a device that is off; the
// two-digit years and the cut texts of the device's formats.
#include "platform/base/machine.h"
#include <filesystem>
#include <cstring>

#include "controlcentre/services/localtime.h"
#include "controlcentre/services/registrykey.h"
#include "tests/controlcentre/services/servicesmachine.h"

using namespace tvn;

namespace {

// Registry path under HKEY_LOCAL_MACHINE that both readers below open; a sub-key name is appended
// after a backslash.
const std::string kBase = "Software\\Torvane\\K3820 All-In-One";

// Reads one DWORD from kBase or, when sub is non-empty, from kBase\sub. v starts as `missing`, so
// a key that does not open returns that default, which no expected value in these tests equals.
DWORD regDword(const std::string& sub, const char* name, DWORD missing = 0xDEAD) {
    CRegistryKey k;
    DWORD v = missing;
    if (k.Open(HKEY_LOCAL_MACHINE, sub.empty() ? kBase : kBase + "\\" + sub)) k.GetDWord(name, v);
    return v;
}
// String counterpart of regDword, starting from "<missing>". It always appends a backslash and
// sub, so it is called only with a non-empty sub-key here.
std::string regString(const std::string& sub, const char* name) {
    CRegistryKey k;
    std::string v = "<missing>";
    if (k.Open(HKEY_LOCAL_MACHINE, kBase + "\\" + sub)) k.GetString(name, v);
    return v;
}
// Opens a settings sub-key through CSettingsKey and passes it to fn. ASSERT_TRUE in a helper
// returns only from setKey: a failed open records a fatal failure and skips fn, but the calling
// test carries on.
template <typename Fn>
void setKey(const char* sub, Fn fn) {
    CSettingsKey k;
    ASSERT_TRUE(k.Open(sub));
    fn(k);
}
// Reads a fixed-width device text field and stops at the first zero byte. A field filled to its
// full width has no terminator and comes back whole, e.g. 46 nines from the 46-byte phone field.
std::string text(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n && p[i]) ++i;
    return std::string(reinterpret_cast<const char*>(p), i);
}

// Pins the local clock to 15 December 2026, 21:05:30. The first-run fax-forward defaults
// (StartYear 2026, EndMonth 12, StartHour 21, StartDay 15) and the clock pushed to the device can
// then be checked exactly.
class Settings : public ServicesMachine {
protected:
    void SetUp() override {
        ServicesMachine::SetUp();
        setLocalTimeSource([] { return ClockRecord{15, 12, 2026, 21, 5, 30}; });
    }
    // The time source is reset before the base teardown, so later tests read the real clock again.
    void TearDown() override {
        setLocalTimeSource(nullptr);
        ServicesMachine::TearDown();
    }
    // Installs a fresh Faults with only `silent` set, which replaces any earlier faults such as
    // silentCommands.
    void silence(bool on) {
        sim::Faults f;
        f.silent = on;
        device.setFaults(f);
    }
    // Commands (byte 6) and sub-commands (byte 7) the device received.
    std::vector<std::pair<int, int>> commands() {
        // Each entry of writes() is one packet sent to the device. Packets shorter than 7 bytes
        // are skipped, and a 7-byte packet yields {w[6], -1}.
        std::vector<std::pair<int, int>> out;
        for (const auto& w : writes())
            if (w.size() >= 7) out.push_back({w[6], w.size() > 7 ? w[7] : -1});
        return out;
    }
};

// Checks GetUserFolder in order of preference: the shell's picture folder first, then the
// documents folder, then the fixed fallback.
TEST_F(Settings, UserFolderIsTheShellsPictureFolderOrMyPicturesInTheDocuments) {
    // Maps a drive path of the simulated machine to its host folder and dereferences the result,
    // so each path checked must be mappable.
    auto exists = [](const std::string& folder) {
        return std::filesystem::is_directory(*machine::hostPath(std::string_view(folder)));
    };
    // No special folders from the shell: the fixed documents folder, made.
    EXPECT_EQ(services.GetUserFolder(), "c:\\My Documents\\My Pictures");
    EXPECT_TRUE(exists("c:\\My Documents\\My Pictures"));
    // Only the documents folder: "My Pictures" in it, made.
    machine::setSetting("PersonalFolder", "c:\\Documents and Settings\\Ann\\My Documents\\");
    // The documents folder has to exist on the host before the services will use it.
    std::filesystem::create_directories(*machine::hostPath(std::string_view("c:\\Documents and Settings\\Ann\\My Documents")));
    EXPECT_EQ(services.GetUserFolder(), "c:\\Documents and Settings\\Ann\\My Documents\\My Pictures");
    EXPECT_TRUE(exists("c:\\Documents and Settings\\Ann\\My Documents\\My Pictures"));
    // The shell's picture folder as it is, neither changed nor made.
    machine::setSetting("MyPicturesFolder", "d:\\Pictures of Ann");
    EXPECT_EQ(services.GetUserFolder(), "d:\\Pictures of Ann");
    EXPECT_FALSE(exists("d:\\Pictures of Ann"));
    // The first-run Scan To record 0 takes the user folder current at initialisation, here the
    // unmade shell folder.
    services.InitializeServices();
    EXPECT_EQ(regString("ScanToEntries\\Record0", "Application"), "d:\\Pictures of Ann");
}

TEST_F(Settings, FirstRunWritesTheDefaultsAndTheFirstSyncPushesThem) {
    services.InitializeServices();
    EXPECT_EQ(regDword("", "ServicesInitialized"), 1u);
    EXPECT_EQ(regDword("", "RefreshPending"), 1u);
    // Expected first-run fax defaults. Each one is checked by name, so a failure prints the value
    // that differs.
    const std::pair<const char*, DWORD> fax[] = {
        {"Type", 0},         {"RingerVolume", 2},   {"SpeakerVolume", 1}, {"Resolution", 0},   {"Contrast", 2},
        {"PaperSize", 0},    {"MessageConfirm", 2}, {"TXRXJournal", 0},   {"RemoteReceive", 9}, {"DialMode", 0},
        {"UseECM", 1},       {"AutoReduction", 2},  {"DiscardSize", 11},  {"RetryInterval", 3}, {"RetryCount", 2},
        {"AnswerRings", 1},  {"ForcedMemory", 1},   {"PrintID", 1},       {"ReceiveMode", 2},  {"PrintQuality", 0},
        {"SyncTime", 1}};
    for (auto [name, v] : fax) EXPECT_EQ(regDword("Fax", name), v) << name;
    EXPECT_EQ(regString("Fax", "SystemID"), "");
    const std::pair<const char*, DWORD> copy[] = {{"Mode", 4}, {"Contrast", 2}, {"Scale", 0},
                                                  {"Collate", 0}, {"PaperType", 0}, {"Order", 0}};
    for (auto [name, v] : copy) EXPECT_EQ(regDword("Copy", name), v) << name;
    EXPECT_EQ(regDword("Scan", "Mode"), 4u);
    EXPECT_EQ(regDword("Scan", "Contrast"), 2u);
    // These three dates come from the pinned clock set in SetUp.
    EXPECT_EQ(regDword("FaxForward", "StartYear"), 2026u);
    EXPECT_EQ(regDword("FaxForward", "EndMonth"), 12u);
    EXPECT_EQ(regDword("FaxForward", "StartHour"), 21u);
    EXPECT_EQ(regString("FaxForward", "PhoneNumber"), "");
    // Record 0 is the user folder with ScanToIndex 1; record 1 is the e-mail entry with FileType
    // 3.
    EXPECT_EQ(regDword("ScanToEntries\\Record0", "ScanToIndex"), 1u);
    EXPECT_EQ(regString("ScanToEntries\\Record0", "DisplayName"), "User Folder");
    EXPECT_EQ(regString("ScanToEntries\\Record0", "Application"), "c:\\My Documents\\My Pictures");
    EXPECT_EQ(regDword("ScanToEntries\\Record1", "FileType"), 3u);
    EXPECT_EQ(regString("ScanToEntries\\Record1", "DisplayName"), "Email");

    // The next settings read synchronises first: the registry is the master.
    FaxSettings got;
    // RefreshPending is 1 after the first run, so this read pushes the registry to the device
    // before reading back, and then clears the flag.
    EXPECT_EQ(services.GetFaxSettings(got), TX_OK);
    EXPECT_EQ(regDword("", "RefreshPending"), 0u);
    auto block = device.settingsBlock();
    EXPECT_EQ(block[60], 2);   // RingerVolume
    EXPECT_EQ(block[75], 9);   // RemoteReceive
    EXPECT_EQ(block[79], 11);  // DiscardSize
    // On a push from the registry, offsets 65 to 71 all go out as 0xFF. The page later reads these
    // back as Reserved1 0xFF and Reserved3 0xFFFF.
    for (int i = 65; i <= 71; ++i) EXPECT_EQ(block[size_t(i)], 0xFF) << i;
    EXPECT_EQ(block[87], 4);  // copy Mode
    EXPECT_EQ(block[93], 4);  // scan Mode
    EXPECT_EQ(block[95], 0);
    auto forward = device.faxForwardBlock();
    EXPECT_EQ(forward[48], 15);  // StartDay (packet offset 56)
    // The year is two bytes, 50 and 51, with the year modulo 100 in the second byte: 2026 is
    // stored as 0x00, 26.
    EXPECT_EQ(forward[50], 0);
    EXPECT_EQ(forward[51], 26);  // 2026 modulo 100
    // The pushed clock carries the pinned time, with the year as 26.
    EXPECT_EQ(device.deviceClock(), (sim::DeviceClock{15, 12, 0, 26, 21, 5, 30}));
    // The menu is looked up by keys 1 and 2. Each name gets ":" plus its index appended, e.g.
    // "User Folder" becomes "User Folder:1".
    auto menu = device.scanToMenu();
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(text(menu[1].name.data(), 16), "User Folder:1");
    EXPECT_EQ(menu[1].fileType, 0);
    EXPECT_EQ(text(menu[2].name.data(), 16), "Email:2");
    EXPECT_EQ(menu[2].fileType, 3);
    // A single Speed Send entry: byte 0, a 20-byte name at bytes 1 to 20, then byte 21.
    auto list = device.speedSendList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0][0], 70);
    EXPECT_EQ(text(list[0].data() + 1, 20), "SEND ALL ENTRIES");
    EXPECT_EQ(list[0][21], 1);
    // What the page sees: the device's values, SyncTime from the registry.
    EXPECT_EQ(got.RingerVolume, 2);
    // The reserved fields are taken from the device's block, so they show the 0xFF bytes pushed
    // above.
    EXPECT_EQ(got.Reserved1, 0xFF);
    EXPECT_EQ(got.Reserved3, 0xFFFF);
    EXPECT_TRUE(got.SyncTime);
    // A second start finds the services initialised and changes nothing.
    setKey("", [](CSettingsKey& k) { k.SetBool("RefreshPending", false); });
    services.InitializeServices();
    EXPECT_EQ(regDword("", "RefreshPending"), 0u);
}

TEST_F(Settings, DeviceOffAtTheFirstRunIsPushedAtTheNextStart) {
    silence(true);
    services.InitializeServices();
    // With the device silent, the sync fails and RefreshPending stays 1, so the push is retried
    // later.
    services.SyncSettings();
    EXPECT_EQ(regDword("", "RefreshPending"), 1u);
    FaxSettings got;
    // The read fails, yet `got` is still filled from the registry's copy.
    EXPECT_EQ(services.GetFaxSettings(got), TX_BAD_REPLY);
    EXPECT_EQ(got.RemoteReceive, 9);  // the registry's copy
    EXPECT_EQ(regDword("", "RefreshPending"), 1u);
    EXPECT_TRUE(device.scanToMenu().empty());

    silence(false);
    // A new services object stands for a restart. It needs its own alert window before any
    // command, and it is unregistered at the end because the fixture's TearDown only unregisters
    // `services`.
    CMFPServices next;  // the next start of the program
    next.RegisterAlertWindow(client);
    next.InitializeServices();
    next.SyncSettings();
    EXPECT_EQ(regDword("", "RefreshPending"), 0u);
    EXPECT_EQ(device.settingsBlock()[75], 9);
    EXPECT_EQ(device.scanToMenu().size(), 2u);
    next.UnregisterAlertWindow();
}

TEST_F(Settings, DeviceIsTheMasterWhileNothingIsPending) {
    // Bytes 0 to 9 hold the system ID and bytes 20 onwards the system name; the test reads both
    // back as registry strings.
    sim::SettingsBlock b{};
    std::memcpy(b.data(), "0123456789", 10);
    std::memcpy(b.data() + 20, "Office", 6);
    b[60] = 3;     // RingerVolume
    b[67] = 0x12;  // reserved 16-bit value, big-endian
    b[68] = 0x34;
    b[86] = 1;  // PrintQuality
    b[89] = 7;  // copy Scale
    b[94] = 3;  // scan Contrast
    device.setSettingsBlock(b);
    sim::FaxForwardBlock f{};
    f[0] = 1;
    std::memcpy(f.data() + 2, "5551234", 7);
    f[50] = 0x00;
    f[51] = 0x07;  // start year 2007
    f[57] = 0x09;  // end year 2009
    device.setFaxForwardBlock(f);
    // SyncTime is kept only in the registry, so its false value must survive the pull from the
    // device.
    setKey("Fax", [](CSettingsKey& k) { k.SetBool("SyncTime", false); });

    CopySettings copy;
    // Nothing is pending, so this read makes the device the master: its blocks are copied into the
    // registry before the values are returned.
    EXPECT_EQ(services.GetCopySettings(copy), TX_OK);
    EXPECT_EQ(copy.Scale, 7);
    // The settings read inside the synchronisation did not start another.
    EXPECT_EQ(commands(), (std::vector<std::pair<int, int>>{{0xC1, -1}, {0xC1, 'S'}, {0xC1, -1}}));
    EXPECT_EQ(regString("Fax", "SystemID"), "0123456789");
    EXPECT_EQ(regString("Fax", "SystemName"), "Office");
    EXPECT_EQ(regDword("Fax", "RingerVolume"), 3u);
    EXPECT_EQ(regDword("Fax", "SyncTime"), 0u);  // kept in the registry only
    EXPECT_EQ(regDword("Copy", "Scale"), 7u);
    EXPECT_EQ(regDword("Scan", "Contrast"), 3u);
    EXPECT_EQ(regDword("FaxForward", "Status"), 1u);
    EXPECT_EQ(regString("FaxForward", "PhoneNumber"), "5551234");
    // The start year comes from bytes 0x00, 0x07, so 7 reads back as 2007; the end year 9 reads
    // back as 2009.
    EXPECT_EQ(regDword("FaxForward", "StartYear"), 2007u);
    EXPECT_EQ(regDword("FaxForward", "EndYear"), 2009u);
    FaxSettings fax;
    device.clearLog();
    EXPECT_EQ(services.GetFaxSettings(fax), TX_OK);
    // Bytes 67 and 68 are read big-endian: 0x12 and 0x34 give 0x1234.
    EXPECT_EQ(fax.Reserved3, 0x1234);
    EXPECT_EQ(fax.PrintQuality, 1);
    EXPECT_FALSE(fax.SyncTime);
}

TEST_F(Settings, WritesCutTextsAndConvertYears) {
    // Clearing the flag makes the write go straight to the device, with no synchronisation first.
    setKey("", [](CSettingsKey& k) { k.SetBool("RefreshPending", false); });
    setKey("Fax", [](CSettingsKey& k) { k.SetBool("SyncTime", false); });
    FaxSettings fax;
    CMFPServices::GetDefaultFaxSettings(fax);
    fax.SyncTime = false;
    // The 25-character ID goes into a 20-byte field as 19 characters plus a zero byte. The
    // 50-character name goes into 40 bytes at offset 20 as 39 characters plus a zero byte.
    fax.SystemID = std::string(25, '7');
    fax.SystemName = std::string(50, 'N');
    fax.Reserved1 = 5;  // the device's own byte: never sent back
    device.clearLog();
    EXPECT_EQ(services.SetFaxSettings(fax), TX_OK);
    auto block = device.settingsBlock();
    EXPECT_EQ(text(block.data(), 20), std::string(19, '7'));
    EXPECT_EQ(block[19], 0);
    EXPECT_EQ(text(block.data() + 20, 40), std::string(39, 'N'));
    // Byte 65 keeps 0xFF even though Reserved1 was set to 5.
    EXPECT_EQ(block[65], 0xFF);
    EXPECT_EQ(regString("Fax", "SystemID"), std::string(25, '7'));  // the registry keeps it whole
    // No clock packet with SyncTime off.
    for (const auto& c : commands()) EXPECT_NE(c, (std::pair<int, int>{0xC2, 'P'}));
    EXPECT_EQ(services.SetPrinterClock(nullptr), TX_OK);

    FaxForwardSettings f;
    CMFPServices::GetDefaultFaxForward(f);
    // 2001 becomes 0x00, 0x01 in bytes 50 and 51. 2099 becomes 99 in byte 57.
    f.StartYear = 2001;
    f.EndYear = 2099;
    // Fifty digits are cut to the 46 bytes at offsets 2 to 47, with no zero byte left.
    f.PhoneNumber = std::string(50, '9');
    EXPECT_EQ(services.SendFaxForward(&f), TX_OK);
    auto forward = device.faxForwardBlock();
    EXPECT_EQ(forward[50], 0x00);
    EXPECT_EQ(forward[51], 0x01);
    EXPECT_EQ(forward[57], 99);
    EXPECT_EQ(text(forward.data() + 2, 46), std::string(46, '9'));  // full: no terminator
    // Byte 48 still holds StartDay 15, so the full-length number did not run past its field.
    EXPECT_EQ(forward[48], 15);
    FaxForwardSettings back;
    // Reading back turns the stored year into 2001 again and returns the number as cut, 46
    // characters.
    EXPECT_EQ(services.ReadFaxForward(back), TX_OK);
    EXPECT_EQ(back.StartYear, 2001);
    EXPECT_EQ(back.PhoneNumber, std::string(46, '9'));
    EXPECT_EQ(services.SendFaxForward(nullptr), TX_NO_PRIORITY);
}

TEST_F(Settings, FailedWriteKeepsTheRegistryAndSetsRefreshPending) {
    setKey("", [](CSettingsKey& k) { k.SetBool("RefreshPending", false); });
    // Mode 1 and Contrast 3 land at block bytes 93 and 94.
    ScanSettings scan{1, 3};
    silence(true);
    EXPECT_EQ(services.SetScanSettings(scan), TX_BAD_REPLY);
    // The registry already holds the new Mode although the device did not answer. RefreshPending
    // is set so that the next sync pushes it.
    EXPECT_EQ(regDword("Scan", "Mode"), 1u);
    EXPECT_EQ(regDword("", "RefreshPending"), 1u);
    silence(false);
    services.SyncSettings();
    EXPECT_EQ(regDword("", "RefreshPending"), 0u);
    EXPECT_EQ(device.settingsBlock()[93], 1);
    EXPECT_EQ(device.settingsBlock()[94], 3);
}

TEST_F(Settings, WriteWithoutTheDevicesBlockTakesTheRegistrysCopies) {
    services.InitializeServices();
    services.SyncSettings();  // the defaults are on the device now
    // Registry-only changes, made after the defaults reached the device.
    setKey("Copy", [](CSettingsKey& k) { k.SetByte("Mode", 6); });
    setKey("Fax", [](CSettingsKey& k) { k.SetByte("RingerVolume", 0); });
    sim::Faults f;
    f.silentCommands = {0xC1};  // the device does not answer reads
    device.setFaults(f);
    ScanSettings scan{1, 3};
    // The device's own block cannot be read, so the write builds the whole block from the
    // registry's copy of every section; that is why the changes to Copy and Fax are sent too.
    EXPECT_EQ(services.SetScanSettings(scan), TX_OK);
    auto block = device.settingsBlock();
    EXPECT_EQ(block[93], 1);
    EXPECT_EQ(block[87], 6);  // copy Mode: the registry's
    EXPECT_EQ(block[60], 0);  // RingerVolume: the registry's
    EXPECT_EQ(block[75], 9);
    EXPECT_EQ(block[65], 0xFF);
    // The write went through, so nothing is left pending.
    EXPECT_EQ(regDword("", "RefreshPending"), 0u);
}

}  // namespace
