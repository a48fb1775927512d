// Command lines split and built with the platform's quoting rules.
//
//   ipc::splitCommandLine("\"C:\\Program Files\\a.exe\" /x \"two words\" a\\\"b")
//       -> {"C:\\Program Files\\a.exe", "/x", "two words", "a\"b"}
//   ipc::commandTail("romflash.exe  /silent") -> "/silent"   (WinMain's command line)
//   ipc::quoteArgument("two words") -> "\"two words\""
//
// The program name (first word) ends at the next space or tab, or, when it
// starts with a quote, at the next quote; it knows no escapes. Later words:
// spaces and tabs separate words outside quotes; 2n backslashes before a
// quote give n backslashes and the quote opens or closes quoting; 2n+1 give
// n backslashes and a literal quote; two quotes inside quoting give a
// literal quote; other backslashes are literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ipc {

std::vector<std::string> splitCommandLine(std::string_view commandLine);
// The program-name word as the platform reads it (quotes removed).
std::string commandProgram(std::string_view commandLine);
// Everything after the program-name word and the blanks that follow it.
std::string commandTail(std::string_view commandLine);
// One argument quoted so that splitCommandLine gives it back unchanged.
std::string quoteArgument(std::string_view argument);

}  // namespace ipc
