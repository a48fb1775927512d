// The OCR program's DDE side (service "IRIS", topic "IOCR") on a thread of
// its own: it answers the conversation, carries out the script commands
// and "recognises" a page deterministically: the text of a page is one
// line naming the page file's base name and its size in bytes, so tests
// know the text a page gives. Used by the program "readiris" and by tests
// that play an OCR program that is already running.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/wintypes.h"

namespace ocr {

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts the thread and its window; returns when the window exists.
    void start();
    // Ends the window and the thread (also after "[ENDAPPLICATION]").
    void stop();
    HWND window() const { return window_; }

    // Test settings: a command whose text starts with this is refused
    // (negative acknowledgement); commands are never answered when silent.
    void refuseCommand(const std::string& prefix);
    void setSilent(bool silent);

    std::vector<std::string> commands() const;  // every command received, in order
    bool ended() const;                          // "[ENDAPPLICATION]" or WM_DDE_TERMINATE seen

    // The text one page file gives.
    static std::string pageText(const std::string& pageFile);

    struct State;

private:
    void run();
    State* state_;
    std::thread thread_;
    HWND window_ = 0;
};

}  // namespace ocr
