#include "outside/ocr/ocrserver.h"

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/base/machine.h"
#include "platform/dde/dde.h"
#include "platform/ipc/atom.h"
#include "platform/ipc/globalmem.h"
#include "platform/window/window.h"

namespace ocr {

// ready is what start waits on, and threadId is where stop posts WM_QUIT; run sets both together
// under the mutex.
struct Server::State {
    mutable std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    bool ended = false;
    bool silent = false;
    std::string refused;
    std::vector<std::string> commands;
    std::string input, output, format;
    bool append = false;
    DWORD threadId = 0;
};

namespace {

constexpr char kClass[] = "IrisOcrServer";

// Takes the text between the first "](" and the last ")", so "[INPUT](C:\a.tif)" gives "C:\a.tif";
// without both markers, or with the last ')' before the argument begins, the result is empty.
std::string argument(const std::string& command) {
    size_t open = command.find("](");
    size_t close = command.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open + 2) return {};
    return command.substr(open + 2, close - open - 2);
}

LRESULT serverProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // run stores the State pointer only after CreateWindowExA returns, so messages handled while
    // the window is being created go to DefWindowProcA.
    auto* s = reinterpret_cast<Server::State*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    if (!s) return DefWindowProcA(h, m, w, l);
    if (m == WM_DDE_INITIATE) {
        char app[256] = {}, topic[256] = {};
        GlobalGetAtomNameA(ATOM(LOWORD(l)), app, sizeof app);
        GlobalGetAtomNameA(ATOM(HIWORD(l)), topic, sizeof topic);
        // Names are compared exactly, case included.
        if (std::string(app) == "IRIS" && std::string(topic) == "IOCR") {
            ATOM a = GlobalAddAtomA("IRIS"), t = GlobalAddAtomA("IOCR");
            SendMessageA(HWND(w), WM_DDE_ACK, h, MAKELPARAM(a, t));
        }
        return 0;
    }
    if (m == WM_DDE_EXECUTE) {
        HGLOBAL mem = HGLOBAL(l);
        std::string command;
        // The command is read only up to the block's size, so text without a terminating zero does
        // not run past the block.
        if (const char* p = static_cast<const char*>(GlobalLock(mem))) {
            size_t size = GlobalSize(mem);
            command.assign(p, strnlen(p, size));
            GlobalUnlock(mem);
        }
        bool ok = true;
        bool silent;
        {
            std::lock_guard<std::mutex> lk(s->m);
            s->commands.push_back(command);
            silent = s->silent;
            // A refused command is still recorded in commands; an empty prefix refuses nothing.
            if (!s->refused.empty() && command.rfind(s->refused, 0) == 0) ok = false;
        }
        if (ok) {
            if (command.rfind("[OUTPUT](", 0) == 0) {
                std::string a = argument(command);
                size_t comma = a.rfind(',');
                // The last comma splits off the mode: "C:\o.txt,APPEND" gives path "C:\o.txt" with
                // append on, while "a,b" gives path "a" with append off.
                s->output = comma == std::string::npos ? a : a.substr(0, comma);
                s->append = comma != std::string::npos && a.substr(comma + 1) == "APPEND";
            } else if (command.rfind("[INPUT](", 0) == 0) {
                s->input = argument(command);
            } else if (command == "[OCR]") {
                auto in = machine::hostPath(s->input);
                auto out = machine::hostPath(s->output);
                // [OCR] fails unless both paths have host forms and the input file exists; the
                // text written depends only on the input's name and size.
                ok = in && out && std::filesystem::exists(*in);
                if (ok) {
                    // Without APPEND each [OCR] truncates the output file, so only the last page's
                    // line is left.
                    std::ofstream f(*out, s->append ? std::ios::app | std::ios::binary : std::ios::binary);
                    f << Server::pageText(s->input);
                    ok = bool(f);
                }
            } else if (command == "[ENDAPPLICATION]") {
                std::lock_guard<std::mutex> lk(s->m);
                s->ended = true;
                // Ends the loop in run, which then destroys the window; the thread is joined only
                // by stop.
                PostQuitMessage(0);
            }
        }
        // The acknowledgement hands the command's memory back to the client, positive only when
        // ok; when silent nothing is posted, though the command was still recorded and carried
        // out.
        if (!silent) PostMessageA(HWND(w), WM_DDE_ACK, h, PackDDElParam(WM_DDE_ACK, ok ? DDE_FACK : 0, mem));
        return 0;
    }
    if (m == WM_DDE_TERMINATE) {
        // The terminate is returned at once and the server counts as ended, while its window and
        // thread keep running until stop.
        PostMessageA(HWND(w), WM_DDE_TERMINATE, h, 0);
        std::lock_guard<std::mutex> lk(s->m);
        s->ended = true;
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

}  // namespace

Server::Server() : state_(new State) {}

// stop has to come first, because the window thread reads the State through its user data.
Server::~Server() {
    stop();
    delete state_;
}

std::string Server::pageText(const std::string& pageFile) {
    // Uses the text after the last slash or backslash and the host file's size, or 0 when there is
    // no host path or the size cannot be read; "C:\scan\p1.tif" of 1234 bytes gives "Recognised
    // page p1.tif of 1234 bytes" and CR LF.
    size_t at = pageFile.find_last_of("\\/");
    std::string name = at == std::string::npos ? pageFile : pageFile.substr(at + 1);
    std::error_code ec;
    auto host = machine::hostPath(pageFile);
    uintmax_t size = host ? std::filesystem::file_size(*host, ec) : 0;
    if (ec) size = 0;
    return "Recognised page " + name + " of " + std::to_string(size) + " bytes\r\n";
}

void Server::start() {
    // A second start while the thread runs does nothing; waiting for ready means window() is set
    // when start returns.
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lk(state_->m);
    state_->cv.wait(lk, [this] { return state_->ready; });
}

void Server::run() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = serverProc;
    wc.lpszClassName = kClass;
    RegisterClassExA(&wc);
    HWND h = CreateWindowExA(0, kClass, "Readiris", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    // The pointer is stored before ready is set, so every message handled after start returns
    // finds the State.
    SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state_));
    {
        std::lock_guard<std::mutex> lk(state_->m);
        window_ = h;
        state_->threadId = GetCurrentThreadId();
        state_->ready = true;
    }
    state_->cv.notify_all();
    MSG msg;
    while (GetMessageA(&msg, 0, 0, 0) > 0) DispatchMessageA(&msg);
    DestroyWindow(h);
}

void Server::stop() {
    if (!thread_.joinable()) return;
    // The quit goes to the thread rather than the window; if [ENDAPPLICATION] already ended the
    // loop, the join returns as soon as run has finished.
    PostThreadMessageA(state_->threadId, WM_QUIT, 0, 0);
    thread_.join();
    window_ = 0;
}

void Server::refuseCommand(const std::string& prefix) {
    std::lock_guard<std::mutex> lk(state_->m);
    state_->refused = prefix;
}

void Server::setSilent(bool silent) {
    std::lock_guard<std::mutex> lk(state_->m);
    state_->silent = silent;
}

std::vector<std::string> Server::commands() const {
    std::lock_guard<std::mutex> lk(state_->m);
    return state_->commands;
}

bool Server::ended() const {
    std::lock_guard<std::mutex> lk(state_->m);
    return state_->ended;
}

}  // namespace ocr
