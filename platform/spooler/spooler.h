// The print spooler: printers, printer data, drivers, print processors,
// monitors and jobs of the machine.
//
// Everything the spooler knows lives in the machine's registry and the
// machine root, so every process sees the same printers and jobs:
//   SYSTEM\CurrentControlSet\Control\Print\Printers\<printer>
//       "Name", "Port", "Printer Driver", "Print Processor", "Datatype",
//       "Parameters", "Share Name", "Comment", "Location", "Separator File",
//       "Attributes", "Priority", "Default Priority", "StartTime",
//       "UntilTime", "Status", "Default DevMode"; printer data in its
//       subkey "PrinterDriverData".
//   ...\Print\Environments\Windows NT x86\Drivers\Version-2\<driver>
//       "Driver", "Data File", "Configuration File", "Help File",
//       "Dependent Files", "Monitor", "Datatype", "Version".
//   ...\Print\Environments\Windows NT x86\Print Processors\<name>
//       "Driver", "Datatypes".
//   ...\Print\Monitors\<name>   "Driver".
// Nothing is cached: values written straight into these keys are seen at
// once. Driver files are taken from the driver directory and copied into
// its "2" folder. Jobs are <root>/spool/NNNNN.SPL (the data) and NNNNN.SHD
// (the job record); job ids come from one machine-wide counter.
//
// Calls answer as the platform does: BOOL calls set the last error,
// printer-data calls return the error code; size queries fail with
// ERROR_INSUFFICIENT_BUFFER and the needed size (printer data: ERROR_MORE_DATA).
// Administering a printer (all access, administer, delete; adding and
// deleting printers, drivers, processors, monitors) needs an administrator
// (registry::currentUserIsAdministrator; Windows 9x machines check nothing).
//
// The configuration library of a printer's driver (its "Configuration File"
// in the driver directory's "2" folder) is called as the platform calls it:
// DrvPrinterEvent(INITIALIZE) after AddPrinter made the printer,
// DrvPrinterEvent(DELETE) before DeletePrinter removes it, and
// DrvUpgradePrinter for each printer of a driver added again. No lock of
// the spooler is held during these calls.
//
// Plain API for the graphics engine (stable): spooler::isPrinterHandle,
// spooler::writeToJob, spooler::getPrinterData, spooler::jobAborted; they
// have the shapes of the engine's PrinterService entries.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"
#include "platform/engine/ddi.h"
#include "platform/registry/regtypes.h"

// Access rights.
constexpr DWORD SERVER_ACCESS_ADMINISTER = 0x00000001;
constexpr DWORD SERVER_ACCESS_ENUMERATE = 0x00000002;
constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
constexpr DWORD JOB_ACCESS_ADMINISTER = 0x00000010;
constexpr DWORD JOB_ACCESS_READ = 0x00000020;
constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;

// Printer attributes.
constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS = 0x00000100;
constexpr DWORD PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST = 0x00000200;
constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;

// Printer status and control.
constexpr DWORD PRINTER_STATUS_PAUSED = 0x00000001;
constexpr DWORD PRINTER_STATUS_PENDING_DELETION = 0x00000004;
constexpr DWORD PRINTER_CONTROL_PAUSE = 1;
constexpr DWORD PRINTER_CONTROL_RESUME = 2;
constexpr DWORD PRINTER_CONTROL_PURGE = 3;

// Printer enumeration.
constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;

