// The simulated K3820: a state machine for the device's link (ports,
// plug, unplug, hub port), its identity, and its packet traffic (command
// replies, multi-part replies, unsolicited alerts), with fault switches.
// It answers synchronously: a command written is answered by a transfer
// queued at once (or, when slow, readable after a delay on the machine
// clock). Every write received and every answer given is logged with
// machine-clock time so tests can assert the exact byte sequences.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/devices/backend.h"
#include "sim/cartridges.h"
#include "sim/records.h"
#include "sim/scanner.h"

namespace sim {

using Bytes = std::vector<uint8_t>;
using Link = devices::PortKind;

struct LogEntry {
    DWORD time = 0;
    char what = 'W';  // 'W' a write received, 'A' an answer queued, 'U' unsolicited data queued
    Link link = Link::Usb;
    Bytes bytes;
};

// Fault switches; all off by default.
struct Faults {
    bool silent = false;    // no answers at all (writes are taken and logged)
    DWORD slowMs = 0;       // answers become readable only this long after the command
    bool held = false;      // answers stay unreadable until this is switched off again
    // The answers to the next command stay unreadable until another command
    // is written (its asker is gone by then); they come first, before that
    // command's own. The switch turns itself off after that one command.
    bool late = false;
    size_t shortBy = 0;     // answers lose this many bytes at the end
    size_t extraBytes = 0;  // answers gain this many zero bytes at the end
    size_t padBody = 0;     // packet answers gain this many zero body bytes, their count kept right
    int countDelta = 0;     // the count field of answers is off by this much
    Bytes junk{};           // bytes sent before every answer, as their own transfer
    int idFailures = 0;     // the next device ID requests fail this many times
    int idPassesFirst = 0;  // ...after this many requests have been answered
    bool neverReturns = false;  // a downloaded image is programmed for ever
    std::vector<uint8_t> silentCommands{};  // commands (byte 6 of the frame) left unanswered
    // The device is unplugged once this many image bytes have come (0: never).
    size_t vanishAfterImageBytes = 0;
    // Three bytes sent in place of the firmware version's digits (empty: the digits).
    Bytes versionBytes{};
};

// Delivery options.
struct Options {
    // Body bytes per part when packet replies (all but firmware version,
    // panel event and settings reads, which are read raw) are split into
    // "q" parts and a final packet; 0 sends plain replies.
    size_t partBody = 0;
    // One read takes several queued transfers (up to the asked size).
    bool coalesce = false;
    // A zero-length transfer follows every transfer whose length is a
    // multiple of 64 on the USB printer class link.
    bool zeroLengthAfter64 = true;
    // How long the device programs a downloaded image (device ID fails meanwhile).
    DWORD programmingMs = 15000;
};

// What link changes the machine must hear about (registry, device
// broadcasts); see linkState().
enum class LinkEvent { Arrival, Removal, Moved };

struct LinkState {
    bool plugged = true;
    std::array<bool, 4> attached{};  // indexed by Link
    int lpt = 1;
    int hubPort = 1;
    std::vector<int> hubHistory;     // every hub port used, in order of first use
};

class K3820Sim {
public:
    K3820Sim();

    // --- link and identity -------------------------------------------
    void setAttached(Link link, bool on);
    bool attached(Link link) const;
    void setLpt(int n);
    int lpt() const;
    void plug();
    void unplug();
    bool plugged() const;
    void moveToHubPort(int n);
    int hubPort() const;
    LinkState linkState() const;
    // USB interface path of a USB kind at the current hub port.
    std::string interfacePath(Link link) const;
    static std::string interfacePathAt(Link link, int hubPort);
    // "USB\VID_0F3E&PID_3820\<instance>" of the USB device at a hub port.
    static std::string deviceInstanceAt(int hubPort);
    // The USB printer instance key names under Enum\USBPRINT.
    static std::string usbprintDeviceKey();
    static std::string usbprintInstanceAt(int hubPort);
    // Present interfaces of a USB kind (none while unplugged).
    std::vector<std::string> interfaces(Link link) const;
    // Called (outside the simulator's lock) after plug, unplug and moves.
    void setLinkListener(std::function<void(LinkEvent, const LinkState&)> listener);
    // Called (outside the simulator's lock) once a download start has been
    // taken: the device waits for the image from then on.
    void setDownloadListener(std::function<void()> listener);

    void setDeviceId(const std::string& id);
    // The device ID text, or a platform error code while the device
    // cannot answer (unplugged, programming new firmware).
    DWORD deviceId(std::string* id);
    bool canOpen(const devices::DevicePath& path, DWORD* error) const;

    // --- traffic -------------------------------------------------------
    devices::WriteOutcome onWrite(Link link, const uint8_t* data, size_t size);
    devices::ReadOutcome read(Link link, size_t max);
    size_t pending(Link link) const;  // transfers queued on a link

