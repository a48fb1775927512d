// The fault loop over a road: the road runs once clean, which counts its
// fault points, then again with the 1st, 2nd, 3rd, ... point failing until
// a run reaches no failing point. After every run the caller checks that
// the road answered failure or did its work whole, and left nothing
// half-made; after every failed run the same road must run cleanly again
// with the fault lifted.
#pragma once

#include <gtest/gtest.h>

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
    faults::failAt(0);
    const unsigned long before = faults::reached(kinds);
    constexpr unsigned kKinds = 6;  // create write rename close registry device
    unsigned long kindBefore[kKinds];
    for (unsigned k = 0; k < kKinds; ++k) kindBefore[k] = faults::reached(1u << k);
    const bool clean = road();
    const unsigned long points = faults::reached(kinds) - before;
    std::string byKind;
    for (unsigned k = 0; k < kKinds; ++k)
        if (kinds & (1u << k))
            byKind += std::string(" ") + faults::kindName(faults::Kind(1u << k)) + " " +
                      std::to_string(faults::reached(1u << k) - kindBefore[k]);
    std::cout << "[ fault points ] " << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": "
              << points << " (" << byKind.substr(1) << ")" << std::endl;
    EXPECT_TRUE(clean) << "the road without a fault";
    check(clean);
    for (unsigned n = 1; n <= points + step; n += step) {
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
