// Where the running program lives, as a path of the machine: what the
// platform's module file name answers for the program's own image. It is
// the first word of the command line when that is a full path of the
// machine ("C:\...\tvnk3820.exe", as Romflash starts it), else the setting
// given by the program (or a test), else the package's default folder.
#pragma once

#include <string>

namespace tvn {

std::string programPath();
void setProgramPath(const std::string& path);  // "" goes back to the default

// "C:\dir\file.ext" -> "C:\dir\" (drive and folder, with the trailing "\").
std::string driveAndFolder(const std::string& path);
// "C:\dir\file.ext" -> "file.ext".
std::string fileNameOf(const std::string& path);

}  // namespace tvn
