#include "finishing/plans.h"

#include <algorithm>

namespace {
void appendRun(ActionList& list, uint32_t op, int first, int last, int step, int copies) {
    for (int c = 0; c < copies; ++c) {
        if (step > 0)
            for (int p = first; p <= last; p += step) list.push_back({op, uint32_t(p)});
        else
            for (int p = first; p >= last; p += step) list.push_back({op, uint32_t(p)});
    }
}
}  // namespace

void SimplePlan::apply(ActionList& list) { appendRun(list, OP_PRINT, 1, n_, 1, 1); }

void CollatedPlan::apply(ActionList& list) { appendRun(list, OP_PRINT, 1, n_, 1, c_); }

void UncollatedPlan::apply(ActionList& list) {
    for (int p = 1; p <= n_; ++p)
        for (int c = 0; c < c_; ++c) list.push_back({OP_PRINT, uint32_t(p)});
}

void DuplexPlan::apply(ActionList& list) {
    appendRun(list, OP_PRINT_ONCE, 1, n_, 2, c_);
    list.push_back({OP_PAUSE, 0});
    appendRun(list, OP_PRINT_ONCE, 2, n_, 2, c_);
}

void DuplexSheetPlan::apply(ActionList& list) {
    const int m = n_ - 2;  // document pages; the last two are the instruction and blank pages
    appendRun(list, OP_PRINT_ONCE, 1, m, 2, c_);
    list.push_back({OP_PRINT_LAST_BUT_ONE, 0});
    list.push_back({OP_PAUSE, 0});
    appendRun(list, OP_PRINT_ONCE, 2, m, 2, c_);
    list.push_back({OP_PRINT_LAST, 0});
}

void DuplexSheetReversePlan::apply(ActionList& list) {
    const int m = n_ - 2;
    appendRun(list, OP_PRINT_ONCE, m, 1, -2, c_);
    list.push_back({OP_PRINT_LAST_BUT_ONE, 0});
    list.push_back({OP_PAUSE, 0});
    appendRun(list, OP_PRINT_ONCE, m - 1, 1, -2, c_);
    list.push_back({OP_PRINT_LAST, 0});
}

void ReversePlan::apply(ActionList& list) {
    inner_->apply(list);
    std::reverse(list.begin(), list.end());
}

void planPagePrints(const JobInfo& info, int n, ActionList& list) {
    list.clear();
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
    if (reverse && !sheetPlan) plan = std::make_unique<ReversePlan>(std::move(plan));
    plan->apply(list);
}
