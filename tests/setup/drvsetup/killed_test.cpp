// The installer killed part way, as its own process, on a fresh machine or
// over an installed package, and then run again: the next installation, or
// the removal, takes away whatever the killed one left beside the files,
// so that nothing stays but what the same road leaves when nothing is
// killed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/base/clock.h"
#include "platform/base/faults.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/framework/script.h"
#include "platform/ipc/liveness.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "setup/drvsetup/drvsetup.h"
#include "setup/drvsetup/filelists.h"
#include "setup/drvsetup/temporaries.h"
#include "tests/setup/drvsetup/package.h"
#include "tests/setup/drvsetup/snapshot.h"
#include "tests/support/process.h"
#include "tests/support/testroot.h"

namespace fs = std::filesystem;

namespace {

// The file and registry work a kill may stop at: a file made, written,
// renamed or closed, a registry write.
constexpr const char* kKilledKinds = "create,write,rename,close,registry";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The machine's state a road changes: drive C: and the registry's file,
// copied from one machine root to another (emptied of them first).
void copyMachine(const fs::path& from, const fs::path& to) {
    registry::closeConnection();
    for (const fs::path& e : std::vector<fs::path>(fs::directory_iterator(to), fs::directory_iterator()))
        if (e.filename() == "c" || e.filename().string().rfind("registry.db", 0) == 0) fs::remove_all(e);
    for (const fs::path& e : std::vector<fs::path>(fs::directory_iterator(from), fs::directory_iterator()))
        if (e.filename() == "c" || e.filename().string().rfind("registry.db", 0) == 0)
            fs::copy(e, to / e.filename(), fs::copy_options::recursive);
}

// Machine roots of their own, made in turn and given back in the reverse
// order (each gives back the root before it); use() makes one the machine
// this process works on.
class Machines {
public:
    ~Machines() {
        registry::closeConnection();
        while (!roots_.empty()) roots_.pop_back();
    }
    const fs::path& add() {
        registry::closeConnection();
        roots_.push_back(std::make_unique<TestRoot>());
        return roots_.back()->path();
    }
    static void use(const fs::path& root) {
        registry::closeConnection();
        setenv("K3820_ROOT", root.c_str(), 1);
    }

private:
    std::vector<std::unique_ptr<TestRoot>> roots_;
};

class KilledInstaller : public ::testing::Test {
protected:
    void SetUp() override {
        framework::script().reset();
        for (const char* p : {"qrvbces.exe", "portshare.exe"})
            ipc::registerProgram(p, [](const ipc::ProgramStart&) { return DWORD(0); });
    }
    void TearDown() override {
        ipc::clearPrograms();
        registry::closeConnection();
    }

    // Runs the installer in this process; true when it installed (or
    // removed).
    static bool runHere(const std::string& tail) {
        framework::script().reset();
        return drvsetup::run("drvsetup.exe " + tail) == 0;
    }

    // Starts the installer as its own process on the machine root, to be
    // ended at once at the point the fault names (K3820_FAULT with "!"),
    // its fault log in `log`.
    static PROCESS_INFORMATION startKilled(const fs::path& root, const std::string& fault, const fs::path& log) {
        Machines::use(root);
        setenv("K3820_FAULT", fault.c_str(), 1);
        setenv("K3820_FAULT_LOG", log.c_str(), 1);
        PROCESS_INFORMATION pi = startProgram("C:\\PKG\\drvsetup.exe -iC:\\PKG");
        unsetenv("K3820_FAULT");
        unsetenv("K3820_FAULT_LOG");
        return pi;
    }

    ScopedVirtualClock clock_;
};

// What the road left that the same road leaves without a kill: files of
// drive C: and the registry's keys and values added or changed, and (but
// for a removal after a fresh installation, which never copied some of
// the files the removal keeps) removed.
std::vector<std::string> leftBehind(const std::map<std::string, std::string>& expected,
                                    const std::map<std::string, std::string>& now, bool missingAllowed) {
    std::vector<std::string> left;
    for (const std::string& d : setuptest::differences(expected, now))
        if (!(missingAllowed && d.rfind("removed ", 0) == 0)) left.push_back(d);
    return left;
}

// Killed at points spread over its file and registry work (each on a
// machine of its own, the installers side by side), and over an
// installation also at its second rename, the first file's place empty
// and its old file aside. The next installation leaves the machine as an
// installation does; the removal as a removal after an installation does.
TEST_F(KilledInstaller, TheNextInstallationOrRemovalTakesAwayWhatItLeft) {
    Machines machines;
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "over an installed package" : "on a fresh machine");
        // The machine before the kill, and the roads on it without one,
        // which count the points of the killed installation's road.
        const fs::path start = machines.add();
        setuptest::makePackage("C:\\PKG", {"terms.txt"});
        fs::create_directories(*machine::hostPath("C:\\WINNT\\system32"));
        if (over) {
            ASSERT_TRUE(runHere("-iC:\\PKG"));
        }
        const fs::path reference = machines.add();
        copyMachine(start, reference);
        const unsigned long before = faults::reached();
        ASSERT_TRUE(runHere("-iC:\\PKG"));
        const unsigned long points = faults::reached() - before;
        const auto installed = setuptest::snapshot(reference);
        ASSERT_TRUE(runHere("-d"));
        const auto removed = setuptest::snapshot(reference);

