// A fresh machine root per test: a temporary folder named by K3820_ROOT for
// the life of the fixture, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Absolute path of a file in the source tree (K3820_SOURCE_DIR).
std::filesystem::path sourcePath(const std::string& relative);
