// Tests run at instruction-set levels (platform/base/cpu.h): the tests of a
// fixture derived from AtCpuLevel are TEST_P tests, instantiated with the
// levels whose roads differ for the code under test:
//   INSTANTIATE_TEST_SUITE_P(Levels, Suite, ::testing::Values(cpu::Level::Baseline, ...), cpuLevelTestName);
// Each runs with its level in force and puts the one before back after;
// at a level this processor does not have it is skipped, saying so.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/base/cpu.h"

// Puts a level in force for a scope and the one before back after; when
// the processor does not have the level, nothing changes and held() is
// false (skipWhy() then says why).
class CpuLevelScope {
public:
    explicit CpuLevelScope(cpu::Level level) : level_(level), held_(level <= cpu::widest()) {
        if (held_) was_ = cpu::setLevel(level);
    }
    ~CpuLevelScope() {
        if (held_) cpu::setLevel(was_);
    }
    CpuLevelScope(const CpuLevelScope&) = delete;
    CpuLevelScope& operator=(const CpuLevelScope&) = delete;
    bool held() const { return held_; }
    std::string skipWhy() const {
        return std::string("this processor has no ") + cpu::levelName(level_) + " level (its widest is " +
               cpu::levelName(cpu::widest()) + ")";
    }

private:
    cpu::Level level_;
    bool held_;
    cpu::Level was_ = cpu::Level::Avx512;
};

class AtCpuLevel : public ::testing::TestWithParam<cpu::Level> {
protected:
    void SetUp() override {
        scope_ = std::make_unique<CpuLevelScope>(GetParam());
        if (!scope_->held()) GTEST_SKIP() << scope_->skipWhy();
    }
    void TearDown() override { scope_.reset(); }

private:
    std::unique_ptr<CpuLevelScope> scope_;
};

// The test name's level part: "baseline", "sse4", ...
inline std::string cpuLevelTestName(const ::testing::TestParamInfo<cpu::Level>& info) {
    return cpu::levelName(info.param);
}
