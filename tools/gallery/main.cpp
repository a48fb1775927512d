// k3820-gallery <folder>: every dialog of the suite drawn to PNG files in
// the folder, on a fresh simulated machine under it, and what is wrong with
// each listed (the exit code is 1 when anything is).
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tools/gallery/gallery.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: k3820-gallery <folder>\n");
        return 2;
    }
    std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(folder);
    // A machine of its own, and the suite's libraries beside the program.
    setenv("K3820_ROOT", (folder / "machine").c_str(), 1);
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    setenv("K3820_MODULE_PATH", (exe.parent_path() / "modules").c_str(), 0);
    setenv("K3820_BIN_PATH", exe.c_str(), 0);
    setenv("K3820_UI_SCRIPTED", "1", 0);
    int faults = 0;
    for (const gallery::Shot& s : gallery::drawGallery(folder.string())) {
        std::printf("%s%s\n", s.file.c_str(), s.fromTemplate ? " (from its template: no road shows it)" : "");
        for (const std::string& f : s.findings) std::printf("  %s\n", f.c_str());
        faults += static_cast<int>(s.findings.size());
    }
    std::printf("%d fault(s)\n", faults);
    return faults ? 1 : 0;
}
