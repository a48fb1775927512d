/*
 * Splits a command line into arguments and quotes single arguments back, using one rule set for
 * the program word and another for the words after it. readProgram reads the first word, and
 * splitCommandLine, commandProgram and commandTail all continue from the index it returns.
 */
#include "platform/ipc/cmdline.h"

namespace ipc {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Reads the program-name word from the start; returns the index after it.
size_t readProgram(std::string_view s, std::string* out) {
    size_t i = 0;
    // An unclosed quote takes the rest of the line; the returned index skips the closing quote
    // when there is one.
    if (i < s.size() && s[i] == '"') {
        size_t end = s.find('"', 1);
        if (end == std::string_view::npos) end = s.size();
        if (out) *out = std::string(s.substr(1, end - 1));
        return end < s.size() ? end + 1 : end;
    }
    while (i < s.size() && !blank(s[i])) ++i;
    if (out) *out = std::string(s.substr(0, i));
    return i;
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view s) {
    std::vector<std::string> args;
    std::string program;
    size_t i = readProgram(s, &program);
    // The program word is always the first element, even when empty, so an empty line gives {""}.
    args.push_back(program);
    for (;;) {
        while (i < s.size() && blank(s[i])) ++i;
        if (i >= s.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < s.size()) {
            char c = s[i];
            if (c == '\\') {
                size_t n = 0;
                while (i < s.size() && s[i] == '\\') {
                    ++n;
                    ++i;
                }
                // Example: three backslashes then a quote give one backslash and a literal quote;
                // two give one backslash and leave the quote to toggle quoting on the next pass.
                if (i < s.size() && s[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                    // even: the quote is handled by the next round
                } else {
                    arg.append(n, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Inside quoting, "" becomes one literal quote and quoting stays on.
                if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (blank(c) && !quoted) break;
            arg += c;
            ++i;
        }
        // An argument written as just "" is pushed as an empty string.
        args.push_back(arg);
    }
    return args;
}

std::string commandProgram(std::string_view commandLine) {
    std::string program;
    readProgram(commandLine, &program);
    return program;
}

std::string commandTail(std::string_view commandLine) {
    size_t i = readProgram(commandLine, nullptr);
    while (i < commandLine.size() && blank(commandLine[i])) ++i;
    return std::string(commandLine.substr(i));
}

std::string quoteArgument(std::string_view a) {
    // An empty argument is quoted too, so it comes back as an empty argument instead of vanishing.
    if (!a.empty() && a.find_first_of(" \t\"") == std::string_view::npos) return std::string(a);
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are doubled and one more escapes the quote: a\"b comes
            // out as "a\\\"b".
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    // Trailing backslashes are doubled because the closing quote follows them.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

}  // namespace ipc
