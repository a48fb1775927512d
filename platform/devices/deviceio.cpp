/*
 * Opens device paths for the file layer and carries out their reads, writes and control codes.
 * openDevice turns a path either into a PortLockFile, whose lock state lives in the machine
 * settings, or into a DeviceFile wrapping a channel from the current backend. DeviceFile checks
 * access and pipe and applies fault injection, then waits on the channel up to a time-out. That
 * time-out comes from the comm time-outs (parallel), the per-device time-outs (maker USB) or the
 * read limit, and readLimit caps every wait. Installer registers the opener while the library is
 * loaded and removes it on unload.
 */
#include "platform/devices/deviceio.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/byteorder.h"
#include "platform/base/clock.h"
#include "platform/base/faults.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/devices/paths.h"
#include "platform/files/fileapi.h"

namespace devices {

namespace {

DWORD parseReadLimit(const std::string& v) {
    char* end = nullptr;
    unsigned long n = std::strtoul(v.c_str(), &end, 10);
    // A value with no leading digits gives the default 30000; anything else is capped to
    // 0x7FFFFFFF. For example, "250ms" gives 250 and "x" gives 30000.
    return (end == v.c_str()) ? 30000u : DWORD(std::min<unsigned long>(n, 0x7FFFFFFFul));
}

// The machine settings file as last read: a new file (settings are
// rewritten by rename), a new change time or size means read it again.
struct SettingsFile {
    // Device and inode catch a file replaced by rename; the change time and size catch edits in
    // place.
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    // Stays -1, with the other fields zero, when stat fails, so two looks at a missing file
    // compare equal and the file is not read again.
    off_t size = -1;
    bool operator==(const SettingsFile& o) const {
        return path == o.path && device == o.device && inode == o.inode && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec && size == o.size;
    }
};

SettingsFile settingsFile() {
    SettingsFile f;
    f.path = (machine::root() / "machine.ini").string();
    struct stat st {};
    if (::stat(f.path.c_str(), &st) == 0) {
        f.device = st.st_dev;
        f.inode = st.st_ino;
        f.changed = st.st_mtim;
        f.size = st.st_size;
    }
    return f;
}

std::mutex g_limitLock;
SettingsFile g_limitFile;
DWORD g_limit = 0;
bool g_limitKnown = false;

}  // namespace

// Every device read asks for the limit: the settings file is read only when
// it changed since the last look.
DWORD readLimit() {
    // The stat runs outside the lock; only the compare and the reread are serialized.
    SettingsFile now = settingsFile();
    std::lock_guard<std::mutex> hold(g_limitLock);
    // The first call always reads the settings, whatever the file looks like.
    if (!g_limitKnown || !(now == g_limitFile)) {
        g_limit = parseReadLimit(machine::setting("DeviceReadLimit", "30000"));
        g_limitFile = now;
        g_limitKnown = true;
    }
    return g_limit;
}

namespace {

// Time-outs of the maker's USB driver, kept per device as the driver keeps
// them (set through the device path, used by the pipes).
struct MakerTimeouts {
    // Both time-outs default to 5000 ms until a control code sets them.
    DWORD readMs = 5000;
    DWORD writeMs = 5000;
};
std::mutex g_makerLock;
// Keyed by the ASCII-lowercased interface path, so paths that differ only in case share one entry.
std::map<std::string, MakerTimeouts> g_makerTimeouts;

MakerTimeouts makerTimeouts(const std::string& interfacePath) {
    std::lock_guard<std::mutex> hold(g_makerLock);
    // operator[] creates a default entry on first look, so a device that was never set reads 5000
    // ms.
    return g_makerTimeouts[asciiLower(interfacePath)];
}

// Decimal text in a buffer that need not be terminated.
bool parseDecimal(const void* in, DWORD inSize, DWORD* value) {
    // Skips leading spaces, then reads digits up to the first non-digit or the end of the buffer;
    // trailing text is ignored, so "  42x" gives 42. No digits, or a value above 0x7FFFFFFF,
    // fails.
    if (!in || inSize == 0) return false;
    const char* p = static_cast<const char*>(in);
    uint64_t v = 0;
    DWORD i = 0;
    while (i < inSize && p[i] == ' ') ++i;
    DWORD first = i;
    for (; i < inSize && p[i] >= '0' && p[i] <= '9'; ++i) {
        v = v * 10 + DWORD(p[i] - '0');
        // The check after each digit keeps v far inside 64 bits.
        if (v > 0x7FFFFFFF) return false;
    }
    if (i == first) return false;
    *value = DWORD(v);
    return true;
}

// The 1284 ID as the drivers return it: 2-byte big-endian length (the two
// length bytes included), then the text, cut to the caller's buffer.
BOOL answerDeviceId(DeviceChannel& ch, void* out, DWORD outSize, DWORD* returned) {
    std::string id;
    DWORD err = ch.deviceId(&id);
    if (err) {
        SetLastError(err);
        return FALSE;
    }
    // The device is asked first, so a device error is reported ahead of a buffer that is too
    // small.
    if (!out || outSize < 2) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The total counts the two length bytes and is capped so it fits the header; the text is then
    // cut to the buffer. A 10-byte ID into an 8-byte buffer gives the header 0x00 0x0C, 6 text
    // bytes, and 8 returned.
    size_t total = std::min<size_t>(id.size() + 2, 0xFFFF);
    auto* o = static_cast<uint8_t*>(out);
    o[0] = uint8_t(total >> 8);
    o[1] = uint8_t(total);
    size_t n = std::min<size_t>(outSize - 2, total - 2);
    std::memcpy(o + 2, id.data(), n);
    if (returned) *returned = DWORD(n + 2);
    return TRUE;
}

// Retries while the channel reports Stalled, 1 ms apart, until timeoutMs has passed; a zero
// timeout makes one attempt.
WriteOutcome waitWrite(DeviceChannel& ch, const uint8_t* data, size_t size, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        WriteOutcome w = ch.write(data, size);
        if (w.status != WriteOutcome::Stalled) return w;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return w;
        Sleep(std::min<DWORD>(1, timeoutMs - elapsed));
    }
}

class DeviceFile : public IoObject {
public:
    DeviceFile(DevicePath path, DWORD access, std::unique_ptr<DeviceChannel> ch)
        : path_(std::move(path)), access_(access), ch_(std::move(ch)) {}

