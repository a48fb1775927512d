/*
 * Starts programs either by calling an in-process handler registered under a normalized name or by
 * spawning a binary found on a search path, and exposes both through process handles. A call is
 * resolved to a handler or binary, turned into a ProgramStart record by launchStart, then run by
 * launch, which appends the record to a shared list that tests read back. Each started program has
 * one ProcState shared by its process and thread handles, and polling reaps the child and stores
 * its exit code. Children that lose every handle before ending are queued and reaped before the
 * next spawn. Spawned children receive their command line, show command and directory through
 * environment variables read here.
 */
#include "platform/ipc/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/ipc/cmdline.h"
#include "platform/ipc/sync.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// These variables carry a start's details to the child; launch strips inherited copies so a
// grandchild never sees its parent's values.
constexpr const char* kEnvCommandLine = "K3820_COMMAND_LINE";
constexpr const char* kEnvShow = "K3820_SHOW_COMMAND";
constexpr const char* kEnvDirectory = "K3820_CURRENT_DIRECTORY";

// A child started with a current directory takes it on at load.
struct ChildSetup {
    // Runs during static initialization, so the directory is in place before the program's own
    // code starts.
    ChildSetup() {
        if (const char* d = std::getenv(kEnvDirectory); d && *d) machine::setCurrentDirectory(d);
    }
} g_childSetup;

// The shared state of a started process (both its handles point here).
struct ProcState {
    std::mutex lock;
    pid_t pid = 0;  // 0: a recorded start, done at once
    bool done = false;
    // Stays STILL_ACTIVE until poll sees the end, or until a handler start stores its return
    // value.
    DWORD exitCode = STILL_ACTIVE;

    ~ProcState();
    // Reaps the child when it has ended (block: wait for it).
    void poll(bool block) {
        std::lock_guard<std::mutex> hold(lock);
        // Handler starts are already done and have pid 0, so there is nothing to wait for.
        if (done || pid <= 0) return;
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            done = true;
            // A normal exit keeps the status byte; a crash signal becomes 0xC0000005 and any other
            // signal 1.
            if (WIFEXITED(status))
                exitCode = static_cast<DWORD>(WEXITSTATUS(status));
            else if (WIFSIGNALED(status))
                exitCode = (WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGBUS) ? 0xC0000005u : 1u;
        } else if (r < 0) {
            done = true;  // not our child any more
            if (exitCode == STILL_ACTIVE) exitCode = 0;
        }
    }
};

std::mutex g_orphanLock;
std::vector<pid_t>& orphans() {
    static auto* v = new std::vector<pid_t>;
    return *v;
}

ProcState::~ProcState() {
    // The last handle going away while the child still runs would leave it unreaped, so its pid is
    // queued for reapOrphans.
    if (!done && pid > 0) {
        std::lock_guard<std::mutex> hold(g_orphanLock);
        orphans().push_back(pid);
    }
}

// Children whose handles were closed before they ended are reaped later.
void reapOrphans() {
    std::lock_guard<std::mutex> hold(g_orphanLock);
    auto& v = orphans();
    for (size_t i = 0; i < v.size();) {
        int status;
        pid_t r = ::waitpid(v[i], &status, WNOHANG);
        // An error also drops the pid, since it can no longer be waited for.
        if (r == v[i] || r < 0) {
            v[i] = v.back();
            v.pop_back();
        } else {
            ++i;
        }
    }
}

