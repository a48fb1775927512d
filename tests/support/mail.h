// What a mail test puts on its machine and what it finds sent: a file on
// drive C: to attach, and the MIME files of <root>/outbox.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Writes the file at `rel` under drive C: (its folders made when missing).
inline void writeDriveFile(const std::filesystem::path& root, const std::string& rel, const std::string& data) {
    auto p = root / "c" / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// The messages the mail system has sent, in the order they were written.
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