    BOOL read(void* buffer, DWORD count, DWORD* done) override {
        if (!(access_ & GENERIC_READ)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // On the maker's driver only the read pipe can be read.
        if (path_.kind == PortKind::UsbMaker && path_.pipe != Pipe::Read) {
            SetLastError(ERROR_INVALID_FUNCTION);
            return FALSE;
        }
        // Comes before fault injection, so a zero-byte read never reaches the device and never
        // fails.
        if (count == 0) return TRUE;  // nothing asked, nothing taken from the device
        if (faults::hit(faults::Device, "ReadFile on a device")) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        ReadOutcome r = ch_->waitRead(count, readTimeout(count));
        switch (r.status) {
        case ReadOutcome::Data: {
            size_t n = std::min<size_t>(r.bytes.size(), count);
            if (n) std::memcpy(buffer, r.bytes.data(), n);
            if (done) *done = DWORD(n);
            return TRUE;
        }
        case ReadOutcome::Empty:
            if (path_.kind == PortKind::Parallel) return TRUE;  // serial style: time-out is 0 bytes
            SetLastError(ERROR_SEM_TIMEOUT);
            return FALSE;
        // Failed: the backend's error, or ERROR_GEN_FAILURE when it gave none.
        default: SetLastError(r.error ? r.error : ERROR_GEN_FAILURE); return FALSE;
        }
    }

    BOOL write(const void* buffer, DWORD count, DWORD* done) override {
        if (!(access_ & GENERIC_WRITE)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (path_.kind == PortKind::UsbMaker && path_.pipe != Pipe::Write) {
            SetLastError(ERROR_INVALID_FUNCTION);
            return FALSE;
        }
        if (faults::hit(faults::Device, "WriteFile on a device")) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        // A zero count is not short-circuited here; it goes to the channel like any write.
        WriteOutcome w = waitWrite(*ch_, static_cast<const uint8_t*>(buffer), count, writeTimeout(count));
        switch (w.status) {
        case WriteOutcome::Accepted:
            // Accepted reports the whole count as written.
            if (done) *done = count;
            return TRUE;
        case WriteOutcome::Stalled:
            if (path_.kind == PortKind::Parallel) return TRUE;  // time-out: nothing written
            SetLastError(ERROR_SEM_TIMEOUT);
            return FALSE;
        default: SetLastError(w.error ? w.error : ERROR_GEN_FAILURE); return FALSE;
        }
    }

    BOOL control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        switch (path_.kind) {
        case PortKind::Parallel: return parallelControl(code, in, inSize, out, outSize, returned);
        // The platform's USB printer class answers only the 1284 ID request.
        case PortKind::Usb:
            if (code == IOCTL_USBPRINT_GET_1284_ID) return answerDeviceId(*ch_, out, outSize, returned);
            break;
        case PortKind::UsbMaker: return makerControl(code, in, inSize, out, outSize, returned);
        }
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }

    bool isComm() const { return path_.kind == PortKind::Parallel; }
    COMMTIMEOUTS timeouts() const {
        std::lock_guard<std::mutex> hold(lock_);
        return comm_;
    }
    void setTimeouts(const COMMTIMEOUTS& t) {
        std::lock_guard<std::mutex> hold(lock_);
        comm_ = t;
    }

private:
    BOOL parallelControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
        switch (code) {
        case IOCTL_ECP_SETTING_A:
        case IOCTL_ECP_SETTING_B:
            // ECP settings need at least one input byte and are otherwise accepted without effect.
            // A break here falls through to ERROR_INVALID_PARAMETER below.
            if (!in || inSize < 1) break;
            return TRUE;
        case IOCTL_SERIAL_SET_TIMEOUTS: {
            if (!in || inSize < sizeof(COMMTIMEOUTS)) break;
            const auto* p = static_cast<const uint8_t*>(in);
            // Five 32-bit fields read at 4-byte steps, in the same order the GET case writes them.
            COMMTIMEOUTS t{getU32(p), getU32(p + 4), getU32(p + 8), getU32(p + 12),
                           getU32(p + 16)};
            setTimeouts(t);
            return TRUE;
        }
        case IOCTL_SERIAL_GET_TIMEOUTS: {
            if (!out || outSize < sizeof(COMMTIMEOUTS)) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return FALSE;
            }
            COMMTIMEOUTS t = timeouts();
            auto* p = static_cast<uint8_t*>(out);
            putU32(p, t.ReadIntervalTimeout);
            putU32(p + 4, t.ReadTotalTimeoutMultiplier);
            putU32(p + 8, t.ReadTotalTimeoutConstant);
            putU32(p + 12, t.WriteTotalTimeoutMultiplier);
            putU32(p + 16, t.WriteTotalTimeoutConstant);
            if (returned) *returned = sizeof(COMMTIMEOUTS);
            return TRUE;
        }
        default: SetLastError(ERROR_INVALID_FUNCTION); return FALSE;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    BOOL makerControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
        switch (code) {
        case IOCTL_MAKER_GET_DEVICE_ID: return answerDeviceId(*ch_, out, outSize, returned);
        case IOCTL_MAKER_SET_READ_TIMEOUT:
        // The time-out is decimal text and is stored for the device, not the handle, so a value
        // set through one handle is used by every pipe of that device.
        case IOCTL_MAKER_SET_WRITE_TIMEOUT: {
            DWORD ms = 0;
            if (!parseDecimal(in, inSize, &ms)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            std::lock_guard<std::mutex> hold(g_makerLock);
            auto& t = g_makerTimeouts[asciiLower(path_.interfacePath)];
            (code == IOCTL_MAKER_SET_READ_TIMEOUT ? t.readMs : t.writeMs) = ms;
            (void)out;
            (void)outSize;
            return TRUE;
        }
        default: SetLastError(ERROR_INVALID_FUNCTION); return FALSE;
        }
    }

    // An interval of MAXDWORD with both read totals zero means "return at once": 0 makes waitRead
    // try once. Otherwise the total is multiplier × count + constant in 64 bits; 10 ms × 100 bytes
    // + 50 gives 1050 ms, capped by readLimit. A total of 0 waits the full limit.
    DWORD readTimeout(DWORD count) const {
        switch (path_.kind) {
        case PortKind::Parallel: {
            COMMTIMEOUTS t = timeouts();
            if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                t.ReadTotalTimeoutConstant == 0)
                return 0;  // return at once with what is there
            uint64_t total = uint64_t(t.ReadTotalTimeoutMultiplier) * count + t.ReadTotalTimeoutConstant;
            if (total == 0) return readLimit();  // no time-out: wait for data
            return DWORD(std::min<uint64_t>(total, readLimit()));
        }
        // The maker's driver uses the smaller of the device's read time-out and the limit.
        case PortKind::UsbMaker: return std::min(makerTimeouts(path_.interfacePath).readMs, readLimit());
        default: return readLimit();
        }
    }

