#include "setup/dacl/args.h"

namespace dacl {

Args parseArgs(const std::string& tail) {
    Args a;
    size_t i = tail.find_first_not_of(' ');
    if (i == std::string::npos || tail[i] != '/') {
        a.usage = true;
        return a;
    }
    auto skipBlanks = [&] {
        while (i < tail.size() && tail[i] == ' ') ++i;
    };
    while (i < tail.size() && tail[i] == '/') {
        ++i;
        char c = i < tail.size() ? tail[i] : '\0';
        if (c == 'C' || c == 'c') {
            a.mode = Mode::Full;
            ++i;
            skipBlanks();
        } else if (c == 'R' || c == 'r') {
            a.mode = Mode::Read;
            ++i;
            skipBlanks();
        } else if (c == 'K' || c == 'k') {
            ++i;  // the key path follows at once; a blank here belongs to it
        } else {
            a.mode = Mode::Full;  // the character starts the key path
        }
    }
    a.keyPath = tail.substr(i);
    // A path without a key name (empty, or only backslashes, which the
    // registry drops) would name HKEY_LOCAL_MACHINE itself: that is no key
    // this tool is for, so it answers with its usage text.
    if (a.keyPath.find_first_not_of('\\') == std::string::npos) a.usage = true;
    if (a.keyPath.size() > kMaxKeyPath) a.tooLong = true;
    return a;
}

}  // namespace dacl
