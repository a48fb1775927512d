/*
 * Computes each action of a page plan from its index, so every plan except ListPlan stores no
 * actions. planPagePrints chooses a manual-duplex sides plan first, then a single pass, then a
 * collated or uncollated repeat. It wraps every plan except the sheet plans in ReversePlan when
 * the pages are reversed. Page numbers in actions count from 1.
 */
#include "finishing/plans.h"

namespace {
// Clamps counts: pages below 0 become 0, and copies below 1 become 1.
uint32_t atLeastZero(int v) { return v > 0 ? uint32_t(v) : 0; }
uint32_t atLeastOne(int v) { return v > 1 ? uint32_t(v) : 1; }
}  // namespace

uint64_t ListPlan::pauses() const {
    uint64_t n = 0;
    for (const auto& a : list_)
        if (a.op == OP_PAUSE) ++n;
    return n;
}

PageAction SimplePlan::at(uint64_t i) const { return {OP_PRINT, uint32_t(i + 1)}; }

CollatedPlan::CollatedPlan(int pages, int copies) : n_(atLeastZero(pages)), c_(atLeastOne(copies)) {}

// Example with 3 pages and 2 copies: indices 0 to 5 give pages 1, 2, 3, 1, 2, 3.
PageAction CollatedPlan::at(uint64_t i) const { return {OP_PRINT, uint32_t(i % n_ + 1)}; }

UncollatedPlan::UncollatedPlan(int pages, int copies) : n_(atLeastZero(pages)), c_(atLeastOne(copies)) {}

// Example with 3 pages and 2 copies: pages 1, 1, 2, 2, 3, 3.
PageAction UncollatedPlan::at(uint64_t i) const { return {OP_PRINT, uint32_t(i / c_ + 1)}; }

SidesPlan::SidesPlan(int documentPages, int copies, bool sheet, bool reverse)
    : c_(atLeastOne(copies)), sheet_(sheet) {
    const uint32_t m = atLeastZero(documentPages);
    // Example with 5 document pages: 3 odd pages (1, 3, 5) and 2 even ones (2, 4).
    const uint32_t odd = (m + 1) / 2, even = m / 2;
    if (!reverse) {
        firstRun_ = odd, secondRun_ = even;
        firstPage_ = 1, secondPage_ = 2, step_ = 2;
    } else {
        // From the last document page down: M, M - 2, ..., then M - 1, M - 3, ...
        firstRun_ = odd, secondRun_ = even;
        firstPage_ = m, secondPage_ = int64_t(m) - 1, step_ = -2;
    }
}

uint64_t SidesPlan::size() const {
    // Both runs are repeated per copy, plus the pause, plus the instruction and blank pages with a
    // sheet; for 5 pages, 2 copies and a sheet that is 6 + 4 + 1 + 2 = 13.
    return uint64_t(firstRun_) * c_ + uint64_t(secondRun_) * c_ + 1 + (sheet_ ? 2 : 0);
}

PageAction SidesPlan::at(uint64_t i) const {
    const uint64_t first = uint64_t(firstRun_) * c_;
    // i % firstRun_ repeats the run once per copy, giving pages 1, 3, 5, 1, 3, 5 for 5 pages and 2
    // copies; with an empty run, first is 0 and this branch is never taken.
    if (i < first) return {OP_PRINT_ONCE, uint32_t(firstPage_ + step_ * int64_t(i % firstRun_))};
    i -= first;
    if (sheet_) {
        if (i == 0) return {OP_PRINT_LAST_BUT_ONE, 0};
        --i;
    }
    if (i == 0) return {OP_PAUSE, 0};
    --i;
    const uint64_t second = uint64_t(secondRun_) * c_;
    if (i < second) return {OP_PRINT_ONCE, uint32_t(secondPage_ + step_ * int64_t(i % secondRun_))};
    // Reached only with a sheet, because size() counts the blank page only then.
    return {OP_PRINT_LAST, 0};
}

std::unique_ptr<PagePlan> planPagePrints(const JobInfo& info, int n) {
    // Duplex, sheet and reverse need valid information and at least 2 pages; a single page or
    // invalid information is planned as collated.
    const bool duplex = info.valid && n > 1 && info.duplex != 1;
    const bool sheet = info.valid && n > 1 && info.sheet != 0;
    const bool reverse = info.valid && n > 1 && info.reverse != 0;
    const bool collate = !info.valid || n < 2 || info.collate != 0;
    const int copies = info.planCopies();
    std::unique_ptr<PagePlan> plan;
    bool sheetPlan = false;
    if (duplex) {
        if (!sheet) {
            plan = std::make_unique<DuplexPlan>(n, copies);
        } else {
            sheetPlan = true;
            if (reverse)
                plan = std::make_unique<DuplexSheetReversePlan>(n, copies);
            else
                plan = std::make_unique<DuplexSheetPlan>(n, copies);
        }
    } else if (copies < 2) {
        plan = std::make_unique<SimplePlan>(n);
    } else if (collate) {
        plan = std::make_unique<CollatedPlan>(n, copies);
    } else {
        plan = std::make_unique<UncollatedPlan>(n, copies);
    }
    // Sheet plans handle reversal themselves; any other plan is played last action first.
    if (reverse && !sheetPlan) plan = std::make_unique<ReversePlan>(std::move(plan));
    return plan;
}
