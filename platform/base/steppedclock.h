// A machine clock for a simulated machine driven by one thread (the
// port-sharing tests, the fuzz targets, the gallery): the port host's
// reader, writer and monitor passes are tasks of the clock, and every Sleep runs the tasks
// that fall due before it returns. A task that is running is not entered
// again when its own code sleeps. One thread drives everything, so a
// client's wait, the writer, the simulator and the reader take turns in a
// fixed order, in virtual time.
#pragma once
#include <algorithm>
#include <functional>
#include <list>

#include "platform/base/clock.h"

class SteppedClock : public MachineClock {
public:
    static constexpr DWORD kEnd = 0xFFFFFFFFu;
    using Step = std::function<DWORD()>;  // answers the delay to its next pass, or kEnd

    explicit SteppedClock(DWORD start = 100000) : now_(start) {}
    DWORD tickCount() override { return now_; }
    void sleep(DWORD ms) override {
        DWORD target = now_ + ms;
        runUntil(target);
        if (int32_t(target - now_) > 0) now_ = target;
    }
    void add(Step step, DWORD delay = 0) { tasks_.push_back({std::move(step), now_ + delay}); }
    size_t liveTasks() const {
        return size_t(std::count_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return !t.done; }));
    }

private:
    struct Task {
        Step step;
        DWORD due;
        bool running = false;
        bool done = false;
    };
    void runUntil(DWORD target) {
        for (;;) {
            Task* next = nullptr;
            for (Task& t : tasks_)
                if (!t.running && !t.done && int32_t(t.due - target) <= 0 && (!next || int32_t(t.due - next->due) < 0))
                    next = &t;
            if (!next) return;
            if (int32_t(next->due - now_) > 0) now_ = next->due;
            next->running = true;
            DWORD d = next->step();
            next->running = false;
            if (d == kEnd)
                next->done = true;
            else
                next->due = now_ + std::max<DWORD>(d, 1);
        }
    }
    DWORD now_;
    std::list<Task> tasks_;
};