    // --- device state tests set and read -------------------------------
    void setBusy(bool busy);
    void setFirmwareVersion(int times100);
    int firmwareVersion() const;
    // The last firmware image received, and whether the device is programming it.
    Bytes firmwareImage() const;
    bool programming();
    void pushPanelEvent(const PanelEvent& e);
    size_t panelEventsQueued() const;
    // Queues A5 00 08 42 00 73 FF 08 type d1 d2 on the alert link.
    void pushAlert(uint8_t type, uint8_t d1, uint8_t d2);
    // Queues any bytes as one unsolicited transfer (malformed alerts...).
    void pushUnsolicited(const Bytes& bytes);
    void setAlertLink(Link link);

    SettingsBlock settingsBlock() const;
    void setSettingsBlock(const SettingsBlock& b);
    FaxForwardBlock faxForwardBlock() const;
    void setFaxForwardBlock(const FaxForwardBlock& b);
    DeviceClock deviceClock() const;
    std::vector<SpeedSendRecord> speedSendList() const;
    std::map<int, ScanToEntry> scanToMenu() const;  // by entry number (1..)
    std::vector<Bytes> pcFaxPackets() const;
    std::vector<int> clearSelectors() const;  // CMD_CLEAR selectors received, in order
    Bytes dataReceived() const;  // unframed bytes (print data, scanner commands)
    // The scanner part: its setup, the glass, the windows it took.
    Scanner& scanner() { return scanner_; }

    // The cartridge bay and the printer's current alert (see cartridges.h).
    CartridgeBay cartridgeBay() const;
    void setCartridgeBay(const CartridgeBay& bay);
    void setPrinterAlert(uint8_t alert);

    Faults faults() const;
    void setFaults(const Faults& f);
    Options options() const;
    void setOptions(const Options& o);

    // --- log -------------------------------------------------------------
    // The latest entries only: at most kLogEntries of them holding at most
    // kLogBytes bytes in all; the oldest go first, so a device that runs
    // for days keeps a log of bounded size.
    static constexpr size_t kLogEntries = 65536;
    static constexpr size_t kLogBytes = size_t(64) << 20;
    std::vector<LogEntry> log() const;
    std::vector<Bytes> writes() const;   // the 'W' entries' bytes
    std::vector<Bytes> answers() const;  // the 'A' entries' bytes
    void clearLog();

private:
    struct Transfer {
        Bytes bytes;
        DWORD readyAt = 0;
        bool late = false;  // held back until the next command (Faults::late)
    };
    struct Queue {
        std::deque<Transfer> out;
        Bytes partial;  // an incomplete frame waiting for the rest
    };

    // Links come from outside (the daemon's clients): anything but the three
    // kinds maps to slot 0, which is never attached.
    static size_t index(Link link) {
        size_t i = size_t(link);
        return i >= 1 && i <= 3 ? i : 0;
    }
    bool linkUp(Link link) const { return state_.plugged && index(link) != 0 && state_.attached[index(link)]; }
    Link alertLink() const;
    void handleFrame(Link link, const Bytes& frame);
    void handleCommand(Link link, const Bytes& frame);
    void answer(Link link, const Bytes& reply, bool packetReply);
    void enqueue(Link link, Bytes bytes, DWORD readyAt);
    Bytes reply(uint8_t command, const Bytes& tail) const;
    void notify(LinkEvent e);
    void takeImage(const uint8_t* data, size_t size);
    devices::WriteOutcome takeWrite(Link link, const uint8_t* data, size_t size);
    devices::WriteOutcome takeCommand(Link link, const uint8_t* data, size_t size);
    void dropLink();  // with the lock held
    bool vanished_ = false;  // the link dropped inside a write; heard outside the lock
    bool downloadStarted_ = false;  // a download start taken inside a write; told outside the lock
    std::function<void()> downloadListener_;
    void updateProgramming();

    mutable std::mutex m_;
    LinkState state_;
    std::array<Queue, 4> queues_;
    Link alertLink_ = Link::Usb;
    bool alertLinkSet_ = false;
    std::string deviceId_;
    std::function<void(LinkEvent, const LinkState&)> listener_;

    bool busy_ = false;
    int version_ = 105;
    std::deque<PanelEvent> panel_;
    SettingsBlock settings_{};
    FaxForwardBlock faxForward_{};
    DeviceClock clock_{};
    std::vector<SpeedSendRecord> speedSend_;
    std::map<int, ScanToEntry> scanTo_;
    std::vector<Bytes> pcFax_;
    std::vector<int> clears_;
    Bytes data_;
    Scanner scanner_;
    CartridgeBay bay_;

    // Firmware download: after CMD_DOWNLOAD_START the image comes unframed.
    enum class Download { Idle, Receiving, Programming } download_ = Download::Idle;
    Bytes image_;
    DWORD programmingUntil_ = 0;
    DWORD lastImageWrite_ = 0;
    int newVersion_ = 0;

    Faults faults_;
    Options options_;
    void record(char what, Link link, Bytes bytes);
    std::deque<LogEntry> log_;
    size_t logBytes_ = 0;
};

}  // namespace sim