class ProcessObject : public WaitableObject {
public:
    // Both handles from CreateProcessA wrap the same state, so waiting on either sees the same
    // end.
    explicit ProcessObject(std::shared_ptr<ProcState> s) : state(std::move(s)) {}
    DWORD tryWait() override { return isSignalled() ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
    bool isSignalled() override {
        state->poll(false);
        std::lock_guard<std::mutex> hold(state->lock);
        return state->done;
    }
    std::shared_ptr<ProcState> state;
};

struct Registry {
    std::mutex lock;
    // Handlers are keyed by programKey; starts holds every launch, handler or spawn, in order.
    std::map<std::string, ipc::ProgramHandler> handlers;
    std::vector<ipc::ProgramStart> starts;
};
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

// "C:\X\RomFlash.EXE" -> "romflash.exe"; "portshare" -> "portshare.exe".
std::string programKey(std::string_view word) {
    size_t cut = word.find_last_of("\\/");
    std::string base = asciiLower(cut == std::string_view::npos ? word : word.substr(cut + 1));
    // Keys starting with '*' (extension patterns such as "*.txt") or ending with ':' (URL schemes)
    // stay as written, as do names that already have an extension.
    if (!base.empty() && base[0] != '*' && base.back() != ':' && base.find('.') == std::string::npos) base += ".exe";
    return base;
}

bool isProgramKey(const std::string& key) {
    return key.size() > 4 && (key.compare(key.size() - 4, 4, ".exe") == 0 || key.compare(key.size() - 4, 4, ".com") == 0);
}

std::string binaryFor(const std::string& key) {
    // Only .exe and .com keys map to binaries, and the suffix is dropped: "romflash.exe" is looked
    // for as "<dir>/romflash".
    if (!isProgramKey(key)) return "";
    std::string stem = key.substr(0, key.size() - 4);
    // K3820_BIN_PATH, else the folder of the running program (build/<preset>/bin
    // holds every program of the suite, tests included).
    const char* env = std::getenv("K3820_BIN_PATH");
    std::string paths;
    if (env && *env) {
        paths = env;
    } else {
        std::error_code ec;
        paths = fs::read_symlink("/proc/self/exe", ec).parent_path().string();
    }
    size_t start = 0;
    // The search path is colon separated; empty entries are skipped, and the <= bound lets the
    // entry after the last colon be tried.
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        std::string dir = paths.substr(start, end - start);
        if (!dir.empty()) {
            fs::path candidate = fs::path(dir) / stem;
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
        start = end + 1;
    }
    return "";
}

struct Resolved {
    std::string word;  // the program word as written
    ipc::ProgramHandler handler;
    std::string binary;
    bool found() const { return handler || !binary.empty(); }
};

Resolved resolveWord(std::string_view word) {
    Resolved r;
    r.word = std::string(word);
    std::string key = programKey(word);
    {
        Registry& reg = registry();
        std::lock_guard<std::mutex> hold(reg.lock);
        auto it = reg.handlers.find(key);
        if (it != reg.handlers.end()) r.handler = it->second;
    }
    // A registered handler always wins over a binary of the same name.
    if (!r.handler) r.binary = binaryFor(key);
    return r;
}

// Finds the program of a command line as the platform does: a quoted
// first word as is; an unquoted one cut at each blank in turn.
Resolved resolveCommand(std::string_view line) {
    size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
    line = line.substr(lead);
    if (!line.empty() && line[0] == '"') return resolveWord(ipc::commandProgram(line));
    Resolved first;
    // Example: C:\Program Files\a.exe /x tries "C:\Program", then "C:\Program Files\a.exe",
    // stopping at the first found; when none is found, the shortest attempt is returned so callers
    // still have a word, with found() false.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != ' ' && line[i] != '\t') continue;
        if (i == 0) continue;
        Resolved r = resolveWord(line.substr(0, i));
        if (r.found()) return r;
        if (first.word.empty()) first = r;
    }
    return first;
}

// Starts a resolved program; fills the process state. Returns an error code.
DWORD launch(const Resolved& r, ipc::ProgramStart& start, std::shared_ptr<ProcState>& state) {
    state = std::make_shared<ProcState>();
    if (r.handler) {
        // Handler starts are recorded before the handler runs, so a handler reading programStarts
        // already sees itself; it runs on the caller's thread and its return value becomes the
        // exit code.
        start.recorded = true;
        {
            Registry& reg = registry();
            std::lock_guard<std::mutex> hold(reg.lock);
            reg.starts.push_back(start);
        }
        DWORD code = r.handler(start);
        state->done = true;
        state->exitCode = code;
        return ERROR_SUCCESS;
    }
    // Each spawn first clears out any finished orphans.
    reapOrphans();
    std::vector<std::string> argvStore;
    // argv[0] is the resolved binary path, not the word as written; the other arguments come from
    // the split command line.
    argvStore.push_back(r.binary);
    for (size_t i = 1; i < start.args.size(); ++i) argvStore.push_back(start.args[i]);
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        bool ours = false;
        // Compares whole "NAME=" prefixes, so a variable that merely starts with the same letters
        // is kept.
        for (const char* k : {kEnvCommandLine, kEnvShow, kEnvDirectory})
            if (entry.substr(0, std::strlen(k) + 1) == std::string(k) + "=") ours = true;
        if (!ours) envStore.emplace_back(entry);
    }
    envStore.push_back(std::string(kEnvCommandLine) + "=" + start.commandLine);
    envStore.push_back(std::string(kEnvShow) + "=" + std::to_string(start.showCommand));
    if (!start.currentDirectory.empty()) envStore.push_back(std::string(kEnvDirectory) + "=" + start.currentDirectory);
    // The child must find the same machine even when the root came from the default.
    bool hasRoot = false;
    for (auto& e : envStore) hasRoot = hasRoot || e.rfind("K3820_ROOT=", 0) == 0;
    if (!hasRoot) envStore.push_back("K3820_ROOT=" + machine::root().string());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, r.binary.c_str(), nullptr, nullptr, argv.data(), envp.data());
    // ENOENT maps to file-not-found; every other spawn failure maps to a bad-format error.
    if (rc != 0) return rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_BAD_FORMAT;
    state->pid = pid;
    start.processId = static_cast<DWORD>(pid);
    Registry& reg = registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    // Spawned starts are recorded after the spawn so the record carries the child's pid.
    reg.starts.push_back(start);
    return ERROR_SUCCESS;
}

