// The services machine's clock while the OCR program takes part in a job.
// The machine's own clock is the stepping clock, whose every Sleep moves
// virtual time at once; the OCR program is a process of its own and runs
// in real time. So the client's waits for it (5 s for its window after the
// start, 15 s for each command's acknowledgement, a second for its end at
// close) would pass in no real time at all on a busy machine. This clock
// holds virtual time while the program owes the client an answer: a Sleep
// of the client's thread first waits, in real time, until
//   - after the client started the program: its window exists;
//   - after the client posted it a command: a DDE message from it is in the
//     client's queue;
//   - after the client told it to end ("[ENDAPPLICATION]"): its process has
//     ended.
// What the client posts is seen by standing in front of the DDE carrier,
// which every DDE post to another process passes. Only a hang reaches the
// real bound; virtual time then moves again and the client's own time-outs
// end the wait.
#pragma once

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "outside/ocr/script.h"
#include "platform/base/clock.h"
#include "platform/base/steppedclock.h"
#include "platform/dde/dde.h"
#include "platform/ipc/globalmem.h"
#include "platform/ipc/liveness.h"
#include "platform/ipc/process.h"
#include "platform/window/carrier.h"
#include "platform/window/window.h"

class OcrAnswerClock : public MachineClock {
public:
    explicit OcrAnswerClock(SteppedClock& inner) : inner_(inner) {
        Front& f = front();
        std::lock_guard<std::mutex> hold(f.m);
        f.dde = window::postCarrierFor(WM_DDE_EXECUTE);
        f.clock = this;
        window::setPostCarrier(WM_DDE_FIRST, WM_DDE_LAST, window::PostCarrier{notePost, f.dde.unpack});
    }
    ~OcrAnswerClock() override {
        Front& f = front();
        std::lock_guard<std::mutex> hold(f.m);
        window::setPostCarrier(WM_DDE_FIRST, WM_DDE_LAST, f.dde);
        f.clock = nullptr;
    }
    OcrAnswerClock(const OcrAnswerClock&) = delete;
    OcrAnswerClock& operator=(const OcrAnswerClock&) = delete;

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

    // The carrier this clock stands in front of, and the clock it reports to.
    struct Front {
        std::mutex m;
        window::PostCarrier dde{};
        OcrAnswerClock* clock = nullptr;
    };
    static Front& front() {
        static Front f;
        return f;
    }
    static bool notePost(const window::CarriedPost& post, LPARAM& lParam, std::vector<BYTE>& bytes) {
        Front& f = front();
        std::lock_guard<std::mutex> hold(f.m);
        const HGLOBAL block = static_cast<HGLOBAL>(static_cast<uint64_t>(lParam));
        const bool command = post.message == WM_DDE_EXECUTE;
        const bool end = command && commandIs(block, "[ENDAPPLICATION]");
        if (!f.dde.pack || !f.dde.pack(post, lParam, bytes)) return false;
        if (command && f.clock && &machineClock() == f.clock) f.clock->noteCommand(HWND(post.wParam), post.receiverPid, end);
        return true;
    }
    static bool commandIs(HGLOBAL block, const char* text) {
        const char* p = static_cast<const char*>(GlobalLock(block));
        if (!p) return false;
        const bool same = strnlen(p, GlobalSize(block)) == std::strlen(text) && !std::strncmp(p, text, std::strlen(text));
        GlobalUnlock(block);
        return same;
    }

    void noteCommand(HWND client, DWORD program, bool end) {
        std::lock_guard<std::mutex> hold(m_);
        waiter_ = GetCurrentThreadId();
        client_ = client;
        answerOwed_ = true;
        if (end) endOwedBy_ = program;
    }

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
                std::lock_guard<std::mutex> hold(m_);
                answerOwed_ = false;
                endOwedBy_ = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool owesAnswer() {
        DWORD endOwedBy = 0;
        HWND client = 0;
        {
            std::lock_guard<std::mutex> hold(m_);
            if (waiter_ == GetCurrentThreadId()) {
                endOwedBy = endOwedBy_;
                if (answerOwed_) client = client_;
            }
        }
        // Told to end: its process ends after its last log line.
        if (endOwedBy && ipc::processAlive(endOwedBy, 0)) return true;
        // Looked at outside the lock: a peek may deliver a message sent to
        // the client, whose handling may post again.
        MSG msg;
        const bool answered = !client || !IsWindow(client) || !FindWindowA(ocr::kServerClass, nullptr) ||
                              PeekMessageA(&msg, client, WM_DDE_FIRST, WM_DDE_LAST, PM_NOREMOVE);
        if (!answered) return true;
        if (endOwedBy || client) {
            std::lock_guard<std::mutex> hold(m_);
            if (endOwedBy_ == endOwedBy) endOwedBy_ = 0;
            if (client_ == client) answerOwed_ = false;
        }
        return startOwed();
    }
    // The OCR client's window, on this thread, waits for the program it
    // started: the program runs but has no window yet.
    static bool startOwed() {
        const HWND client = FindWindowA("TvnOcrClient", nullptr);
        DWORD pid = 0;
        if (!client || GetWindowThreadProcessId(client, &pid) != GetCurrentThreadId()) return false;
        return !FindWindowA(ocr::kServerClass, nullptr) && programRuns();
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
    bool gaveUp_ = false;
    std::mutex m_;  // the owed answer, noted on the posting thread
    DWORD waiter_ = 0;
    HWND client_ = 0;
    bool answerOwed_ = false;
    DWORD endOwedBy_ = 0;  // the program told to end
};
