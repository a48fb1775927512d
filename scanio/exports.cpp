/*
 * Runs the module's four exports over the one process-wide State that state() holds. ZD_Open
 * reserves the port under a hidden owner window and asks the device who it is, and ZD_Command
 * passes each command to runCommand. ZD_Read begins the pipeline on its first call and then pulls
 * whole lines from it, counting them against the line record. Each export but ZD_Close clears the
 * status record first, and each failure copies it back through copyStatus. ZD_Close and
 * resetModule end the pipeline before dropping it, so its stages free their buffers.
 */
#include "scanio/exports.h"

#include <algorithm>
#include <cstring>

#include "platform/window/window.h"
#include "scanio/commands.h"
#include "scanio/device.h"
#include "scanio/messages.h"
#include "scanio/pipeline.h"
#include "scanio/state.h"
#include "scanio/transport.h"

namespace scanio {

// A function-local static, so the state is built on the first call and shared by every export.
State& state() {
    static State s;
    return s;
}

void resetModule() {
    State& st = state();
    // The pipeline is ended before the assignment below replaces every field, so its stages free
    // their buffers first.
    if (st.pipeline) st.pipeline->end();
    st.pipeline.reset();
    st = State{};
    resetTransport();
}

namespace {

constexpr const char* kOwnerClass = "ScanioPortOwner";

// Copies the module's status record into the caller's, at most the
// caller's size and at most 24 bytes.
void copyStatus(ScanStatus* out) {
    if (!out) return;
    // Example: a caller whose size word is 12 gets only the first 12 bytes; a larger size word is
    // cut to the record's own size.
    size_t n = std::min<size_t>(out->size, sizeof(ScanStatus));
    ScanStatus s = state().status;
    // The copy always reports the module's full record size, whatever size word the caller sent.
    s.size = sizeof(ScanStatus);
    std::memcpy(out, &s, n);
}

// Every field but the size word is zeroed, so a record copied back holds only this call's failure.
void clearStatus() {
    ScanStatus& s = state().status;
    s.error = 0;
    s.command = s.stage = s.sequence = 0;
    s.reserved14 = 0;
    s.step = s.deviceStatus = 0;
}

// Maps a command code to the status record's command number: 1 to 5 stay as they are, 0x21 becomes
// 6, 0x31 becomes 7, 0x32 becomes 8, and any other code (0x41 and 0x54 among them) becomes 10.
// ZD_Read writes 9 itself.
WORD commandStep(WORD code) {
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: return code;
    case 0x21: return 6;
    case 0x31: return 7;
    case 0x32: return 8;
    default: return 10;
    }
}

// A hidden window owns the port reservation, so another client's request
// finds a live owner and cannot take the port over in the middle of a scan.
HWND makeOwnerWindow() {
    static bool registered = false;
    // A failed registration leaves the flag false, so the next call tries again.
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = kOwnerClass;
        registered = RegisterClassExA(&wc) != 0;
    }
    // Style 0 and no size, so the window is never visible; it only has to exist.
    return CreateWindowExA(0, kOwnerClass, "Scanio", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

}  // namespace

}  // namespace scanio

using namespace scanio;

DWORD ZD_Open(DWORD*, WORD, ScanStatus* status) {
    State& st = state();
    clearStatus();
    st.status.size = sizeof(ScanStatus);
    // An owner window that still exists from an earlier open is reused.
    if (!portOwner() || !IsWindow(portOwner())) setPortOwner(makeOwnerWindow());
    if (!ReservePort()) {
        ShowScanMessage(8);
        if (IsWindow(portOwner())) DestroyWindow(portOwner());
        setPortOwner(0);
        copyStatus(status);
        return ZD_DEVICE_ERROR;
    }
    profileString("Pimsel.ini", "PIMSEL DRIVER", "PortType", "UNKNOWN", 63);  // read, not used further
    // Cleared first, so a failed inquiry leaves no earlier unit's answer behind.
    st.inquiry = Inquiry{};
    if (DWORD r = inquire(0)) {
        // A failed open holds nothing: the client may never call ZD_Close,
        // and the owner window would keep the port from every other client.
        ReleasePort();
        if (IsWindow(portOwner())) DestroyWindow(portOwner());
        setPortOwner(0);
        copyStatus(status);
        return r;
    }
    // The module is marked open only after the port and the inquiry have both succeeded.
    st.state = STATE_IDLE;
    st.open = true;
    return ZD_OK;
}

DWORD ZD_Close(DWORD, ScanStatus*) {
    State& st = state();
    // Nothing here checks whether the module is open, so closing twice answers ZD_OK both times.
    if (st.pipeline) st.pipeline->end();
    st.pipeline.reset();
    ReleasePort();
    if (portOwner() && IsWindow(portOwner())) DestroyWindow(portOwner());
    setPortOwner(0);
    st.state = STATE_IDLE;
    st.open = false;
    return ZD_OK;
}

DWORD ZD_Command(DWORD, WORD code, void* in, void* out, ScanStatus* status) {
    clearStatus();
    state().status.command = commandStep(code);
    DWORD r = runCommand(code, in, out);
    // A granted lock leaves the caller's status record untouched.
    bool lockGranted = code == 1 && r == ZD_OK;
    if (!lockGranted) copyStatus(status);
    return r;
}

DWORD ZD_Read(DWORD, BYTE* buffer, DWORD length, DWORD* produced, ScanStatus* status) {
    State& st = state();
    clearStatus();
    st.status.command = 9;
    auto failWith = [&](DWORD error, WORD stage) {
        st.status.error = error;
        st.status.stage = stage;
        copyStatus(status);
        return DWORD(ZD_REQUEST_ERROR);
    };
    // Zeroed before any check, so every failure below leaves produced at 0.
    if (produced) *produced = 0;
    if (st.state != STATE_STARTED && st.state != STATE_READING) return failWith(SE_WRONG_STATE, 0);
    if (!buffer || !produced || !st.pipeline) return failWith(SE_MISSING_ARGUMENT, 0);
    const DWORD lineBytes = st.record.bytesPerLine;
    // A buffer that cannot hold one whole line cannot be served.
    if (lineBytes == 0 || length < lineBytes) return failWith(SE_MISSING_ARGUMENT, 0);
    if (!st.pipeline->begun()) {
        // begin runs on a copy, so whatever the stages write into the record during init and start
        // never reaches st.record.
        LineRecord r = st.record;
        WORD failed = 0;
        if (DWORD e = st.pipeline->begin(r, &failed)) {
            // A failed begin leaves the pipeline not begun, so the next ZD_Read calls begin again.
            st.status.stage = failed;
            copyStatus(status);
            return e;
        }
    }
    const DWORD remaining = st.record.lines - st.delivered;
    if (remaining == 0) return failWith(SE_TOO_MANY_LINES, STAGE_DEVICE_READ);
    // Example: 100 lines in the record, 96 delivered, and room for 10 lines gives min(10, 4) = 4
    // lines and produced = 4 x lineBytes.
    const DWORD lines = std::min(length / lineBytes, remaining);
    WORD failed = 0;
    if (DWORD e = st.pipeline->read(buffer, lines, &failed)) {
        st.status.stage = failed;
        copyStatus(status);
        return e;
    }
    // The count advances only after a successful read, so a failed read can be asked again for the
    // same lines.
    st.delivered += lines;
    st.state = STATE_READING;
    *produced = lines * lineBytes;
    return ZD_OK;
}