// Job status and control.
constexpr DWORD JOB_STATUS_PAUSED = 0x00000001;
constexpr DWORD JOB_STATUS_ERROR = 0x00000002;
constexpr DWORD JOB_STATUS_DELETING = 0x00000004;
constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
constexpr DWORD JOB_STATUS_PRINTING = 0x00000010;
constexpr DWORD JOB_STATUS_OFFLINE = 0x00000020;
constexpr DWORD JOB_STATUS_PAPEROUT = 0x00000040;
constexpr DWORD JOB_STATUS_PRINTED = 0x00000080;
constexpr DWORD JOB_STATUS_DELETED = 0x00000100;
constexpr DWORD JOB_STATUS_BLOCKED_DEVQ = 0x00000200;
constexpr DWORD JOB_STATUS_USER_INTERVENTION = 0x00000400;
constexpr DWORD JOB_STATUS_RESTART = 0x00000800;
constexpr DWORD JOB_STATUS_COMPLETE = 0x00001000;
constexpr DWORD JOB_CONTROL_PAUSE = 1;
constexpr DWORD JOB_CONTROL_RESUME = 2;
constexpr DWORD JOB_CONTROL_CANCEL = 3;
constexpr DWORD JOB_CONTROL_RESTART = 4;
constexpr DWORD JOB_CONTROL_DELETE = 5;
constexpr DWORD JOB_CONTROL_SENT_TO_PRINTER = 6;
constexpr DWORD JOB_CONTROL_LAST_PAGE_EJECTED = 7;
constexpr DWORD JOB_POSITION_UNSPECIFIED = 0;

// Printer events of the configuration library.
constexpr INT SPOOLER_PRINTER_EVENT_ADD_CONNECTION = 1;
constexpr INT SPOOLER_PRINTER_EVENT_INITIALIZE = 3;
constexpr INT SPOOLER_PRINTER_EVENT_DELETE = 4;

#ifndef K3820_DEVMODEA_DEFINED
#define K3820_DEVMODEA_DEFINED
// The ANSI devmode: names of 32 bytes, otherwise the fields of DEVMODEW.
struct DEVMODEA {
    BYTE dmDeviceName[32];
    BYTE fields[38];  // dmSpecVersion .. dmCollate, as in DEVMODEW
    BYTE dmFormName[32];
    BYTE rest[54];    // dmLogPixels .. dmPanningHeight, as in DEVMODEW
};
static_assert(sizeof(DEVMODEA) == 156);
#endif

#ifndef K3820_SYSTEMTIME_DEFINED
#define K3820_SYSTEMTIME_DEFINED
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);
#endif

// The call records (process-local: strings point into the caller's buffer).
template <typename Ch, typename Dm>
struct PrinterDefaultsT {
    Ch* pDatatype;
    Dm* pDevMode;
    DWORD DesiredAccess;
};
using PRINTER_DEFAULTSW = PrinterDefaultsT<WCHAR, DEVMODEW>;
using PRINTER_DEFAULTSA = PrinterDefaultsT<char, DEVMODEA>;

template <typename Ch>
struct PrinterInfo1T {
    DWORD Flags;
    Ch* pDescription;
    Ch* pName;
    Ch* pComment;
};
using PRINTER_INFO_1W = PrinterInfo1T<WCHAR>;
using PRINTER_INFO_1A = PrinterInfo1T<char>;

