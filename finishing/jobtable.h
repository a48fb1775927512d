// The process-wide table of finishing jobs, by spooler job id. Each entry
// keeps a job's information, temporary copy, maps and plan between the
// export calls. The print processor can run jobs of several printers on
// several threads, so the table is guarded by a lock (never held while a
// job is worked on or a callback runs).
#pragma once

#include <memory>

#include "finishing/jobinfo.h"
#include "finishing/pagemap.h"
#include "finishing/plans.h"
#include "finishing/spoolfile.h"

struct FinishingJob {
    JobInfo info;
    SpoolFile copy;
    PageMaps maps;
    std::unique_ptr<PagePlan> plan;

    // Forgets what an earlier run of the same job id left behind.
    void reset();
};

// The job's entry, made when missing (allocation failure raises 8).
std::shared_ptr<FinishingJob> findOrCreateJob(DWORD jobId);
// Removes the job and deletes its temporary copy.
void removeJob(DWORD jobId);
// Removes every job (the library is being unloaded).
void removeAllJobs();
