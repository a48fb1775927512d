/*
 * Runs an uninstall script kept in the registry: one key holds ItemCount and, for each item n, the
 * values Action1, Data1, Name1 and so on. Items are read in order, and each one's name and
 * progress go out through the ScriptView callbacks. An item's action starts a program, starts
 * another package's UninstallString, or marks a directory to remove at the end. Every command
 * passes through safeCommandLine before CreateProcessA.
 */
#include "setup/uninstall/script.h"

#include <cstdio>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/files/fileapi.h"
#include "platform/ipc/process.h"
#include "platform/registry/shell.h"

namespace tvnuninstall {

namespace {

constexpr DWORD kActionMax = 259;
constexpr DWORD kTextMax = 2048;

// A text value, or "" when it is missing, not text or longer than max.
std::string readText(HUSKEY key, const std::string& name, DWORD max) {
    // The buffer has one byte more than max, so a terminator fits after a value of exactly max
    // bytes; the returned size is clamped to max before terminating.
    std::vector<char> buf(max + 1, 0);
    DWORD size = max, type = 0;
    if (SHRegQueryUSValueA(key, name.c_str(), &type, buf.data(), &size, TRUE, nullptr, 0) != ERROR_SUCCESS)
        return "";
    if (type != REG_SZ && type != REG_EXPAND_SZ) return "";
    buf[size < max ? size : max] = '\0';
    return std::string(buf.data());
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Starts a command line and waits for it, keeping the dialog alive.
void runAndWait(const std::string& command, INT show, const ScriptView& view) {
    std::string line = safeCommandLine(command);
    if (line.empty()) return;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si,
                        &pi))
        return;  // a program that cannot be started is skipped
    DWORD code = STILL_ACTIVE;
    // Polls until the process exits or its exit code can no longer be read, running the pump
    // callback each turn and yielding with Sleep(0).
    while (GetExitCodeProcess(pi.hProcess, &code) && code == STILL_ACTIVE) {
        if (view.pump) view.pump();
        Sleep(0);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

}  // namespace

std::string safeCommandLine(const std::string& command) {
    size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    std::string program, rest;
    if (command[start] == '"') {
        size_t close = command.find('"', start + 1);
        if (close == std::string::npos) return "";
        program = command.substr(start + 1, close - start - 1);
        rest = command.substr(close + 1);
    } else {
        // An unquoted program runs up to its ".exe", blanks and all, so the
        // blanks of its folder cannot make another program run.
        std::string lower = command;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        size_t exe = lower.find(".exe", start);
        size_t end = exe != std::string::npos ? exe + 4 : command.find_first_of(" \t", start);
        if (end == std::string::npos) end = command.size();
        program = command.substr(start, end - start);
        rest = command.substr(end);
    }
    // Only a program named by its whole path is started.
    bool absolute = program.size() > 3 && program[1] == ':' && (program[2] == '\\' || program[2] == '/');
    if (!absolute || program.find('"') != std::string::npos) return "";
    return "\"" + program + "\"" + rest;
}

RunResult runUninstallScript(const std::string& listKey, const std::string& keyName, bool silent,
                             const ScriptView& view) {
    const std::string keyPath = listKey + keyName;
    HUSKEY key = 0;
    if (SHRegOpenUSKeyA(keyPath.c_str(), KEY_ALL_ACCESS, 0, &key, TRUE) != ERROR_SUCCESS) return RunResult::NoScript;
    DWORD count = 0, size = sizeof count, type = 0;
    if (SHRegQueryUSValueA(key, "ItemCount", &type, &count, &size, TRUE, nullptr, 0) != ERROR_SUCCESS ||
        type != REG_DWORD) {
        SHRegCloseUSKey(key);
        return RunResult::NoItemCount;
    }
    if (count > kMaxItems) count = kMaxItems;
    std::string removeDir;
    for (DWORD i = 1; i <= count; ++i) {
        // Progress is reported before each item from the second on: with count 4, items 2, 3 and 4
        // report 50, 75 and 100.
        if (i > 1 && view.progress) view.progress(static_cast<int>(uint64_t(100) * i / count));
        std::string n = std::to_string(i);
        std::string action = readText(key, "Action" + n, kActionMax);
        if (action.empty()) continue;
        std::string data = readText(key, "Data" + n, kTextMax);
        if (data.empty()) continue;
        std::string name = readText(key, "Name" + n, kTextMax);
        if (!name.empty() && view.status) view.status(name);
        // Actions are matched by substring, so one action text can trigger several steps, in the
        // order Run, Uninstall, Remove; a silent run starts Run programs minimized.
        if (contains(action, "Run")) runAndWait(data, silent ? SW_SHOWMINIMIZED : SW_SHOWNORMAL, view);
        if (contains(action, "Uninstall")) {
            HUSKEY other = 0;
            std::string otherPath = listKey + data;
            if (SHRegOpenUSKeyA(otherPath.c_str(), KEY_ALL_ACCESS, 0, &other, TRUE) == ERROR_SUCCESS) {
                std::string command = readText(other, "UninstallString", kTextMax);
                SHRegCloseUSKey(other);
                // In silent mode " -a" is appended before the command is checked and started.
                if (!command.empty()) runAndWait(silent ? command + " -a" : command, SW_SHOWNORMAL, view);
            }
        }
        if (contains(action, "Remove")) removeDir = data;
    }
    SHRegCloseUSKey(key);
    // Only the last Remove item's directory is kept. It is removed after the script key is closed,
    // and RemoveDirectoryA removes only an empty directory.
    if (!removeDir.empty()) RemoveDirectoryA(removeDir.c_str());
    return RunResult::Complete;
}

}  // namespace tvnuninstall
