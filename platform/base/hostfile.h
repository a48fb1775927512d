// Whole files written by the stand-ins themselves (job records, mail
// messages, picture files, settings): the new file is made beside its
// target, written, flushed and closed with every step checked, and only
// then renamed over the target, so a reader sees the old file or the whole
// new one, never a cut one. Each step is a fault point (create, write,
// close, rename; platform/base/faults.h), and a failed step removes the new
// file again.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace hostfile {

// Puts `bytes` at target. Answers ERROR_SUCCESS, or the platform's code of
// the step that failed (ERROR_DISK_FULL, ERROR_PATH_NOT_FOUND when a file
// stands where a folder must, ERROR_ACCESS_DENIED...), target untouched.
DWORD replaceWhole(const std::filesystem::path& target, std::string_view bytes);

// The same for a file a codec writes itself: `produce` writes the new file
// at the path it is handed and answers whether it could. Its failure
// answers the host error it left (ERROR_WRITE_FAULT when it left none).
DWORD replaceWith(const std::filesystem::path& target,
                  const std::function<bool(const std::filesystem::path& fresh)>& produce);

// The name of the new file a write makes beside `target` before it takes
// the target's place: "<target>.tmp<pid>.<n>", the writing process's id
// and a number of its own, so no other process or call uses it. A writer
// killed before its rename leaves that file behind.
std::filesystem::path freshName(const std::filesystem::path& target);

// For a file name of that form, the id of the process that made it (and
// the target's name in `target`); 0 for any other name.
DWORD freshNameWriter(std::string_view fileName, std::string* target = nullptr);

// The entries of a folder (none when it cannot be read), read without a
// file system exception escaping.
std::vector<std::filesystem::path> entries(const std::filesystem::path& folder);

// True when the entry exists without its owner's write permission: the
// platform's read-only attribute, honoured whoever the process runs as.
bool readOnly(const std::filesystem::path& entry);

}  // namespace hostfile
