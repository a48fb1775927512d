// A scanned page file spoiled while its job still runs, as another program
// on a user's machine may spoil it (a virus checker, a disk that fills):
// a pass of the stepped clock that waits for the n-th page file a scan
// saves into a folder and writes junk over it. The scan draws the next
// sheet (or finds the feeder empty) through the device after each page it
// saves, so the pass runs before the job reads its pages back. The tests
// and the gallery run the copies and faxes that meet such a page.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/steppedclock.h"

// Adds the pass to `clock`: the files in `folder` now are left alone; of
// those saved from now on, by name (the scan's numbered names), the
// `nth` (1 for the first) is spoiled once it is there, and the pass ends.
inline void spoilPageWhenSaved(SteppedClock& clock, const std::filesystem::path& folder, size_t nth) {
    namespace fs = std::filesystem;
    auto listed = [folder] {
        std::set<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.insert(it->path().filename().string());
        return names;
    };
    clock.add([folder, nth, listed, before = listed()]() -> DWORD {
        std::vector<std::string> saved;
        for (const std::string& name : listed())
            if (!before.count(name)) saved.push_back(name);
        if (saved.size() < nth) return 1;
        std::ofstream(folder / saved[nth - 1], std::ios::binary | std::ios::trunc) << "not a picture any more";
        return SteppedClock::kEnd;
    });
}
