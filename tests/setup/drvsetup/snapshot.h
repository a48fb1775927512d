// A machine as the package could change it, to compare before and after.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace setuptest {

// Everything of a machine that the package could leave behind: every
// registry key with its values (type and bytes) and every file of drive C:
// with its contents, as lines "what = contents"; with `folders`, every
// folder of drive C: as well.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root, bool folders = false);

// What differs between two snapshots, one line each ("added ...",
// "changed ...", "removed ...").
std::vector<std::string> differences(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after);

}  // namespace setuptest
