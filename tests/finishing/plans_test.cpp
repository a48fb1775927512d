#include <gtest/gtest.h>

#include <string>

#include "finishing/crc32.h"
#include "finishing/plans.h"

namespace {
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
std::string render(const ActionList& list) {
    std::string out;
    for (const auto& a : list) {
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
        ActionList list;
        list.push_back({OP_PRINT, 99});  // whatever an earlier run left is replaced
        planPagePrints(info(c.copies, c.collate, c.reverse, c.duplex, c.sheet), c.pages, list);
        EXPECT_EQ(render(list), c.expected) << c.pages << " pages, " << c.copies << " copies";
    }
}

TEST(PagePlans, CopiesBelowOneAndInvalidInformationPrintOnce) {
    ActionList list;
    planPagePrints(info(-1, false, false, 1, false), 2, list);
    EXPECT_EQ(render(list), "1 2");
    planPagePrints(info(0, false, false, 1, false), 2, list);
    EXPECT_EQ(render(list), "1 2");
    JobInfo none;  // no job information: simple, collated
    none.copies = 5;
    planPagePrints(none, 2, list);
    EXPECT_EQ(render(list), "1 2");
}

TEST(Crc32, StandardCheckValues) {
    EXPECT_EQ(crc32Of(reinterpret_cast<const uint8_t*>("abc"), 3), 0x352441C2u);
    EXPECT_EQ(crc32Of(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(crc32Of(nullptr, 0), 0u);
}
