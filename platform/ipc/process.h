// Starting and stopping programs by their original names.
//
//   STARTUPINFOA si{}; si.cb = sizeof si; si.dwFlags = STARTF_USESHOWWINDOW; si.wShowWindow = SW_HIDE;
//   PROCESS_INFORMATION pi{};
//   char cmd[] = "\"C:\\WINNT\\system32\\Portshare.exe\" -u";
//   if (CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
//       WaitForSingleObject(pi.hProcess, INFINITE);      // platform/ipc/sync.h
//       DWORD code; GetExitCodeProcess(pi.hProcess, &code);
//       CloseHandle(pi.hProcess); CloseHandle(pi.hThread);
//   }
//   WinExec("romflash.exe /silent", SW_SHOWNORMAL);      // > 31 when started
//   ShellExecuteA(0, "open", "tvnk3820.exe", "/setup", nullptr, SW_SHOW);   // > 32 when started
//
// A program is found by the file name of its first command-line word,
// whatever folder precedes it: "romflash.exe" -> a handler registered with
// ipc::registerProgram, else the executable "romflash" in a folder of
// K3820_BIN_PATH (build/<preset>/bin), or, without that variable, in the
// running program's own folder. An unquoted first word with blanks
// is tried word by word, as the platform does ("C:\Program Files\x.exe").
// The child gets the machine root, its whole command line (GetCommandLineA),
// its show command (GetStartupInfoA) and its current directory; its host
// argv is the command line split with the platform's rules.
// ShellExecute of a non-program file looks for a handler registered for the
// file name or for "*.<extension>", an address ("http://...", "mailto:...")
// for its scheme ("http:"); SE_ERR_NOASSOC otherwise.
// Every start is kept in ipc::programStarts() for tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

// Show commands (also for ShowWindow).
constexpr INT SW_HIDE = 0;
constexpr INT SW_SHOWNORMAL = 1;
constexpr INT SW_NORMAL = 1;
constexpr INT SW_SHOWMINIMIZED = 2;
constexpr INT SW_SHOWMAXIMIZED = 3;
constexpr INT SW_MAXIMIZE = 3;
constexpr INT SW_SHOWNOACTIVATE = 4;
constexpr INT SW_SHOW = 5;
constexpr INT SW_MINIMIZE = 6;
constexpr INT SW_SHOWMINNOACTIVE = 7;
constexpr INT SW_SHOWNA = 8;
constexpr INT SW_RESTORE = 9;
constexpr INT SW_SHOWDEFAULT = 10;

// ShellExecute failure values (a success is above 32).
constexpr UINT SE_ERR_FNF = 2;
constexpr UINT SE_ERR_PNF = 3;
constexpr UINT SE_ERR_ACCESSDENIED = 5;
constexpr UINT SE_ERR_NOASSOC = 31;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// commandLine may be modified by the platform; ours leaves it alone.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, void* processAttributes, void* threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, void* environment, LPCSTR currentDirectory,
                    STARTUPINFOA* startupInfo, PROCESS_INFORMATION* processInformation);
// > 31 on success; ERROR_FILE_NOT_FOUND (2) when the program is unknown.
UINT WinExec(LPCSTR commandLine, UINT showCommand);
// > 32 on success (a pseudo instance value), else an SE_ERR_ value.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCommand);

// STILL_ACTIVE while the process runs, then its exit code.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
// Ends the process at once with the given exit code.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetProcessId(HANDLE process);
[[noreturn]] void ExitProcess(UINT exitCode);

// This process's command line: as its starter gave it, or built from argv.
LPCSTR GetCommandLineA();
void GetStartupInfoA(STARTUPINFOA* info);

namespace ipc {

struct ProgramStart {
    std::string how;               // "CreateProcess", "WinExec" or "ShellExecute"
    std::string program;           // the program word as written
    std::string commandLine;       // the whole command line
    std::vector<std::string> args; // split with the platform's rules
    std::string currentDirectory;  // Windows path ("" = the starter's)
    std::string verb;              // ShellExecute's verb
    INT showCommand = SW_SHOWNORMAL;
    bool recorded = false;         // handled by a registered handler
    DWORD processId = 0;           // host pid of a started binary
};

// A handler plays the program inside the caller: it runs at once and its
// result is the process's exit code.
using ProgramHandler = std::function<DWORD(const ProgramStart&)>;

// originalName: "romflash.exe", "Portshare.exe" (no folder; case ignored),
// "*.htm" for documents or "http:" for addresses opened with ShellExecute.
void registerProgram(std::string_view originalName, ProgramHandler handler);
void unregisterProgram(std::string_view originalName);
void clearPrograms();

std::vector<ProgramStart> programStarts();
void clearProgramStarts();

// Host path of the built binary an original program name maps to ("" if none).
std::string programBinary(std::string_view originalName);

}  // namespace ipc
