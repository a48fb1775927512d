// Shared pieces of the framework tests: a fresh machine root, a clean
// script, and a dialog procedure that logs the notifications it gets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framework/msgbox.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "tests/support/testroot.h"

namespace fwtest {

inline std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
}

class Framework : public ::testing::Test {
protected:
    void SetUp() override {
        log().clear();
        framework::script().reset();
        InitCommonControls();
    }
    void TearDown() override {
        EXPECT_EQ(framework::script().pendingSteps(), 0u);
        framework::script().reset();
        EXPECT_EQ(window::windowCount(), 0u);
    }
    TestRoot root;
};

}  // namespace fwtest
