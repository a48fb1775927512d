// Drvsetup, the driver installer and remover: runs once and ends.
#pragma once

#include <string>

namespace drvsetup {

// One run. commandLine is the whole command line (its first word names the
// program, whose directory is the default source). Answers the exit code:
// 0 when the installation or removal went through, 1 when the
// installation failed.
int run(const std::string& commandLine);

}  // namespace drvsetup