template <typename Ch, typename Dm>
struct PrinterInfo2T {
    Ch* pServerName;
    Ch* pPrinterName;
    Ch* pShareName;
    Ch* pPortName;
    Ch* pDriverName;
    Ch* pComment;
    Ch* pLocation;
    Dm* pDevMode;
    Ch* pSepFile;
    Ch* pPrintProcessor;
    Ch* pDatatype;
    Ch* pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
using PRINTER_INFO_2W = PrinterInfo2T<WCHAR, DEVMODEW>;
using PRINTER_INFO_2A = PrinterInfo2T<char, DEVMODEA>;

template <typename Ch>
struct PrinterInfo4T {
    Ch* pPrinterName;
    Ch* pServerName;
    DWORD Attributes;
};
using PRINTER_INFO_4W = PrinterInfo4T<WCHAR>;
using PRINTER_INFO_4A = PrinterInfo4T<char>;

template <typename Ch>
struct PrinterInfo5T {
    Ch* pPrinterName;
    Ch* pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};
using PRINTER_INFO_5W = PrinterInfo5T<WCHAR>;
using PRINTER_INFO_5A = PrinterInfo5T<char>;

template <typename Ch>
struct DriverInfo3T {
    DWORD cVersion;
    Ch* pName;
    Ch* pEnvironment;
    Ch* pDriverPath;
    Ch* pDataFile;
    Ch* pConfigFile;
    Ch* pHelpFile;
    Ch* pDependentFiles;  // double-terminated list
    Ch* pMonitorName;
    Ch* pDefaultDataType;
};
using DRIVER_INFO_3W = DriverInfo3T<WCHAR>;
using DRIVER_INFO_3A = DriverInfo3T<char>;
// Levels 1 and 2 are the leading fields of level 3.
template <typename Ch>
struct DriverInfo1T {
    Ch* pName;
};
using DRIVER_INFO_1W = DriverInfo1T<WCHAR>;
using DRIVER_INFO_1A = DriverInfo1T<char>;
template <typename Ch>
struct DriverInfo2T {
    DWORD cVersion;
    Ch* pName;
    Ch* pEnvironment;
    Ch* pDriverPath;
    Ch* pDataFile;
    Ch* pConfigFile;
};
using DRIVER_INFO_2W = DriverInfo2T<WCHAR>;
using DRIVER_INFO_2A = DriverInfo2T<char>;

template <typename Ch>
struct MonitorInfo2T {
    Ch* pName;
    Ch* pEnvironment;
    Ch* pDLLName;
};
using MONITOR_INFO_2W = MonitorInfo2T<WCHAR>;
using MONITOR_INFO_2A = MonitorInfo2T<char>;

template <typename Ch>
struct DocInfo1T {
    Ch* pDocName;
    Ch* pOutputFile;
    Ch* pDatatype;
};
using DOC_INFO_1W = DocInfo1T<WCHAR>;
using DOC_INFO_1A = DocInfo1T<char>;

template <typename Ch>
struct JobInfo1T {
    DWORD JobId;
    Ch* pPrinterName;
    Ch* pMachineName;
    Ch* pUserName;
    Ch* pDocument;
    Ch* pDatatype;
    Ch* pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};
using JOB_INFO_1W = JobInfo1T<WCHAR>;
using JOB_INFO_1A = JobInfo1T<char>;

template <typename Ch, typename Dm>
struct JobInfo2T {
    DWORD JobId;
    Ch* pPrinterName;
    Ch* pMachineName;
    Ch* pUserName;
    Ch* pDocument;
    Ch* pNotifyName;
    Ch* pDatatype;
    Ch* pPrintProcessor;
    Ch* pParameters;
    Ch* pDriverName;
    Dm* pDevMode;
    Ch* pStatus;
    void* pSecurityDescriptor;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD TotalPages;
    DWORD Size;
    SYSTEMTIME Submitted;
    DWORD Time;
    DWORD PagesPrinted;
};
using JOB_INFO_2W = JobInfo2T<WCHAR, DEVMODEW>;
using JOB_INFO_2A = JobInfo2T<char, DEVMODEA>;

// What a print processor module gets (OpenPrintProcessor). A processor
// module exports OpenPrintProcessor, PrintDocumentOnPrintProcessor (the
// document name is "Printer, Job N", to be opened for ReadPrinter),
// ClosePrintProcessor and, for AddPrintProcessor, EnumPrintProcessorDatatypesW.
struct PRINTPROCESSOROPENDATA {
    DEVMODEW* pDevMode;
    WCHAR* pDatatype;
    WCHAR* pParameters;
    WCHAR* pDocumentName;
    DWORD JobId;
    WCHAR* pOutputFile;
    WCHAR* pPrinterName;
};
struct DATATYPES_INFO_1W {
    WCHAR* pName;
};
using PfnOpenPrintProcessor = HANDLE (*)(WCHAR* pPrinterName, PRINTPROCESSOROPENDATA* pOpenData);
using PfnPrintDocumentOnPrintProcessor = BOOL (*)(HANDLE hPrintProcessor, WCHAR* pDocumentName);
using PfnClosePrintProcessor = BOOL (*)(HANDLE hPrintProcessor);

// Printers.
HANDLE AddPrinterW(const WCHAR* pName, DWORD Level, BYTE* pPrinter);
HANDLE AddPrinterA(const char* pName, DWORD Level, BYTE* pPrinter);
// The name may carry a ",suffix" the spooler added (",LocalsplOnly");
// "Printer,Job N" opens job N of the printer for ReadPrinter. Without
// defaults the access is PRINTER_ACCESS_USE.
BOOL OpenPrinterW(const WCHAR* pPrinterName, HANDLE* phPrinter, const PRINTER_DEFAULTSW* pDefault);
BOOL OpenPrinterA(const char* pPrinterName, HANDLE* phPrinter, const PRINTER_DEFAULTSA* pDefault);
BOOL ClosePrinter(HANDLE hPrinter);
BOOL DeletePrinter(HANDLE hPrinter);
// Levels 1, 2, 4 and 5.
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD cbBuf, DWORD* pcbNeeded);
BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD cbBuf, DWORD* pcbNeeded);
// Level 0 with a PRINTER_CONTROL_* command; levels 2 and 5 set the fields.
BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD Command);
BOOL SetPrinterA(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD Command);
// Levels 1, 2, 4 and 5 of the local printers.
BOOL EnumPrintersW(DWORD Flags, const WCHAR* Name, DWORD Level, BYTE* pPrinterEnum, DWORD cbBuf, DWORD* pcbNeeded,
                   DWORD* pcReturned);
