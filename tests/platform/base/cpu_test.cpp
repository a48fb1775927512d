// The processor-feature table: a level lets through what the processor has
// up to that level and nothing above it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/cpu.h"
#include "tests/support/cpu_levels.h"

namespace {

// The features of each level, as the table's masks must leave them.
bool sse4Features(const cpu::Features& f) { return f.ssse3 || f.sse41 || f.popcnt; }
bool avx2Features(const cpu::Features& f) { return f.avx2 || f.bmi || f.bmi2; }
bool avx512Features(const cpu::Features& f) {
    return f.avx512f || f.avx512bw || f.avx512vl || f.avx512vbmi2 || f.avx512bitalg;
}

TEST(CpuFeatures, EachLevelLetsThroughWhatTheProcessorHasUpToItAndNothingAbove) {
    const cpu::Level was = cpu::setLevel(cpu::Level::Avx512);
    const cpu::Features all = cpu::features();
    // The widest level is one whose every feature the processor has.
    const cpu::Level widest = cpu::widest();
    EXPECT_TRUE(widest < cpu::Level::Sse4 || (all.ssse3 && all.sse41 && all.popcnt));
    EXPECT_TRUE(widest < cpu::Level::Avx2 || (all.avx2 && all.bmi && all.bmi2));
    EXPECT_TRUE(widest < cpu::Level::Avx512 || (all.avx512f && all.avx512bw && all.avx512vl));
    for (cpu::Level level : cpu::kLevels) {
        EXPECT_EQ(cpu::setLevel(level), level == cpu::Level::Baseline ? cpu::Level::Avx512 : cpu::Level(int(level) - 1));
        EXPECT_EQ(cpu::level(), level);
        const cpu::Features f = cpu::features();
        const char* name = cpu::levelName(level);
        EXPECT_EQ(sse4Features(f), level >= cpu::Level::Sse4 && sse4Features(all)) << name;
        EXPECT_EQ(avx2Features(f), level >= cpu::Level::Avx2 && avx2Features(all)) << name;
        EXPECT_EQ(avx512Features(f), level >= cpu::Level::Avx512 && avx512Features(all)) << name;
        // A property of the processor, not a feature: the same at every level.
        EXPECT_EQ(f.slowBitExtract, all.slowBitExtract) << name;
    }
    cpu::setLevel(was);
}

TEST(CpuFeatures, LevelNamesAreTheOnesTheEnvironmentTakes) {
    EXPECT_STREQ(cpu::levelName(cpu::Level::Baseline), "baseline");
    EXPECT_STREQ(cpu::levelName(cpu::Level::Sse4), "sse4");
    EXPECT_STREQ(cpu::levelName(cpu::Level::Avx2), "avx2");
    EXPECT_STREQ(cpu::levelName(cpu::Level::Avx512), "avx512");
}

// A level the processor lacks is not put in force by a test's scope.
TEST(CpuFeatures, AScopeAboveTheWidestLevelChangesNothing) {
    const cpu::Level before = cpu::level();
    for (cpu::Level level : cpu::kLevels) {
        {
            CpuLevelScope at(level);
            EXPECT_EQ(at.held(), level <= cpu::widest());
            EXPECT_EQ(cpu::level(), at.held() ? level : before);
        }
        EXPECT_EQ(cpu::level(), before);
    }
}

}  // namespace

namespace {

// The level a fresh process puts in force, and what it says, with the
// variable as given (nullptr: unset). The process is this test program
// running only the child test below.
struct ChildRun {
    std::string level, errors, debug;
    int exitCode = -1;
};

std::string readWhole(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

ChildRun runChild(const char* value) {
    const std::string base = ::testing::TempDir() + "cpu_level_child_" + std::to_string(getpid());
    const std::string out = base + ".out", err = base + ".err", debug = base + ".debug";
    std::remove(debug.c_str());
    // The child's environment: this one with the two variables as asked.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "K3820_CPU_LEVEL=", 16) != 0 && std::strncmp(*e, "K3820_DEBUG=", 12) != 0)
            env.push_back(*e);
    if (value) env.push_back(std::string("K3820_CPU_LEVEL=") + value);
    env.push_back("K3820_DEBUG=" + debug);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char name[] = "cpu_level_child", filter[] = "--gtest_filter=CpuLevelChild.DISABLED_PrintsTheLevelInForce",
         disabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {name, filter, disabled, nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "wb", stdout) || !std::freopen(err.c_str(), "wb", stderr)) _exit(126);
        execve("/proc/self/exe", argv, envp.data());
        _exit(127);
    }
    ChildRun r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    const std::string printed = readWhole(out);
    const size_t at = printed.find("level in force: ");
    if (at != std::string::npos) r.level = printed.substr(at + 16, printed.find('\n', at) - at - 16);
    r.errors = readWhole(err);
    r.debug = readWhole(debug);
    for (const std::string& f : {out, err, debug}) std::remove(f.c_str());
    return r;
}

}  // namespace

TEST(CpuLevelChild, DISABLED_PrintsTheLevelInForce) {
    std::printf("level in force: %s\n", cpu::levelName(cpu::level()));
}

// The variable read by a fresh process: a level's name puts it in force
// quietly; anything else is told on stderr and in the debug output, naming
// the value and the levels, and the process goes on as without it.
TEST(CpuFeatures, TheEnvironmentNamesALevelOrIsWarnedAboutAndIgnored) {
    const std::string warning = " is not a level (it takes baseline, sse4, avx2 or avx512): ignored, every feature "
                                "of this processor is used\n";
    struct Row {
        const char* value;
        const char* level;
        bool warned;
    } rows[] = {
        {nullptr, "avx512", false}, {"", "avx512", false},     {"sse4", "sse4", false},
        {"baseline", "baseline", false}, {"bogus", "avx512", true}, {"AVX2", "avx512", true},
        {"avx2 ", "avx512", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value ? std::string("\"") + r.value + "\"" : "unset");
        const ChildRun run = runChild(r.value);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.level, r.level);
        const std::string line = r.warned ? "K3820_CPU_LEVEL=" + std::string(r.value) + warning : "";
        EXPECT_EQ(run.errors.find(line) != std::string::npos && !line.empty(), r.warned) << run.errors;
        EXPECT_EQ(run.debug, line);
    }
}
