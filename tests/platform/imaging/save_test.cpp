// Saving a page file where the disk or the folder is in the way: the save
// fails with the platform's code and leaves no file, whole or cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/base/faults.h"
#include "platform/base/hostfile.h"
#include "platform/base/lasterror.h"
#include "platform/imaging/dib.h"
#include "tests/support/testroot.h"

namespace fs = std::filesystem;

namespace {

// Builds a 64 by 48 picture with three channels at 100 dpi, so its pixel buffer holds 64*48*3 =
// 9216 bytes, all set to 0x80; each save below gets a fresh copy.
imaging::Picture page() {
    imaging::Picture p;
    p.width = 64;
    p.height = 48;
    p.channels = 3;
    p.xDpi = p.yDpi = 100;
    p.pixels.assign(size_t(p.width) * size_t(p.height) * 3, 0x80);
    return p;
}

TEST(PageFileSave, AFolderInTheWayOrAFullDiskFailsTheSaveAndLeavesNoFile) {
    // Each case pairs a way to spoil the target folder before the save with the last-error code
    // the failed save must leave behind.
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> spoil;
        DWORD error;
    } cases[] = {
        {"a file in the folder's place", [](const fs::path& f) { std::ofstream(f) << "x"; }, ERROR_PATH_NOT_FOUND},
        {"the folder missing", [](const fs::path&) {}, ERROR_PATH_NOT_FOUND},
        {"a full disk",
         [](const fs::path& f) {
             fs::create_directories(f);
             // The folder exists, so the save gets past creating its file; the fault hook armed at
             // point 1 for writes is what must turn into ERROR_DISK_FULL.
             faults::failAt(1, faults::Write, true);
         },
         ERROR_DISK_FULL},
        {"a read-only folder",
         [](const fs::path& f) {
             fs::create_directories(f);
             fs::permissions(f, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         ERROR_ACCESS_DENIED},
    };
    // Four cases times three formats gives twelve saves.
    for (const Case& c : cases) {
        for (imaging::Format format : {imaging::Format::Bmp, imaging::Format::Tiff, imaging::Format::Jpeg}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(int(format));
            // A fresh TestRoot per pass means a stray file or a read-only folder from one pass
            // never carries into the next.
            TestRoot root;
            // The save target C:\Scans resolves to this host folder: drive C maps to the
            // lower-case "c" directory under the test root.
            const fs::path folder = root.path() / "c" / "Scans";
            c.spoil(folder);
            // Clearing the last error first means the check below sees only the code set by the
            // failed save.
            SetLastError(0);
            EXPECT_FALSE(imaging::savePicture(page(), "C:\\Scans\\page1.img", format, 0, 24));
            EXPECT_EQ(GetLastError(), c.error);
            // Disarming the hook before the checks keeps the directory listing and later passes
            // free of injected failures.
            faults::failAt(0);
            std::error_code ec;
            // The error_code overload does not throw; in the first two cases there is no folder,
            // so there is nothing to list.
            if (fs::is_directory(folder, ec)) {
                EXPECT_TRUE(hostfile::entries(folder).empty()) << "no file, whole or cut";
                fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
            }
        }
    }
}

// Each of a save's fault points failing in turn: no file; past them the
// file is whole and reads back.
TEST(PageFileSave, EachFaultPointOfASaveLeavesNoFile) {
    TestRoot root;
    const fs::path folder = root.path() / "c" / "Scans";
    fs::create_directories(folder);
    // faults::reached() counts the fault points passed so far, so its difference across one clean
    // save is the number of points a TIFF save goes through.
    unsigned long before = faults::reached();
    ASSERT_TRUE(imaging::savePicture(page(), "C:\\Scans\\clean.tif", imaging::Format::Tiff, 0, 24));
    const unsigned long points = faults::reached() - before;
    EXPECT_EQ(points, 4u);  // create, write, close, rename
    // Removing the clean file empties the folder again, so the emptiness check in the loop can see
    // any leftover.
    fs::remove(folder / "clean.tif");
    // Failing point n for n = 1 to 4 cuts the save at each step in turn; whichever step fails,
    // neither a partial file nor a temporary may remain.
    for (unsigned n = 1; n <= points; ++n) {
        SCOPED_TRACE(n);
        faults::failAt(n);
        EXPECT_FALSE(imaging::savePicture(page(), "C:\\Scans\\page1.tif", imaging::Format::Tiff, 0, 24));
        faults::failAt(0);
        EXPECT_TRUE(hostfile::entries(folder).empty());
    }
    // With the hook disarmed the same save must succeed, and loading it back gives the width 64
    // set by page().
    ASSERT_TRUE(imaging::savePicture(page(), "C:\\Scans\\page1.tif", imaging::Format::Tiff, 0, 24));
    auto back = imaging::loadPicture("C:\\Scans\\page1.tif");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 64);
}

}  // namespace
