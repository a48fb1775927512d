#include "controlcentre/services/ocrclient.h"

#include <cstring>
#include <functional>

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/dde/dde.h"
#include "platform/ipc/atom.h"
#include "platform/ipc/globalmem.h"
#include "platform/ipc/process.h"
#include "platform/ipc/sync.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"

namespace {

constexpr char kWindowClass[] = "TvnOcrClient";
// The OCR program's conversation window.
constexpr char kServerWindowClass[] = "IrisOcrServer";
// How long a program this client started may take to show its window: only
// a program that hangs takes this long.
constexpr DWORD kProgramStartLimitMs = 120000;
// How long a program this client started, told to end, may take to end.
constexpr DWORD kProgramEndLimitMs = 20000;
// How long the server is given to answer the end of the conversation.
constexpr DWORD kTerminateAnswerMs = 1000;

// Waits for a message of the kind posted to the window, at most timeout
// (0: looks once); false when none came, or when stop() held first.
bool waitForPost(HWND window, UINT message, DWORD timeout, MSG& msg, const std::function<bool()>& stop = {}) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (PeekMessageA(&msg, window, message, message, PM_REMOVE)) return true;
        if ((stop && stop()) || GetTickCount() - start >= timeout) return false;
        Sleep(1);
    }
}

void registerClientClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kWindowClass;
    WNDCLASSEXA existing{};
    if (!GetClassInfoExA(0, kWindowClass, &existing)) RegisterClassExA(&wc);
}

// The path registered for the OCR program ("" when none).
std::string registeredProgram() {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Readiris.exe", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char path[260] = {};
    DWORD size = sizeof path - 1, type = 0;
    LONG r = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    path[sizeof path - 1] = 0;
    return path;
}

}  // namespace

COCRClient::COCRClient() {
    registerClientClass();
    HWND h = CreateWindowExA(0, kWindowClass, "OCRClient", 0, 100, 100, 100, 100, 0, 0, 0, nullptr);
    if (h) SubclassWindow(h);
    Connect();
    if (m_connected) return;
    std::string program = registeredProgram();
    if (program.empty()) return;
    // The registered path is one program: quoted, so a folder with blanks
    // cannot start another program.
    std::string commandLine = program.front() == '"' ? program : "\"" + program + "\"";
    commandLine += " -nologo";
    m_started = 1;
    StartOCRProgram(commandLine, SW_HIDE);
    Connect();
}

COCRClient::~COCRClient() {
    Close();
    if (m_hWnd) DestroyWindow();
}

void COCRClient::Connect() {
    ATOM app = GlobalAddAtomA("IRIS");
    ATOM topic = GlobalAddAtomA("IOCR");
    m_searching = 1;
    SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, m_hWnd, MAKELPARAM(app, topic));
    m_searching = 0;
    GlobalDeleteAtom(app);
    GlobalDeleteAtom(topic);
}

