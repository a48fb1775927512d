// Page plans: the ordered sequence of page prints and pauses for a job,
// made from its job information and page count. A plan computes each of
// its actions from its place in the sequence, so even the largest job
// (65,535 pages of 99 copies) is planned without storing its page prints.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "finishing/jobinfo.h"

enum PageOp : uint32_t {
    OP_PRINT = 1,            // print the page; again while the print processor asks for a retry
    OP_PRINT_ONCE = 2,       // print a manual-duplex side once
    OP_PAUSE = 3,            // pause between the two sides
    OP_PRINT_LAST = 4,       // the stream's last page (the closing blank page)
    OP_PRINT_LAST_BUT_ONE = 5  // the stream's last page but one (the instruction page)
};

struct PageAction {
    uint32_t op;
    uint32_t page;
};

using ActionList = std::vector<PageAction>;

class PagePlan {
public:
    virtual ~PagePlan() = default;
    // The number of actions in the plan.
    virtual uint64_t size() const = 0;
    // Action i, for i below size().
    virtual PageAction at(uint64_t i) const = 0;
    // The pauses among the actions.
    virtual uint64_t pauses() const { return 0; }
    // The actions that print a page (all but the pauses).
    uint64_t prints() const { return size() - pauses(); }
};

// A plan of listed actions (for a caller that has its own order).
class ListPlan : public PagePlan {
public:
    explicit ListPlan(ActionList list) : list_(std::move(list)) {}
    uint64_t size() const override { return list_.size(); }
    PageAction at(uint64_t i) const override { return list_[i]; }
    uint64_t pauses() const override;

private:
    ActionList list_;
};

class SimplePlan : public PagePlan {
public:
    explicit SimplePlan(int pages) : n_(pages > 0 ? uint32_t(pages) : 0) {}
    uint64_t size() const override { return n_; }
    PageAction at(uint64_t i) const override;

private:
    uint32_t n_;
};

class CollatedPlan : public PagePlan {
public:
    CollatedPlan(int pages, int copies);
    uint64_t size() const override { return uint64_t(n_) * c_; }
    PageAction at(uint64_t i) const override;

private:
    uint32_t n_, c_;
};

class UncollatedPlan : public PagePlan {
public:
    UncollatedPlan(int pages, int copies);
    uint64_t size() const override { return uint64_t(n_) * c_; }
    PageAction at(uint64_t i) const override;

private:
    uint32_t n_, c_;
};

// The two sides of a manual duplex job: C times the first sides, a pause,
// C times the second sides; the sheet plans put the instruction page after
// the first sides and the blank page at the end.
class SidesPlan : public PagePlan {
public:
    uint64_t size() const override;
    PageAction at(uint64_t i) const override;
    uint64_t pauses() const override { return 1; }

protected:
    // The first sides are the odd document pages (from the last one when
    // reversed), the second sides the even ones.
    SidesPlan(int documentPages, int copies, bool sheet, bool reverse);

private:
    uint32_t firstRun_, secondRun_;  // pages of one copy's run of each side
    uint32_t c_;
    int64_t firstPage_, secondPage_, step_;
    bool sheet_;
};

class DuplexPlan : public SidesPlan {
public:
    DuplexPlan(int pages, int copies) : SidesPlan(pages, copies, false, false) {}
};

class DuplexSheetPlan : public SidesPlan {
public:
    // The stream's last two pages are the instruction and blank pages.
    DuplexSheetPlan(int pages, int copies) : SidesPlan(pages - 2, copies, true, false) {}
};

class DuplexSheetReversePlan : public SidesPlan {
public:
    DuplexSheetReversePlan(int pages, int copies) : SidesPlan(pages - 2, copies, true, true) {}
};

// A plan that owns an inner plan.
class PlanWrapper : public PagePlan {
public:
    explicit PlanWrapper(std::unique_ptr<PagePlan> inner) : inner_(std::move(inner)) {}

protected:
    std::unique_ptr<PagePlan> inner_;
};

// The inner plan's actions, last first.
class ReversePlan : public PlanWrapper {
public:
    using PlanWrapper::PlanWrapper;
    uint64_t size() const override { return inner_->size(); }
    PageAction at(uint64_t i) const override { return inner_->at(inner_->size() - 1 - i); }
    uint64_t pauses() const override { return inner_->pauses(); }
};

// Chooses the plan for the job. Copies are collated per side in the manual
// duplex plans: the sequence of first sides is repeated once per copy,
// then the second sides.
std::unique_ptr<PagePlan> planPagePrints(const JobInfo& info, int pageCount);
