// Device I/O through the file API: CreateFile on a device path opens the
// driver of that path (installed into the file API by this library), and
// ReadFile, WriteFile and DeviceIoControl reach the driver's behaviour:
// - "\\.\MeskEcp<n>": the parallel ECP driver. Serial-style time-outs
//   (SetCommTimeouts or IOCTL_SERIAL_SET_TIMEOUTS): a read returns one
//   transfer, or TRUE with 0 bytes when the total read time-out passes; a
//   write the device does not take returns TRUE with 0 bytes after the
//   write time-out. Accepts the two ECP settings requests.
// - USB printer class interface paths: reads block until a transfer comes
//   or the driver's read limit passes (FALSE, ERROR_SEM_TIMEOUT); the
//   device ID request answers the 2-byte big-endian length and the text.
// - The maker's USB driver: the device path takes the ID and time-out
//   requests (time-outs in milliseconds as decimal text); "\PIPE00" writes
//   and "\PIPE01" reads with those time-outs.
// - "\\.\SpPortEx1": the port-lock driver, absent unless the machine
//   setting "PortLockDriver" is 1.
// All waiting is done on the machine clock, so tests run in virtual time.
#pragma once

#include "platform/base/wintypes.h"

// Device control codes the drivers answer.
constexpr DWORD IOCTL_ECP_SETTING_A = 0x182004;
constexpr DWORD IOCTL_ECP_SETTING_B = 0x182014;
constexpr DWORD IOCTL_SERIAL_SET_TIMEOUTS = 0x1B001C;
constexpr DWORD IOCTL_SERIAL_GET_TIMEOUTS = 0x1B0020;
constexpr DWORD IOCTL_USBPRINT_GET_1284_ID = 0x220034;
constexpr DWORD IOCTL_MAKER_GET_DEVICE_ID = 0x220010;
constexpr DWORD IOCTL_MAKER_SET_WRITE_TIMEOUT = 0x220018;
constexpr DWORD IOCTL_MAKER_SET_READ_TIMEOUT = 0x22001C;
constexpr DWORD IOCTL_PORTLOCK_ACQUIRE = 0x222004;
constexpr DWORD IOCTL_PORTLOCK_RELEASE = 0x222008;

constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
static_assert(sizeof(COMMTIMEOUTS) == 20);

BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts);
BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts);

namespace devices {

// Installs the device drivers into the file API (done when the library
// loads; calling it again is harmless).
void installDrivers();

// The longest a read waits on a device whose time-outs say "wait for
// data" (machine setting "DeviceReadLimit", milliseconds, default 30000):
// a silent device never hangs a caller for ever.
DWORD readLimit();

// Port-lock driver state of the machine, for tests.
struct PortLockState {
    bool present = false;
    bool held = false;
    int refusalsLeft = 0;
    int acquisitions = 0;
    int releases = 0;
};
PortLockState portLockState();
// Makes the driver present (or absent) and refuse the next `refusals` acquisitions.
void setPortLock(bool present, int refusals = 0);

}  // namespace devices