LRESULT COCRClient::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DDE_ACK) {
        OnAck(HWND(wParam), lParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void COCRClient::OnAck(HWND sender, LPARAM atoms) {
    if (!m_searching) return;
    ATOM app = LOWORD(atoms), topic = HIWORD(atoms);
    char appName[256] = {}, topicName[256] = {};
    GlobalGetAtomNameA(app, appName, sizeof appName);
    GlobalGetAtomNameA(topic, topicName, sizeof topicName);
    if (!std::strcmp(appName, "IRIS") && !std::strcmp(topicName, "IOCR")) {
        m_connected = 1;
        m_server = sender;
    }
    GlobalDeleteAtom(app);
    GlobalDeleteAtom(topic);
}

bool COCRClient::StartOCRProgram(const std::string& commandLine, int) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;  // always hidden, whatever was asked
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    m_process = pi.hProcess;
    m_thread = pi.hThread;
    // Ready for input: its conversation window exists and its thread takes
    // in messages (a window made before the program's loop runs would miss
    // the conversation's start). However long a busy machine takes to get
    // there is waited for; a program that ends first (it could not start)
    // is not. The bound is only against a hang.
    const DWORD start = GetTickCount();
    for (;;) {
        const HWND server = FindWindowA(kServerWindowClass, nullptr);
        DWORD_PTR answer = 0;
        if (server && SendMessageTimeoutA(server, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kProgramStartLimitMs, &answer))
            return true;
        if (WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0) return false;
        if (GetTickCount() - start >= kProgramStartLimitMs) return false;
        Sleep(10);
    }
}

int COCRClient::Execute(const std::string& command, DWORD timeout) {
    HGLOBAL mem = GlobalAlloc(GMEM_FIXED | GMEM_DDESHARE, command.size() + 1);
    if (!mem) return tvn::OCR_NOT_ACKNOWLEDGED;
    std::memcpy(GlobalLock(mem), command.c_str(), command.size() + 1);
    GlobalUnlock(mem);
    int result = tvn::OCR_NOT_ACKNOWLEDGED;
    MSG msg;
    if (PostMessageA(m_server, WM_DDE_EXECUTE, m_hWnd, LPARAM(mem)) && waitForPost(m_hWnd, WM_DDE_ACK, timeout, msg)) {
        UINT_PTR status = 0, handle = 0;
        UnpackDDElParam(WM_DDE_ACK, msg.lParam, &status, &handle);
        FreeDDElParam(WM_DDE_ACK, msg.lParam);
        if (status & DDE_FACK) result = 0;
    }
    GlobalFree(mem);
    return result;
}

std::string COCRClient::CompleteOutputPath(const std::string& pageFile, const std::string& outputPath, int fileType) {
    // Only a "." in the file name itself counts: a folder such as
    // "c:\Users\j.smith" holds no extension.
    auto extensionAt = [](const std::string& path) {
        const size_t slash = path.find_last_of("\\/");
        const size_t dot = path.rfind('.');
        return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string::npos : dot;
    };
    const char* extension = fileType == tvn::FILETYPE_RTF ? ".rtf" : ".txt";
    if (outputPath.empty()) {
        const size_t dot = extensionAt(pageFile);
        return (dot == std::string::npos ? pageFile : pageFile.substr(0, dot)) + extension;
    }
    if (extensionAt(outputPath) == std::string::npos) return outputPath + extension;
    return outputPath;
}

int COCRClient::Recognize(const std::string& pageFile, std::string& outputPath, int fileType) {
    if (!m_connected) return tvn::OCR_NOT_CONNECTED;
    if (pageFile.empty()) return tvn::OCR_BAD_ARGUMENT;
    outputPath = CompleteOutputPath(pageFile, outputPath, fileType);
    return RunScript(pageFile, outputPath, fileType);
}

int COCRClient::RunScript(const std::string& pageFile, const std::string& outputPath, int fileType) {
    if ((fileType != tvn::FILETYPE_TXT && fileType != tvn::FILETYPE_RTF) || outputPath.empty())
        return tvn::OCR_BAD_ARGUMENT;
    const std::string script[10] = {
        "[LANGUAGE_OCR](1)",
        fileType == tvn::FILETYPE_RTF ? "[FMTTEXT](28,1,0)" : "[FMTTEXT](27,1,0)",
        "[OUTPUT](" + outputPath + ",APPEND)",
        "[PAGEANALYSIS](ON)",
        "[INTERLEARN](OFF)",
        "[DISABLEWNGNOWINDOW](ON)",
        "[STATUSFILELOG](C:\\TEMP\\OCR.LOG)",
        "[INPUT](" + pageFile + ")",
        "[SCAN]",
        "[OCR]",
    };
    for (int step = 0; step < 10; ++step)
        if (Execute(script[step], step == 9 ? 60000 : 15000) != 0) return step + 1;
    return 0;
}

void COCRClient::Close() {
    if (m_connected) {
        if (m_started) Execute("[ENDAPPLICATION]", 0);
        PostMessageA(m_server, WM_DDE_TERMINATE, m_hWnd, 0);
        // The server takes the end of the conversation in within a second:
        // it answers with a terminate of its own, or (a program this client
        // started and told to end) it ends.
        const bool ownProgram = m_started && m_process;
        MSG msg;
        waitForPost(m_hWnd, WM_DDE_TERMINATE, kTerminateAnswerMs, msg,
                    [&] { return ownProgram && WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; });
        // A program this client started was told to end: wait for it to end
        // (a busy machine may take longer than a second to let it) before
        // terminating it.
        if (ownProgram) WaitForSingleObject(m_process, kProgramEndLimitMs);
    }
    if (m_started) {
        if (m_process) TerminateProcess(m_process, 0);
        if (m_process) CloseHandle(m_process);
        if (m_thread) CloseHandle(m_thread);
        m_process = m_thread = 0;
        m_started = 0;
    }
    m_connected = 0;
    m_server = 0;
}