BOOL EnumPrintersA(DWORD Flags, const char* Name, DWORD Level, BYTE* pPrinterEnum, DWORD cbBuf, DWORD* pcbNeeded,
                   DWORD* pcReturned);

// Printer data (the printer's "PrinterDriverData" key). Get answers 0,
// ERROR_MORE_DATA with *pcbNeeded, ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE;
// Set needs PRINTER_ACCESS_ADMINISTER on the handle (else ERROR_ACCESS_DENIED).
DWORD GetPrinterDataW(HANDLE hPrinter, const WCHAR* pValueName, DWORD* pType, BYTE* pData, DWORD nSize,
                      DWORD* pcbNeeded);
DWORD GetPrinterDataA(HANDLE hPrinter, const char* pValueName, DWORD* pType, BYTE* pData, DWORD nSize,
                      DWORD* pcbNeeded);
DWORD SetPrinterDataW(HANDLE hPrinter, const WCHAR* pValueName, DWORD Type, const BYTE* pData, DWORD cbData);
DWORD SetPrinterDataA(HANDLE hPrinter, const char* pValueName, DWORD Type, const BYTE* pData, DWORD cbData);
// cbValueName in bytes. With both sizes 0 it answers the largest name and
// data sizes (the platform's sizing call).
DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, WCHAR* pValueName, DWORD cbValueName, DWORD* pcbValueName,
                       DWORD* pType, BYTE* pData, DWORD cbData, DWORD* pcbData);
DWORD EnumPrinterDataA(HANDLE hPrinter, DWORD dwIndex, char* pValueName, DWORD cbValueName, DWORD* pcbValueName,
                       DWORD* pType, BYTE* pData, DWORD cbData, DWORD* pcbData);
DWORD DeletePrinterDataW(HANDLE hPrinter, const WCHAR* pValueName);
DWORD DeletePrinterDataA(HANDLE hPrinter, const char* pValueName);

