/*
 * Trims trailing blanks, takes off a final "-s" word as the silent flag, and keeps the remaining
 * text, without its leading blanks, as the key name.
 */
#include "setup/uninstall/cmdline.h"

namespace tvnuninstall {

Options parseCommandLine(const std::string& tail) {
    Options o;
    std::string s = tail;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    if (s == "-s") {
        o.silent = true;
        s.clear();
    } else if (s.size() > 3 && s.compare(s.size() - 3, 3, " -s") == 0) {
        o.silent = true;
        s.resize(s.size() - 3);
    }
    size_t first = s.find_first_not_of(" \t");
    o.keyName = first == std::string::npos ? std::string() : s.substr(first);
    return o;
}

}  // namespace tvnuninstall