// Launches what was resolved, recording the start as the call made it.
DWORD launchStart(const Resolved& r, const std::string& how, const std::string& program,
                  const std::string& commandLine, const std::string& directory, INT show, const std::string& verb,
                  std::shared_ptr<ProcState>& state) {
    ipc::ProgramStart start;
    start.how = how;
    start.program = program;
    start.commandLine = commandLine;
    // args[0] is the program word as the command line splits it; launch replaces it in argv.
    start.args = ipc::splitCommandLine(commandLine);
    start.currentDirectory = directory;
    start.verb = verb;
    start.showCommand = show;
    return launch(r, start, state);
}

// The common road of the three calls. Returns an error code.
DWORD startProgram(const std::string& how, LPCSTR applicationName, const std::string& commandLine,
                   const std::string& directory, INT show, const std::string& verb,
                   std::shared_ptr<ProcState>& state) {
    // An application name alone decides the program; the command line is still passed on
    // unchanged.
    Resolved r = applicationName && *applicationName ? resolveWord(applicationName) : resolveCommand(commandLine);
    if (!r.found()) return ERROR_FILE_NOT_FOUND;
    return launchStart(r, how, r.word, commandLine, directory, show, verb, state);
}

std::shared_ptr<ProcState> stateOf(HANDLE h) {
    auto obj = handleAs<ProcessObject>(h);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return obj->state;
}

}  // namespace

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, void*, void*, BOOL, DWORD, void*,
                    LPCSTR currentDirectory, STARTUPINFOA* startupInfo, PROCESS_INFORMATION* pi) {
    if ((!applicationName || !*applicationName) && (!commandLine || !*commandLine)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With no command line, the quoted application name becomes the line, so the child's first
    // argument is that name.
    std::string line = commandLine && *commandLine ? commandLine : ipc::quoteArgument(applicationName);
    INT show = SW_SHOWDEFAULT;
    if (startupInfo && (startupInfo->dwFlags & STARTF_USESHOWWINDOW)) show = startupInfo->wShowWindow;
    std::shared_ptr<ProcState> state;
    DWORD err = startProgram("CreateProcess", applicationName, line, currentDirectory ? currentDirectory : "", show, "",
                             state);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return FALSE;
    }
    // Two handle objects over one state; the process and thread ids are both the child's pid, or 0
    // for a handler start.
    HANDLE hp = handleInsert(std::make_shared<ProcessObject>(state));
    HANDLE ht = handleInsert(std::make_shared<ProcessObject>(state));
    if (pi) {
        pi->hProcess = hp;
        pi->hThread = ht;
        pi->dwProcessId = static_cast<DWORD>(state->pid);
        pi->dwThreadId = static_cast<DWORD>(state->pid);
    } else {
        // With nowhere to return them the handles are closed at once, and a child still running is
        // then queued as an orphan.
        CloseHandle(hp);
        CloseHandle(ht);
    }
    return TRUE;
}