// Drivers. Levels 2 and 3; the files are bare names in the driver
// directory (or paths), copied into its "2" folder.
BOOL AddPrinterDriverW(const WCHAR* pName, DWORD Level, BYTE* pDriverInfo);
BOOL AddPrinterDriverA(const char* pName, DWORD Level, BYTE* pDriverInfo);
// Levels 1, 2 and 3 for the printer's driver; paths in the "2" folder.
BOOL GetPrinterDriverW(HANDLE hPrinter, const WCHAR* pEnvironment, DWORD Level, BYTE* pDriverInfo, DWORD cbBuf,
                       DWORD* pcbNeeded);
BOOL GetPrinterDriverA(HANDLE hPrinter, const char* pEnvironment, DWORD Level, BYTE* pDriverInfo, DWORD cbBuf,
                       DWORD* pcbNeeded);
// Fails with ERROR_PRINTER_DRIVER_IN_USE while a printer uses the driver.
BOOL DeletePrinterDriverW(const WCHAR* pName, const WCHAR* pEnvironment, const WCHAR* pDriverName);
BOOL DeletePrinterDriverA(const char* pName, const char* pEnvironment, const char* pDriverName);
// Level 1; "Windows NT x86" (or null: the same) -> machine::driverDirectory().
BOOL GetPrinterDriverDirectoryW(const WCHAR* pName, const WCHAR* pEnvironment, DWORD Level, BYTE* pDriverDirectory,
                                DWORD cbBuf, DWORD* pcbNeeded);
BOOL GetPrinterDriverDirectoryA(const char* pName, const char* pEnvironment, DWORD Level, BYTE* pDriverDirectory,
                                DWORD cbBuf, DWORD* pcbNeeded);

// Print processors ("WinPrint" is built in: RAW, TEXT, NT EMF 1.003). The
// file must exist in the print-processor directory.
BOOL AddPrintProcessorW(const WCHAR* pName, const WCHAR* pEnvironment, const WCHAR* pPathName,
                        const WCHAR* pPrintProcessorName);
BOOL AddPrintProcessorA(const char* pName, const char* pEnvironment, const char* pPathName,
                        const char* pPrintProcessorName);
BOOL DeletePrintProcessorW(const WCHAR* pName, const WCHAR* pEnvironment, const WCHAR* pPrintProcessorName);
BOOL DeletePrintProcessorA(const char* pName, const char* pEnvironment, const char* pPrintProcessorName);
// "<system>\spool\prtprocs\w32x86".
BOOL GetPrintProcessorDirectoryW(const WCHAR* pName, const WCHAR* pEnvironment, DWORD Level, BYTE* pDirectory,
                                 DWORD cbBuf, DWORD* pcbNeeded);
BOOL GetPrintProcessorDirectoryA(const char* pName, const char* pEnvironment, DWORD Level, BYTE* pDirectory,
                                 DWORD cbBuf, DWORD* pcbNeeded);

// Monitors (level 2).
BOOL AddMonitorW(const WCHAR* pName, DWORD Level, BYTE* pMonitors);
BOOL AddMonitorA(const char* pName, DWORD Level, BYTE* pMonitors);
BOOL DeleteMonitorW(const WCHAR* pName, const WCHAR* pEnvironment, const WCHAR* pMonitorName);
BOOL DeleteMonitorA(const char* pName, const char* pEnvironment, const char* pMonitorName);

// Jobs. StartDocPrinter (level 1) answers the job id (0 on failure).
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, BYTE* pDocInfo);
DWORD StartDocPrinterA(HANDLE hPrinter, DWORD Level, BYTE* pDocInfo);
BOOL StartPagePrinter(HANDLE hPrinter);
BOOL EndPagePrinter(HANDLE hPrinter);
BOOL WritePrinter(HANDLE hPrinter, const void* pBuf, DWORD cbBuf, DWORD* pcWritten);
BOOL EndDocPrinter(HANDLE hPrinter);
BOOL AbortPrinter(HANDLE hPrinter);
// On a handle opened as "Printer,Job N": the job's data from where the
// last read ended; 0 bytes read at its end. The job's own print, while the
// job is still spooled, waits for more data until the document ends.
// A spooled job's file that no longer holds what was spooled fails with
// ERROR_SPOOL_FILE_NOT_FOUND.
BOOL ReadPrinter(HANDLE hPrinter, void* pBuf, DWORD cbBuf, DWORD* pNoBytesRead);
// Levels 1 and 2.
BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD cbBuf, DWORD* pcbNeeded);
BOOL GetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD cbBuf, DWORD* pcbNeeded);
// Level 0 with a JOB_CONTROL_* command; levels 1 and 2 set the document
// name, status, priority, total and printed pages.
BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD Command);
BOOL SetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD Command);
BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, BYTE* pJob, DWORD cbBuf, DWORD* pcbNeeded,
               DWORD* pcReturned);
