// The link to Portshare and the command exchange: the port priority is
// asked for each transaction and given back right after it; the link state
// is reported to the alert window only when it changes.
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/waitcursor.h"
#include "formats/devicepacket.h"
#include "platform/window/window.h"
#include "portshare/portshare.h"

namespace {
// Every reply passes through a buffer of this size; Transact refuses longer replies and SendPacket
// clamps to it.
constexpr size_t kWorkBuffer = 8192;
constexpr DWORD kPortStatusAlert = ALERT_BASE + ALERT_PORT_STATUS;

// Guards the hook, so it can be replaced on one thread while a scope on another calls it.
std::mutex g_hookMutex;
std::function<void(bool)> g_waitCursor;

// Only results from 1 to 99 count as a granted port; anything else RequestCommPriority returns is
// taken as a refusal.
bool isPortHandle(DWORD h) { return h >= 1 && h <= 99; }
}  // namespace

CMFPServices theServices;

// An empty hook makes later scopes do nothing.
void CMFPServices::SetWaitCursorHook(std::function<void(bool)> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_waitCursor = std::move(hook);
}

// The hook runs with the mutex held, so it must not set the hook or open another scope itself.
WaitCursorScope::WaitCursorScope() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_waitCursor) g_waitCursor(true);
}

WaitCursorScope::~WaitCursorScope() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_waitCursor) g_waitCursor(false);
}

CMFPServices::CMFPServices() {
    std::memset(deviceName_, 0, sizeof deviceName_);
    // The memset leaves the last byte zero, so the name stays terminated whatever strncpy copies.
    std::strncpy(deviceName_, "Torvane K3820", sizeof deviceName_ - 1);
}

CMFPServices::~CMFPServices() {
    // Priority is given back before the alert window is forgotten, because ReleaseCommPriority
    // needs that window.
    ReleasePriority();
    UnregisterAlertWindow();
}

void CMFPServices::RegisterAlertWindow(HWND window) {
    if (!IsWindow(window)) return;
    alertWindow_ = window;
    alertRegistration_ = RegisterForAlert(window, deviceName_, 0);
}

DWORD CMFPServices::UnregisterAlertWindow() {
    DWORD result = 0;
    if (alertWindow_ != 0 && IsWindow(alertWindow_)) result = UnRegisterForAlert(alertWindow_, alertRegistration_);
    // Both fields are reset even when the window is already gone; the result is then 0.
    alertRegistration_ = DWORD(-1);
    alertWindow_ = 0;
    return result;
}

bool CMFPServices::RequestPriority() {
    // Priority is asked for on behalf of the alert window, so none can be had until one is
    // registered and still exists.
    if (alertWindow_ == 0 || !IsWindow(alertWindow_)) return false;
    DWORD r = RequestCommPriority(alertWindow_, deviceName_, 0);
    bool granted = isPortHandle(r);
    if (granted) portHandle_ = r;
    // Another program holding the port still means the device is there.
    SetCommState(granted || r == PORT_BUSY);
    return granted;
}

void CMFPServices::ReleasePriority() {
    // Released only for a valid handle, and the handle is cleared either way, so a second call
    // does nothing.
    if (isPortHandle(portHandle_)) ReleaseCommPriority(alertWindow_, portHandle_);
    portHandle_ = DWORD(-1);
}

LONG CMFPServices::SendPacket(const BYTE* packet, size_t length, BYTE* reply, size_t replyLength) {
    if (replyLength > kWorkBuffer) replyLength = kWorkBuffer;
    // Zero-filled, and nothrow: a failed allocation returns 0 received, as if nothing arrived.
    std::unique_ptr<BYTE[]> work(new (std::nothrow) BYTE[kWorkBuffer]());
    if (!work) return 0;
    LONG received = 0;
    if (isPortHandle(portHandle_)) {
        // Byte 6 holds the command; a packet too short to reach it counts as command 0.
        BYTE command = length > 6 ? packet[6] : 0;
        LONG mode = tvn::isRawReplyCommand(command) ? MODE_RAW : MODE_PACKET;
        received = SendCommand(portHandle_, mode, packet, LONG(length), work.get(), LONG(replyLength));
        // Whatever arrived (the rest of the work buffer is zero).
        std::memcpy(reply, work.get(), replyLength);
        // The link counts as up only when the full reply length arrived; a short reply reports it
        // down.
        SetCommState(received == LONG(replyLength));
    }
    return received;
}

void CMFPServices::SetCommState(bool available) {
    BYTE value = available ? 1 : 0;
    // Posted only on a change, with lParam 0 for available and 1 for lost; without an alert window
    // the state still updates silently.
    if (value != linkState_ && alertWindow_ != 0)
        PostMessageA(alertWindow_, WM_PORT_ALERT, kPortStatusAlert, available ? 0 : 1);
    linkState_ = value;
}

void CMFPServices::BuildHeader(BYTE command, BYTE* packet, size_t length) {
    devicepacket::putHead(packet, devicepacket::kCommand, length - devicepacket::kHeadSize);
    packet[4] = 0xE0;
    packet[5] = 0x82;
    packet[6] = command;
}

int CMFPServices::Transact(BYTE command, BYTE* packet, size_t length, BYTE* reply, size_t replyLength) {
    // The wait cursor is shown for the whole call, early returns included.
    WaitCursorScope wait;
    // A call made while another transaction is under way answers no-priority rather than
    // interleaving packets.
    if (transactionBusy_) return tvn::TX_NO_PRIORITY;
    // Checked before the busy flag is set, so a bad call leaves it clear.
    if (length < tvn::kHeaderLength || replyLength < 1 || replyLength > kWorkBuffer) return tvn::TX_BAD_REPLY;
    transactionBusy_ = 1;
    if (!RequestPriority()) {
        transactionBusy_ = 0;
        return tvn::TX_NO_PRIORITY;
    }
    BuildHeader(command, packet, length);
    LONG received = SendPacket(packet, length, reply, replyLength);
    // Released before the reply is judged, so priority is held only for the exchange itself.
    ReleasePriority();
    // A 105-byte settings reply counts only if all 105 bytes came back and the first is the start
    // byte.
    const bool framed = received == LONG(replyLength) && reply[0] == devicepacket::kStart;
    int result = framed ? tvn::TX_OK : tvn::TX_BAD_REPLY;
    transactionBusy_ = 0;
    return result;
}

int CMFPServices::GetPanelEvent(tvn::PanelEvent& event) {
    BYTE packet[tvn::kHeaderLength] = {};
    BYTE reply[tvn::kEventReply] = {};
    int r = Transact(tvn::CMD_GET_EVENT, packet, sizeof packet, reply, sizeof reply);
    // On any other result the event is left as it was.
    if (r == tvn::TX_OK) std::memcpy(&event, reply + 7, sizeof event);
    return r;
}
