// Page plans: the ordered list of page prints and pauses for a job, made
// from its job information and page count.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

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

using ActionList = std::deque<PageAction>;

class PagePlan {
public:
    virtual ~PagePlan() = default;
    virtual void apply(ActionList& list) = 0;
};

class SimplePlan : public PagePlan {
public:
    explicit SimplePlan(int pages) : n_(pages) {}
    void apply(ActionList& list) override;

private:
    int n_;
};

class CollatedPlan : public PagePlan {
public:
    CollatedPlan(int pages, int copies) : n_(pages), c_(copies) {}
    void apply(ActionList& list) override;

private:
    int n_, c_;
};

class UncollatedPlan : public PagePlan {
public:
    UncollatedPlan(int pages, int copies) : n_(pages), c_(copies) {}
    void apply(ActionList& list) override;

private:
    int n_, c_;
};

class DuplexPlan : public PagePlan {
public:
    DuplexPlan(int pages, int copies) : n_(pages), c_(copies) {}
    void apply(ActionList& list) override;

private:
    int n_, c_;
};

class DuplexSheetPlan : public PagePlan {
public:
    DuplexSheetPlan(int pages, int copies) : n_(pages), c_(copies) {}
    void apply(ActionList& list) override;

private:
    int n_, c_;
};

class DuplexSheetReversePlan : public PagePlan {
public:
    DuplexSheetReversePlan(int pages, int copies) : n_(pages), c_(copies) {}
    void apply(ActionList& list) override;

private:
    int n_, c_;
};

// A plan that owns an inner plan.
class PlanWrapper : public PagePlan {
public:
    explicit PlanWrapper(std::unique_ptr<PagePlan> inner) : inner_(std::move(inner)) {}

protected:
    std::unique_ptr<PagePlan> inner_;
};

// The inner plan's actions, then the whole list reversed.
class ReversePlan : public PlanWrapper {
public:
    using PlanWrapper::PlanWrapper;
    void apply(ActionList& list) override;
};

// Chooses the plan for the job and fills `list` with it (replacing what
// the list held). Copies are collated per side in the manual duplex plans:
// the sequence of first sides is repeated once per copy, then the second sides.
void planPagePrints(const JobInfo& info, int pageCount, ActionList& list);