BOOL EnumJobsA(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, BYTE* pJob, DWORD cbBuf, DWORD* pcbNeeded,
               DWORD* pcReturned);

// Calls the printer driver's configuration library: DocumentProperties
// answers its DrvDocumentProperties (or DrvDocumentPropertySheets with a
// DOCUMENTPROPERTYHEADER and no sheet), AdvancedDocumentProperties its
// DrvAdvancedDocumentProperties, DeviceCapabilities its
// DrvDeviceCapabilities (the printer opened by the device name),
// PrinterProperties its PrinterProperties. Without a library or entry:
// -1 (FALSE for PrinterProperties) with ERROR_UNKNOWN_PRINTER_DRIVER.
LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, const WCHAR* pDeviceName, DEVMODEW* pDevModeOutput,
                         const DEVMODEW* pDevModeInput, DWORD fMode);
// The ANSI form: DEVMODEA records in and out (the size query answers the
// ANSI record's size, 64 bytes less than the wide one).
LONG DocumentPropertiesA(HWND hWnd, HANDLE hPrinter, const char* pDeviceName, DEVMODEA* pDevModeOutput,
                         const DEVMODEA* pDevModeInput, DWORD fMode);
LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, const WCHAR* pDeviceName, DEVMODEW* pDevModeOutput,
                                 const DEVMODEW* pDevModeInput);
INT DeviceCapabilitiesW(const WCHAR* pDevice, const WCHAR* pPort, WORD fwCapability, WCHAR* pOutput,
                        const DEVMODEW* pDevMode);
BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter);

constexpr DWORD ERROR_PRINTER_DRIVER_IN_USE = 3001;
constexpr DWORD ERROR_PRINT_MONITOR_IN_USE = 3008;
constexpr DWORD ERROR_SPOOL_FILE_NOT_FOUND = 3002;
constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;
constexpr DWORD ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED = 3005;
constexpr DWORD ERROR_PRINT_MONITOR_ALREADY_INSTALLED = 3006;
constexpr DWORD ERROR_UNKNOWN_PRINT_MONITOR = 3000;
constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;