        std::vector<std::string> kills;
        for (const unsigned quarter : {1u, 2u, 3u})
            kills.push_back(std::to_string(points * quarter / 4) + "!:" + kKilledKinds);
        if (over) kills.push_back("2!:rename");
        std::vector<fs::path> killed;
        std::vector<PROCESS_INFORMATION> running;
        for (const std::string& fault : kills) {
            killed.push_back(machines.add());
            copyMachine(start, killed.back());
            running.push_back(startKilled(killed.back(), fault, killed.back() / "fault.log"));
        }
        for (PROCESS_INFORMATION& pi : running) endProcess(pi);

        for (size_t k = 0; k < kills.size(); ++k) {
            SCOPED_TRACE("killed at " + kills[k] + " (" + std::to_string(points) + " points)");
            const std::string log = slurp(killed[k] / "fault.log");
            ASSERT_EQ(log.rfind("killed ", 0), 0u) << log;
            std::cout << "[ killed at ] " << kills[k] << ": " << log;
            if (kills[k] == "2!:rename") {
                EXPECT_FALSE(fs::exists(killed[k] / "c/WINNT/system32" / drvsetup::kSystemFiles[0]))
                    << "the first file's place is empty";
            }
            const fs::path removal = machines.add();
            copyMachine(killed[k], removal);
            for (const bool removing : {false, true}) {
                SCOPED_TRACE(removing ? "then removed" : "then installed");
                Machines::use(removing ? removal : killed[k]);
                ASSERT_TRUE(runHere(removing ? "-d" : "-iC:\\PKG"));
                const fs::path root = removing ? removal : killed[k];
                const auto left = leftBehind(removing ? removed : installed, setuptest::snapshot(root),
                                             removing && !over);
                std::string listed;
                for (const std::string& d : left) listed += "\n  " + d.substr(0, 160);
                EXPECT_TRUE(left.empty()) << left.size() << " left:" << listed;
            }
        }
    }
}

// The sweep takes away only what an installer that no longer runs left
// under the names the installer (or the platform's writer of the
// spooler's copies) gives: a running installer's files stay, and so does
// every other file, however close its name.
TEST_F(KilledInstaller, TheSweepTakesOnlyWhatAStoppedInstallerLeft) {
    TestRoot root;
    const std::string drivers = "C:\\WINNT\\system32\\spool\\drivers\\w32x86";
    const fs::path folder = *machine::hostPath(drivers);
    fs::create_directories(folder);
    // A process that has ended, and one that runs (the test's parent).
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended) + ".77";
    const DWORD runner = DWORD(getppid());
    const std::string live = std::to_string(runner) + "." + std::to_string(ipc::processStartTime(runner));
    struct Row {
        std::string name;
        bool stays;
    } rows[] = {
        {"kt38ui.dll.~drvsetup." + dead + ".0.new", false},
        {"kt38ui.dll.~drvsetup." + dead + ".1.old", false},  // its file is there: the copy aside goes
        {"kt38ui.dll.~drvsetup." + live + ".2.new", true},   // an installer that runs
        {"kt38ui.dll.~drvsetup." + std::to_string(runner) + ".1.3.new", false},  // its pid given to another since
        {"kt38ui.dll.tmp" + std::to_string(ended) + ".4", false},
        {"kt38ui.dll.tmp" + std::to_string(runner) + ".4", true},
        {"notes.txt.tmp" + std::to_string(ended) + ".4", true},  // not one of the package's files
        {"notes.txt", true},
        {"drv1A2B.TMP", true},
        {"kt38ui.dll.~drvsetup." + dead + ".0.bak", true},
        {"kt38ui.dll.~drvsetup.x.77.0.new", true},
        {"kt38ui.dll.~drvsetup." + dead + ".new", true},
        {".~drvsetup." + dead + ".0.new", true},
    };
    for (const Row& r : rows) setuptest::writeHostFile(folder / r.name, {'x'});
    setuptest::writeHostFile(folder / "kt38ui.dll", {'u', 'i'});
    // An old file aside whose place is empty goes back to it.
    setuptest::writeHostFile(folder / ("kt38strn.dll.~drvsetup." + dead + ".5.old"), {'o', 'l', 'd'});
    EXPECT_EQ(drvsetup::sweepInstallerTemporaries(), 5u);
    for (const Row& r : rows) EXPECT_EQ(fs::exists(folder / r.name), r.stays) << r.name;
    EXPECT_EQ(setuptest::readHostFile(folder / "kt38ui.dll"), (std::vector<uint8_t>{'u', 'i'}));
    EXPECT_EQ(setuptest::readHostFile(folder / "kt38strn.dll"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(folder / ("kt38strn.dll.~drvsetup." + dead + ".5.old")));
    registry::closeConnection();
}

}  // namespace
