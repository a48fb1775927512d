// The services machine's clock while the OCR program takes part in a job.
// The machine's own clock is the stepping clock, whose every Sleep moves
// virtual time at once; the OCR program is a process of its own and runs
// in real time. So the client's waits for it (5 s for its window after the
// start, 15 s for each command's acknowledgement) would pass in no real
// time at all on a busy machine. This clock holds virtual time while the
// program owes the client an answer: a Sleep of the client's thread first
// waits, in real time, until the program's window exists or a DDE message
// from it is in the client's queue. Only a hang reaches the real bound;
// virtual time then moves again and the client's own time-outs end the wait.
#pragma once

#include <chrono>
#include <thread>

#include "outside/ocr/script.h"
#include "platform/base/clock.h"
#include "platform/dde/dde.h"
#include "platform/ipc/liveness.h"
#include "platform/ipc/process.h"
#include "platform/window/window.h"
#include "platform/base/steppedclock.h"

class OcrAnswerClock : public MachineClock {
public:
    explicit OcrAnswerClock(SteppedClock& inner) : inner_(inner) {}
    DWORD tickCount() override { return inner_.tickCount(); }
    // Only the client's own sleeps wait; the host's passes that run inside
    // them (and sleep themselves) do not.
    void sleep(DWORD ms) override {
        if (depth_ == 0) awaitAnswer();
        ++depth_;
        inner_.sleep(ms);
        --depth_;
    }

private:
    static constexpr auto kHang = std::chrono::seconds(60);

    void awaitAnswer() {
        if (!owesAnswer()) {
            gaveUp_ = false;
            return;
        }
        if (gaveUp_) return;
        const auto start = std::chrono::steady_clock::now();
        while (owesAnswer()) {
            if (std::chrono::steady_clock::now() - start > kHang) {
                gaveUp_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // True while the OCR client's window, on this thread, waits for the
    // program: it runs but has no window yet, or, once its window is up,
    // nothing of its answers is queued for the client. The look that first
    // finds the window owes nothing: that sleep ends the client's start wait.
    bool owesAnswer() {
        const HWND client = FindWindowA("TvnOcrClient", nullptr);
        DWORD pid = 0;
        if (!client || GetWindowThreadProcessId(client, &pid) != GetCurrentThreadId()) return false;
        const HWND server = FindWindowA(ocr::kServerClass, nullptr);
        if (!server) return programRuns();
        if (server != server_) {
            server_ = server;
            return false;
        }
        MSG msg;
        return !PeekMessageA(&msg, client, WM_DDE_FIRST, WM_DDE_LAST, PM_NOREMOVE);
    }
    // The OCR program started last is still running.
    static bool programRuns() {
        const auto starts = ipc::programStarts();
        for (auto it = starts.rbegin(); it != starts.rend(); ++it)
            if (it->processId && it->commandLine.find("Readiris.exe") != std::string::npos)
                return ipc::processAlive(it->processId, 0);
        return false;
    }

    SteppedClock& inner_;
    int depth_ = 0;
    HWND server_ = 0;  // the program's window as last seen
    bool gaveUp_ = false;
};