namespace spooler {

// --- For the graphics engine (shapes of engine::PrinterService) ---
// True for a printer handle of this process's spooler.
bool isPrinterHandle(HANDLE printer);
// EngGetPrinterData: GetPrinterDataW's answer.
DWORD getPrinterData(HANDLE printer, const WCHAR* name, DWORD* type, BYTE* data, DWORD size, DWORD* needed);
// EngWritePrinter: WritePrinter into the handle's current job.
BOOL writeToJob(HANDLE printer, const void* data, DWORD size, DWORD* written);
// EngCheckAbort: TRUE when the handle's current job was cancelled or
// deleted (FALSE without a job).
BOOL jobAborted(HANDLE printer);

// --- Jobs ---
// The job's spool data file and record (host paths).
std::string spoolFilePath(DWORD jobId);
// The job's data as spooled so far (empty when there is no such job).
std::vector<BYTE> jobData(DWORD jobId);
// The handle's current job id (0: none).
DWORD currentJob(HANDLE printer);

// What the spooler does with a job once its document has ended and it is
// not paused. The default sends it through the printer's print processor:
// the built-in "WinPrint" copies RAW and TEXT jobs to the printer's port;
// any other processor is run through a registered runner. A job that was
// printed is then deleted unless the printer keeps printed jobs.
// A raw or text job prints while it is spooled instead: its print starts
// with its document and follows the writer, unless its printer is paused,
// queues or completes jobs first (PRINTER_ATTRIBUTE_QUEUED,
// PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST), or its processor has a runner.
using PrintProcessorRunner = std::function<BOOL(const std::u16string& printer, DWORD jobId,
                                                const std::u16string& datatype)>;
// Registers the runner of a print processor by name (null removes it).
void setPrintProcessorRunner(const std::u16string& processor, PrintProcessorRunner runner);
// Runs the job now (as the spooler does after EndDocPrinter): TRUE when
// the processor printed it.
BOOL printJob(DWORD jobId);

// --- Ports ---
// Where a port's bytes go. A port named by a path ("C:\out.prn") is that
// file; "FILE:" is the job's output file; any other port ("USB001",
// "LPT1:") goes to its registered writer, or without one to
// <root>/spool/<port>.port (so a test can read what was printed).
using PortWriter = std::function<BOOL(const std::u16string& port, const BYTE* data, DWORD size)>;
void setPortWriter(const std::u16string& port, PortWriter writer);
// Host path of the file a port without a writer collects its bytes in.
std::string portFilePath(const std::u16string& port);
// Sends bytes to a port as the built-in processor does.
BOOL writeToPort(const std::u16string& port, const std::u16string& outputFile, const BYTE* data, DWORD size);
// How the device at a port is brought back to the start of a command after
// a job's stream was cut anywhere (the job cancelled, failed or its process
// gone after the port took part of it): `zeros` zero bytes, enough to
// complete the longest command the cut can leave open, then `tail` (the
// command that ejects the sheet), at most 32 bytes; at most 16 MiB of zeros are kept.
struct PortEnding {
    DWORD zeros = 0;
    std::vector<BYTE> tail;
};

// Sends a job's spooled data to a port as writeToPort does, read and
// written in pieces so that memory does not grow with the job (a job
// without data is one empty write). Called by the print of a job printing
// while spooled, it sends each piece as the writer completes it and drops
// it from the spool once the port took it. A file that no longer holds
// what was spooled fails with ERROR_SPOOL_FILE_NOT_FOUND.
// One job at a time sends to a device port (not a file), across every
// process of the machine: the job holds the port from its first piece to
// its end, and another job waits meanwhile, shown in the queue as waiting
// (not printing), its writer spooling on. A job that leaves the port with
// its stream cut sends `ending` (when given) before it lets go; when its
// process died holding the port, the next job sends the dead one's ending
// before its own first byte.
// `atPort`, when given, is called once the job holds its port, before
// the job's first byte (the moment the job starts at the port); false
// gives the job up there (ERROR_PRINT_CANCELLED) with nothing sent.
// A job printed by another job's print processor (the pages a document
// plays) holds the other job waiting with it.
BOOL sendJobToPort(DWORD jobId, const std::u16string& port, const std::u16string& outputFile,
                   const PortEnding* ending = nullptr, const std::function<bool()>& atPort = {});

// Datatypes a print processor was registered with ("Datatypes" value).
std::vector<std::u16string> printProcessorDatatypes(const std::u16string& processor);
// Sets them (used by a processor's installer or a test).
bool setPrintProcessorDatatypes(const std::u16string& processor, const std::vector<std::u16string>& datatypes);

// The registry key paths (under HKEY_LOCAL_MACHINE).
std::u16string printerKeyPath(const std::u16string& printer);
std::u16string driverKeyPath(const std::u16string& driver);
std::u16string printProcessorKeyPath(const std::u16string& processor);
std::u16string monitorKeyPath(const std::u16string& monitor);

}  // namespace spooler