UINT WinExec(LPCSTR commandLine, UINT showCommand) {
    if (!commandLine || !*commandLine) return ERROR_FILE_NOT_FOUND;
    std::shared_ptr<ProcState> state;
    DWORD err = startProgram("WinExec", nullptr, commandLine, "", static_cast<INT>(showCommand), "", state);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        // Every failure but a bad format reports file-not-found.
        return err == ERROR_BAD_FORMAT ? ERROR_BAD_FORMAT : ERROR_FILE_NOT_FOUND;
    }
    // A value above 31 is what WinExec callers read as success.
    return 33;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCommand) {
    if (!file || !*file) return SE_ERR_FNF;
    std::string key = programKey(file);
    std::string line = ipc::quoteArgument(file);
    if (parameters && *parameters) line += std::string(" ") + parameters;
    std::string dir = directory ? directory : "";
    std::string how = "ShellExecute";
    std::string v = verb ? verb : "";
    std::shared_ptr<ProcState> state;
    DWORD err;
    std::string_view f(file);
    size_t scheme = f.find(':');
    // scheme > 1 keeps a drive letter as in "C:\x" from looking like an address; only "://" forms
    // and mailto count.
    bool url = scheme != std::string_view::npos && scheme > 1 &&
               (f.substr(scheme, 3) == "://" || asciiLower(f.substr(0, scheme)) == "mailto");
    if (url) {
        // An address: the handler registered for its scheme ("http:").
        std::string schemeKey = asciiLower(f.substr(0, scheme + 1));
        Resolved r;
        {
            Registry& reg = registry();
            std::lock_guard<std::mutex> hold(reg.lock);
            auto it = reg.handlers.find(schemeKey);
            if (it != reg.handlers.end()) r.handler = it->second;
        }
        if (!r.handler) return SE_ERR_NOASSOC;
        r.word = file;
        err = launchStart(r, how, file, line, dir, showCommand, v, state);
    } else if (isProgramKey(key)) {
        // Programs take the command-line road; the quoted file makes resolveCommand treat it as
        // one word.
        err = startProgram(how, nullptr, line, dir, showCommand, v, state);
    } else {
        // A document: its own handler, else the handler of its extension.
        Resolved r = resolveWord(file);
        if (!r.handler) {
            size_t dot = key.rfind('.');
            if (dot != std::string::npos) {
                std::string pattern = "*";
                // Example: "Notes.TXT" has key "notes.txt", so the pattern "*.txt" is tried.
                pattern.append(key, dot, std::string::npos);
                r = resolveWord(pattern);
            }
            // The record keeps the document as written rather than the pattern.
            r.word = file;
        }
        if (!r.handler) return SE_ERR_NOASSOC;
        err = launchStart(r, how, file, line, dir, showCommand, v, state);
    }
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return SE_ERR_FNF;
    }
    // A value above 32 means success to ShellExecute callers; failures return SE_ERR_FNF or
    // SE_ERR_NOASSOC.
    return 42;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    auto s = stateOf(process);
    if (!s || !exitCode) {
        // An unknown handle has already set ERROR_INVALID_HANDLE in stateOf.
        if (s) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Polls without blocking, so a running child reads STILL_ACTIVE.
    s->poll(false);
    std::lock_guard<std::mutex> hold(s->lock);
    *exitCode = s->done ? s->exitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    auto s = stateOf(process);
    if (!s) return FALSE;
    s->poll(false);
    {
        std::lock_guard<std::mutex> hold(s->lock);
        // Finished processes, every handler start included, cannot be terminated.
        if (s->done) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        ::kill(s->pid, SIGKILL);
    }
    // Blocks until the killed child is reaped; the caller's code then replaces the one poll
    // derived from the signal.
    s->poll(true);
    std::lock_guard<std::mutex> hold(s->lock);
    s->exitCode = exitCode;
    return TRUE;
}

DWORD GetProcessId(HANDLE process) {
    auto s = stateOf(process);
    return s ? static_cast<DWORD>(s->pid) : 0;
}

// Only the low 8 bits reach the host's exit status: ExitProcess(256) exits with 0.
void ExitProcess(UINT exitCode) { std::exit(static_cast<int>(exitCode & 0xFF)); }

LPCSTR GetCommandLineA() {
    // Computed once per process: the command line handed over by launch when present, else rebuilt
    // from /proc/self/cmdline by quoting each argument and joining with spaces.
    static const std::string line = [] {
        if (const char* env = std::getenv(kEnvCommandLine)) return std::string(env);
        std::ifstream f("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::string out;
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\0', start);
            if (end == std::string::npos) end = all.size();
            if (!out.empty()) out += ' ';
            out += ipc::quoteArgument(all.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }();
    return line.c_str();
}

void GetStartupInfoA(STARTUPINFOA* info) {
    if (!info) return;
    std::memset(info, 0, sizeof *info);
    info->cb = sizeof *info;
    // The show command is reported only when a parent started this process through launch;
    // otherwise dwFlags stays 0.
    if (const char* show = std::getenv(kEnvShow)) {
        info->dwFlags = STARTF_USESHOWWINDOW;
        info->wShowWindow = static_cast<WORD>(std::atoi(show));
    }
}

namespace ipc {

void registerProgram(std::string_view originalName, ProgramHandler handler) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    // A second registration under the same normalized name replaces the first; "RomFlash" and
    // "C:\x\romflash.exe" share one key.
    reg.handlers[programKey(originalName)] = std::move(handler);
}

void unregisterProgram(std::string_view originalName) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    reg.handlers.erase(programKey(originalName));
}

void clearPrograms() {
    Registry& reg = registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    reg.handlers.clear();
}

std::vector<ProgramStart> programStarts() {
    Registry& reg = registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    // Returns a copy, so callers can inspect it while starts continue.
    return reg.starts;
}

void clearProgramStarts() {
    Registry& reg = registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    reg.starts.clear();
}

std::string programBinary(std::string_view originalName) { return binaryFor(programKey(originalName)); }

}  // namespace ipc