    // Works like readTimeout but has no "return at once" case: a zero total waits the full limit.
    DWORD writeTimeout(DWORD count) const {
        switch (path_.kind) {
        case PortKind::Parallel: {
            COMMTIMEOUTS t = timeouts();
            uint64_t total = uint64_t(t.WriteTotalTimeoutMultiplier) * count + t.WriteTotalTimeoutConstant;
            if (total == 0) return readLimit();
            return DWORD(std::min<uint64_t>(total, readLimit()));
        }
        case PortKind::UsbMaker: return std::min(makerTimeouts(path_.interfacePath).writeMs, readLimit());
        default: return readLimit();
        }
    }

    DevicePath path_;
    DWORD access_;
    std::unique_ptr<DeviceChannel> ch_;
    // Mutable so that the const timeouts() can lock it; it guards comm_ only.
    mutable std::mutex lock_;
    // Zeroed comm time-outs make every parallel read and write wait the full read limit.
    COMMTIMEOUTS comm_{};
};

// The port-lock driver keeps its state machine-wide in the machine settings.
int settingInt(const char* key) { return std::atoi(machine::setting(key, "0").c_str()); }
void setSettingInt(const char* key, int v) { machine::setSetting(key, std::to_string(v)); }
// Serializes the read-modify-write of the lock settings within this process.
std::mutex g_lockDriver;

class PortLockFile : public IoObject {
public:
    BOOL read(void*, DWORD, DWORD*) override {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    BOOL write(const void*, DWORD, DWORD*) override {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    BOOL control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        std::lock_guard<std::mutex> hold(g_lockDriver);
        // Pending refusals are used up one per attempt before anything is granted. A grant happens
        // only when the lock is not held, and it counts an acquisition. With 2 refusals, two
        // attempts answer 0 and the third grants if the lock is free. A refusal still returns
        // TRUE.
        if (code == IOCTL_PORTLOCK_ACQUIRE) {
            if (!in || inSize < 1 || !out || outSize < 1) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            BYTE granted = 0;
            int refusals = settingInt("PortLockRefusals");
            if (refusals > 0)
                setSettingInt("PortLockRefusals", refusals - 1);
            else if (!settingInt("PortLockHeld")) {
                granted = 1;
                setSettingInt("PortLockHeld", 1);
                setSettingInt("PortLockAcquisitions", settingInt("PortLockAcquisitions") + 1);
            }
            *static_cast<BYTE*>(out) = granted;
            if (returned) *returned = 1;
            return TRUE;
        }
        // Release clears the held flag whoever holds it and counts a release; the answer byte is
        // written only when there is room.
        if (code == IOCTL_PORTLOCK_RELEASE) {
            setSettingInt("PortLockHeld", 0);
            setSettingInt("PortLockReleases", settingInt("PortLockReleases") + 1);
            if (out && outSize >= 1) {
                *static_cast<BYTE*>(out) = 1;
                if (returned) *returned = 1;
            }
            return TRUE;
        }
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
};

std::shared_ptr<IoObject> openDevice(const std::string& path, DWORD access, DWORD) {
    if (isPortLockPath(path)) {
        // The port-lock path exists only while the PortLockDriver setting is non-zero.
        if (!settingInt("PortLockDriver")) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        return std::make_shared<PortLockFile>();
    }
    auto parsed = parseDevicePath(path);
    auto backend = currentBackend();
    if (!parsed || !backend) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Fault injection comes after the path and backend checks, so it only fails opens that would
    // otherwise reach the backend.
    if (faults::hit(faults::Device, "CreateFile on a device")) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Stays the error reported if the backend returns no channel without setting one.
    DWORD error = ERROR_FILE_NOT_FOUND;
    auto ch = backend->open(*parsed, &error);
    if (!ch) {
        SetLastError(error);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return std::make_shared<DeviceFile>(*parsed, access, std::move(ch));
}

// Registers the device opener with the file layer while this library is
// loaded. A process that loaded it only through a module (Usbname) can unload
// it again; the opener then must not outlive the code it points into.
struct Installer {
    // Registers the opener as soon as the library is loaded; the destructor removes it so no
    // opener is left pointing into unloaded code.
    Installer() { installDrivers(); }
    ~Installer() { setDeviceOpener(nullptr); }
} g_installer;

}  // namespace

void installDrivers() { setDeviceOpener(openDevice); }

PortLockState portLockState() {
    std::lock_guard<std::mutex> hold(g_lockDriver);
    PortLockState s;
    s.present = settingInt("PortLockDriver") != 0;
    s.held = settingInt("PortLockHeld") != 0;
    s.refusalsLeft = settingInt("PortLockRefusals");
    s.acquisitions = settingInt("PortLockAcquisitions");
    s.releases = settingInt("PortLockReleases");
    return s;
}

// Resets the held flag but keeps the acquisition and release counts.
void setPortLock(bool present, int refusals) {
    std::lock_guard<std::mutex> hold(g_lockDriver);
    setSettingInt("PortLockDriver", present ? 1 : 0);
    setSettingInt("PortLockRefusals", refusals);
    setSettingInt("PortLockHeld", 0);
}

}  // namespace devices

namespace {

// The communications device behind a handle for the time-out calls, or
// null with the last error set (a bad handle, no record, not a COM port).
std::shared_ptr<devices::DeviceFile> commDevice(HANDLE file, const COMMTIMEOUTS* timeouts) {
    auto dev = handleAs<devices::DeviceFile>(file);
    // A null time-out pointer with a valid device gives ERROR_INVALID_PARAMETER; a handle that is
    // not a device file gives ERROR_INVALID_HANDLE.
    if (!dev || !timeouts) {
        SetLastError(dev ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only parallel ports count as communications devices here.
    if (!dev->isComm()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return nullptr;
    }
    return dev;
}

}  // namespace

BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts) {
    auto dev = commDevice(file, timeouts);
    if (!dev) return FALSE;
    *timeouts = dev->timeouts();
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts) {
    auto dev = commDevice(file, timeouts);
    if (!dev) return FALSE;
    // Writes the same storage as IOCTL_SERIAL_SET_TIMEOUTS, so either route sets the time-outs for
    // this handle's next reads and writes.
    dev->setTimeouts(*timeouts);
    return TRUE;
}
