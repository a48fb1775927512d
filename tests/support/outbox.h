// The messages the mail system has sent on a test's machine: the MIME
// files of <root>/outbox, in the order they were written.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> outboxMessages(const std::filesystem::path& root) {
    std::vector<std::string> out;
    auto folder = root / "outbox";
    if (!std::filesystem::exists(folder)) return out;
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out.push_back(ss.str());
    }
    return out;
}
