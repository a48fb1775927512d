// The processor-feature table: a level lets through what the processor has
// up to that level and nothing above it.
#include <gtest/gtest.h>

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
