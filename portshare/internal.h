// Operations inside Portshare: port discovery, port I/O, ownership helpers,
// the monitor's steps. Visible to the library's own tests.
#pragma once
#include <cstddef>
#include <deque>
#include <vector>
#include "platform/base/wintypes.h"
#include "portshare/tables.h"

namespace portshare {

// --- port discovery --------------------------------------------------
int GetPortNameReg(const char* printer, char* out /* 256 */);
int GetDeviceIDSubString(const char* printer, char* out /* 256 */);
void ResolvePort(int index, const char* portName);
void GetUSBPortName9x(int index);
void GetUSBPortName2000(int index);
int GetUSBPortNumber2k(const char* printer);
void SetPrinterPort(const char* printer, const char* port);

// --- port I/O (handles kept per process; the shared fields only mark them) ---
int OpenReadHandle(int index);
int OpenWriteHandle(int index);
void CloseReadHandle(int index);
void CloseWriteHandle(int index);
LONG SendDataPort(int index, LONG mode, const BYTE* data, LONG length);
LONG ReadDataPort(int index, LONG mode, BYTE* buffer, LONG length);
LONG ReadDataPortExact(int index, LONG mode, BYTE* buffer, LONG wanted);
void SetReadTimeOut(int index, DWORD ms);
void SetWriteTimeOut(int index, DWORD ms);
DWORD GetPortStatus(int index);
DWORD GetUsbPortStatus9x(int index);
DWORD GetUsbPortStatus2000(int index);
DWORD GetLptPortStatus(int index);
// True when this process has the entry's read / write handle open.
bool ownsReadHandle(int index);
bool ownsWriteHandle(int index);

// --- tables ------------------------------------------------------------
int FindPort(const char* printer, const char* portName);
int FindPortIndex(const char* printer);
DWORD FindMonitor(const char* printer, int index);
void PlayMonitor(DWORD record, DWORD play);
DWORD PortLock(bool acquire);
void CreatePrinterKey(const char* printer);
// Fits a printer name into the 256-byte fields.
bool printerNameFits(const char* printer);

// --- transactions --------------------------------------------------------
void SendLoopback(int index);
BYTE QueryDeviceBusy(int index);
// Takes the record's wBusy (bounded wait; a holder that never clears it is
// taken over) and gives it back.
void takeBusy(MonitorRecord& r);

// --- monitor -----------------------------------------------------------
DWORD CheckPort(int record);
void ParseAlertBuffer(int record);
void DecodeAlert(int record, const BYTE* bytes, size_t size);
DWORD PostAlert(int record, DWORD alertId, LPARAM lParam);

// The reader and writer threads as steps: each call does one pass and
// answers how many milliseconds to sleep before the next, or kStepEnd when
// the thread is to end. ReadProc/WriteProc loop over them with Sleep; tests
// drive them from a stepping clock.
constexpr DWORD kStepEnd = 0xFFFFFFFFu;
struct ReaderState {
    int phase = 0;
    int entry = 0;
    int waited = 0;   // ms the writer has been waited for
    int kept = 0;     // ms the block in ReadBuffer has waited to be taken
    // Blocks read while ReadBuffer still holds one nobody has taken; handed
    // on in order once it is free.
    std::deque<std::vector<BYTE>> pending;
};
constexpr size_t kReaderPending = 8;
struct WriterState {
    int phase = 0;
    int entry = 0;
};
void readerBegin(ReaderState& s);
DWORD readerStep(ReaderState& s);
void readerEnd(ReaderState& s);
void writerBegin(WriterState& s);
DWORD writerStep(WriterState& s);
void writerEnd(WriterState& s);

// How long the reader keeps a reply or alert that nobody has taken before
// it drops it and reads again (above the monitor's one-second pause).
constexpr int kReceivedKeepMs = 3000;
// How long a transaction waits for another one's wBusy before taking it over.
constexpr int kBusyWaitMs = 10000;

}  // namespace portshare
