// What a message box a person reads must be: the program's own words in
// whole sentences, not a line of the debug output (no program-name prefix,
// no place of a file on the host machine).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

// Succeeds when `text` holds neither the machine root's host path, nor the
// registry file's name, nor a debug line's program prefix.
inline ::testing::AssertionResult showsNoDebugLine(const std::string& text, const std::filesystem::path& root) {
    if (text.find(root.string()) != std::string::npos || text.find("registry.db") != std::string::npos)
        return ::testing::AssertionFailure() << "names a file on the host: " << text;
    for (const char* prefix : {"Control centre:", "Status window:", "Portshare :", "TVNK3820 :", "PrtDrv"})
        if (text.find(prefix) != std::string::npos)
            return ::testing::AssertionFailure() << "carries the debug prefix \"" << prefix << "\": " << text;
    return ::testing::AssertionSuccess();
}

// Succeeds when `text` also starts with a capital letter and ends a
// sentence.
inline ::testing::AssertionResult speaksToAPerson(const std::string& text, const std::filesystem::path& root) {
    if (text.empty()) return ::testing::AssertionFailure() << "the box is empty";
    if (!std::isupper(static_cast<unsigned char>(text.front())))
        return ::testing::AssertionFailure() << "does not start a sentence: " << text;
    const char last = text.back();
    if (last != '.' && last != '?' && last != '!')
        return ::testing::AssertionFailure() << "does not end a sentence: " << text;
    return showsNoDebugLine(text, root);
}
