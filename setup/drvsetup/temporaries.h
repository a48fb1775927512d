// The installer's temporary files, and the sweep that takes away those of
// an installer that died on its way (killed, or the machine stopped).
//
// Each is made beside the file it stands for and named for it, for the
// installer that made it and for what it holds:
//   <file>.~drvsetup.<pid>.<start>.<n>.new  the new file, before it takes
//                                           the file's place (whole or not)
//   <file>.~drvsetup.<pid>.<start>.<n>.old  the old file, put aside until
//                                           the installation is kept
// <pid> and <start> are the making process's id and start time (so a pid
// given to another process since does not keep a dead installer's file
// alive), <n> a number of its own. No other program names a file so.
#pragma once

#include <string>
#include <vector>

namespace drvsetup {

enum class Temporary { New, Old };

// Whether the file name is one the installer gives its temporaries.
bool isTemporary(const std::string& fileName);

// Makes a new empty temporary of that kind beside `target`, of a name no
// other file has; answers its path, empty when none could be made.
std::string temporaryBeside(const std::string& target, Temporary kind);

// Takes away, in each folder, the temporaries of installers that no longer
// run: a new file goes; an old one goes back to its place when that is
// empty (its installer died between moving it aside and putting the new
// file there), else it goes. With them go the new files the platform's
// writers left beside the package's own files (`names`) when their
// process no longer runs. A running installer's files stay, and so does
// every file of another name. Answers how many files were taken away or
// put back.
size_t sweepTemporaries(const std::vector<std::string>& folders, const std::vector<std::string>& names);

// sweepTemporaries over every folder the installation copies into (the
// system directory, the driver directory and its version folder, the
// print processors' folder, the Windows directory), for the package's
// file names.
size_t sweepInstallerTemporaries();

}  // namespace drvsetup
