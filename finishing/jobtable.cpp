/*
 * Keeps one shared FinishingJob per spooler job id in a function-local static map guarded by a
 * mutex. Lookups hand out shared_ptrs, so an entry removed by removeJob or removeAllJobs stays
 * alive for a caller still holding it. Temporary copies are deleted outside the lock.
 */
#include "finishing/jobtable.h"

#include <map>
#include <mutex>
#include <new>

#include "finishing/zarn.h"

namespace {

struct JobTable {
    std::mutex lock;
    std::map<DWORD, std::shared_ptr<FinishingJob>> jobs;
    // When the library unloads, no temporary copy outlives it.
    ~JobTable() {
        for (auto& [id, job] : jobs) job->copy.close();
    }
};

JobTable& table() {
    static JobTable t;
    return t;
}

}  // namespace

// Deletes the old copy first, then drops the maps, the plan and the information.
void FinishingJob::reset() {
    copy.close();
    maps.clear();
    plan.reset();
    info = JobInfo{};
}

std::shared_ptr<FinishingJob> findOrCreateJob(DWORD jobId) {
    JobTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.jobs.find(jobId);
    // An existing id returns the same entry, including whatever an earlier run left in it.
    if (it != t.jobs.end()) return it->second;
    try {
        auto job = std::make_shared<FinishingJob>();
        t.jobs.emplace(jobId, job);
        return job;
    } catch (const std::bad_alloc&) {
        zarnRaise(ERROR_NOT_ENOUGH_MEMORY, __LINE__, "EXPORT");
    }
}

void removeJob(DWORD jobId) {
    std::shared_ptr<FinishingJob> job;
    {
        JobTable& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        auto it = t.jobs.find(jobId);
        if (it == t.jobs.end()) return;
        // The entry is taken out under the lock; its copy is deleted after the lock is released.
        job = it->second;
        t.jobs.erase(it);
    }
    job->copy.close();
}

void removeAllJobs() {
    std::map<DWORD, std::shared_ptr<FinishingJob>> all;
    {
        JobTable& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        // Swapping empties the table in one step, so the copies can be deleted without holding the
        // lock.
        all.swap(t.jobs);
    }
    for (auto& [id, job] : all) job->copy.close();
}
