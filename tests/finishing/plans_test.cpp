/*
 * Checks the order of page actions that planPagePrints produces for each mix of copies, collation,
 * reverse order, duplex value and sheet flag, and the CRC-32 helper. The render helper reads each
 * plan one index at a time through at() and writes it in a short notation, so the expected strings
 * can be compared directly. The largest-job test checks only the size and the first and last
 * actions, because the plan works out its actions on demand rather than storing them.
 */
#include <gtest/gtest.h>

#include <string>

#include "finishing/crc32.h"
#include "finishing/plans.h"

namespace {
// Builds a JobInfo marked valid. The duplex value is passed through unchanged, and the cases below
// use 1, 2 and 3.
JobInfo info(int copies, bool collate, bool reverse, int duplex, bool sheet) {
    JobInfo j;
    j.valid = true;
    j.copies = int16_t(copies);
    j.collate = collate;
    j.reverse = reverse;
    j.duplex = uint16_t(duplex);
    j.sheet = sheet;
    return j;
}

// "1 2 P 4 L" notation: page numbers for prints, P pause, L last, B last but one;
// a '*' marks a side printed once.
std::string render(const PagePlan& plan) {
    std::string out;
    // Walks the plan by index through size() and at() instead of iterating over stored actions, so
    // this also works for plans that compute each action.
    for (uint64_t i = 0; i < plan.size(); ++i) {
        const PageAction a = plan.at(i);
        if (!out.empty()) out += ' ';
        switch (a.op) {
        case OP_PRINT: out += std::to_string(a.page); break;
        case OP_PRINT_ONCE: out += std::to_string(a.page) + "*"; break;
        case OP_PAUSE: out += "P"; break;
        case OP_PRINT_LAST: out += "L"; break;
        case OP_PRINT_LAST_BUT_ONE: out += "B"; break;
        }
    }
    return out;
}
}  // namespace

struct PlanCase {
    int pages, copies;
    bool collate, reverse;
    int duplex;
    bool sheet;
    const char* expected;
};

// In the manual duplex cases, the odd sides come first, then a pause, then the even sides. For
// example, 5 pages give "1* 3* 5* P 2* 4*". With the sheet flag set, B and L print the job's last
// two pages: 6 pages give 4 content pages plus B, P and L.
TEST(PagePlans, OrderForEveryKindOfJob) {
    const PlanCase cases[] = {
        {3, 2, true, false, 1, false, "1 2 3 1 2 3"},
        {3, 2, false, false, 1, false, "1 1 2 2 3 3"},
        {3, 1, true, true, 1, false, "3 2 1"},
        {3, 2, true, true, 1, false, "3 2 1 3 2 1"},
        {3, 2, false, true, 1, false, "3 3 2 2 1 1"},
        {5, 1, true, false, 2, false, "1* 3* 5* P 2* 4*"},
        {5, 1, true, true, 2, false, "4* 2* P 5* 3* 1*"},
        {6, 1, true, false, 3, true, "1* 3* B P 2* 4* L"},
        {6, 1, true, true, 2, true, "4* 2* B P 3* 1* L"},
        // Copies of a manual duplex job repeat each side's sequence.
        {4, 2, true, false, 2, false, "1* 3* 1* 3* P 2* 4* 2* 4*"},
        // One page is never duplexed or reversed.
        {1, 1, true, true, 2, true, "1"},
        {0, 3, true, false, 1, false, ""},
    };
    for (const auto& c : cases) {
        auto plan = planPagePrints(info(c.copies, c.collate, c.reverse, c.duplex, c.sheet), c.pages);
        std::string out = render(*plan);
        EXPECT_EQ(out, c.expected) << c.pages << " pages, " << c.copies << " copies";
        // The pause is the only action that is not a print. For "1* 3* 5* P 2* 4*", size() is 6
        // and prints() must be 5. A plan with no P must have prints() equal to size().
        EXPECT_EQ(plan->prints(), plan->size() - (out.find('P') == std::string::npos ? 0 : 1));
    }
}

// A copy count of zero or below plans a single copy. A default JobInfo, which is not marked valid,
// ignores its copies field and plans one simple collated pass.
TEST(PagePlans, CopiesBelowOneAndInvalidInformationPrintOnce) {
    EXPECT_EQ(render(*planPagePrints(info(-1, false, false, 1, false), 2)), "1 2");
    EXPECT_EQ(render(*planPagePrints(info(0, false, false, 1, false), 2)), "1 2");
    JobInfo none;  // no job information: simple, collated
    none.copies = 5;
    EXPECT_EQ(render(*planPagePrints(none, 2)), "1 2");
}

// A stream can ask for 32,767 copies of 65,535 pages: the copies are held
// to the 99 the driver offers, and the plan holds no page prints of its own.
TEST(PagePlans, TheLargestJobIsPlannedWithoutStoringItsPrints) {
    struct Case {
        int copies;
        bool collate, reverse;
        int duplex;
        bool sheet;
        uint64_t size;
        PageAction first, last;
    } cases[] = {
        {32767, true, false, 1, false, 65535ull * 99, {OP_PRINT, 1}, {OP_PRINT, 65535}},
        {32767, false, true, 1, false, 65535ull * 99, {OP_PRINT, 65535}, {OP_PRINT, 1}},
        {99, true, false, 2, false, 65535ull * 99 + 1, {OP_PRINT_ONCE, 1}, {OP_PRINT_ONCE, 65534}},
        {100, true, true, 2, true, 65533ull * 99 + 3, {OP_PRINT_ONCE, 65533}, {OP_PRINT_LAST, 0}},
    };
    for (const auto& c : cases) {
        auto plan = planPagePrints(info(c.copies, c.collate, c.reverse, c.duplex, c.sheet), 65535);
        ASSERT_EQ(plan->size(), c.size) << c.copies;
        EXPECT_EQ(plan->at(0).op, c.first.op);
        EXPECT_EQ(plan->at(0).page, c.first.page);
        EXPECT_EQ(plan->at(c.size - 1).op, c.last.op);
        EXPECT_EQ(plan->at(c.size - 1).page, c.last.page);
    }
    // planCopies caps the stream's copy count at 99. This is the cap the sizes above depend on.
    EXPECT_EQ(info(32767, true, false, 1, false).planCopies(), 99);
}

// These are the standard CRC-32 check values for "abc" and "123456789". Zero bytes give 0.
TEST(Crc32, StandardCheckValues) {
    EXPECT_EQ(crc32Of(reinterpret_cast<const uint8_t*>("abc"), 3), 0x352441C2u);
    EXPECT_EQ(crc32Of(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(crc32Of(nullptr, 0), 0u);
}
