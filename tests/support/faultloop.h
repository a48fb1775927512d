// The fault loop over a road: the road runs twice clean, the second run
// counting its fault points (every faulted run follows a clean run, as that
// one does), then again with the 1st, 2nd, 3rd, ... point failing until a
// run reaches no failing point. After every run the caller checks that the
// road answered failure or did its work whole, and left nothing half-made;
// after every failed run the same road must run cleanly again with the
// fault lifted.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/base/faults.h"

namespace testfaults {

// road() runs the road and answers whether it reported success.
// check(succeeded) asserts what the run left and resets the machine for
// the next run. With a step above 1 only every step-th point fails (1,
// 1 + step, ...): for roads of very many points of one kind. Answers the
// road's number of fault points of the kinds.
template <class Road, class Check>
unsigned long faultLoop(unsigned kinds, Road road, Check check, unsigned step = 1) {
    constexpr unsigned kKinds = 6;  // create write rename close registry device
    // One run without a fault: whether it succeeded; `points` gets the
    // points it reached, `byKind` them by kind.
    auto cleanRun = [&](unsigned long& points, std::string& byKind) {
        faults::failAt(0);
        const unsigned long before = faults::reached(kinds);
        unsigned long kindBefore[kKinds];
        for (unsigned k = 0; k < kKinds; ++k) kindBefore[k] = faults::reached(1u << k);
        const bool clean = road();
        points = faults::reached(kinds) - before;
        byKind.clear();
        for (unsigned k = 0; k < kKinds; ++k)
            if (kinds & (1u << k))
                byKind += std::string(byKind.empty() ? "" : " ") + faults::kindName(faults::Kind(1u << k)) + " " +
                          std::to_string(faults::reached(1u << k) - kindBefore[k]);
        return clean;
    };
    // A road may reach a few points more when it runs first, or after a
    // failure (a device opened again, a library loaded, a setting made),
    // than after a run that succeeded. Every faulted run follows a run that
    // succeeded, so the points are counted on such a run: the second of two
    // clean runs.
    unsigned long first = 0, points = 0;
    std::string firstKinds, byKind;
    bool clean = cleanRun(first, firstKinds);
    EXPECT_TRUE(clean) << "the road without a fault";
    check(clean);
    clean = cleanRun(points, byKind);
    EXPECT_TRUE(clean) << "the road without a fault, again";
    check(clean);
    std::cout << "[ fault points ] " << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": "
              << points << " (" << byKind << ")";
    if (first != points) std::cout << "; " << first << " on the first run (" << firstKinds << ")";
    std::cout << std::endl;
    // A share of the points (K3820_FAULT_LOOP_SHARD=K/N, K from 0): with N
    // shares run beside each other, share K fails the points K * step + 1,
    // then every N * step-th.
    unsigned start = 1;
    if (const char* shard = std::getenv("K3820_FAULT_LOOP_SHARD")) {
        unsigned k = 0, shares = 1;
        if (std::sscanf(shard, "%u/%u", &k, &shares) == 2 && shares > 0 && k < shares) {
            start = 1 + k * step;
            step *= shares;
            std::cout << "[ fault points ] share " << k << " of " << shares << ": from point " << start << " every "
                      << step << std::endl;
        } else {
            ADD_FAILURE() << "K3820_FAULT_LOOP_SHARD is K/N with K below N: " << shard;
        }
    }
    for (unsigned n = start; n <= points + step; n += step) {
        SCOPED_TRACE("fault point " + std::to_string(n) + " of " + std::to_string(points));
        faults::failAt(n, kinds);
        const bool succeeded = road();
        const bool fired = faults::failures() > 0;
        faults::failAt(0);
        check(succeeded);
        if (!fired) {
            EXPECT_GT(n, points) << "a run stopped short of its points";
            EXPECT_TRUE(succeeded);
            break;
        }
        // The same road once the fault is lifted.
        EXPECT_TRUE(road()) << "after the fault is lifted";
        check(true);
    }
    return points;
}

}  // namespace testfaults
