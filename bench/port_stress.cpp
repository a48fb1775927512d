// k3820-port-stress: the port under load, as the stress test runs it, with
// any number of client processes, on a fresh machine: the real port host,
// the simulated device's daemon, a watcher window and N stress clients
// killed at random, the host killed once and restarted.
//   k3820-port-stress [--clients N] [--grants N] [--runs N]
// Prints one line of figures per run: grants, commands answered right and
// wrong, double grants, alerts sent and delivered. Exit status 1 when a run
// shows a double grant, a wrong reply or a lost alert.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/portstress/stress_run.h"

int main(int argc, char** argv) {
    // The build's modules and programs, beside this program's folder.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    setenv("K3820_MODULE_PATH", (exe.parent_path() / "modules").c_str(), 0);
    setenv("K3820_BIN_PATH", exe.c_str(), 0);
    StressPlan plan;
    plan.clients = 32;
    int runs = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clients") == 0) plan.clients = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--grants") == 0) plan.grants = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    if (plan.clients < 1 || plan.grants < 3 || runs < 1) return 2;
    // The host restart and the watcher's leaving keep their places in the run.
    plan.restartAt = plan.grants / 3;
    plan.directFrom = plan.grants * 2 / 3;
    int status = 0;
    for (int run = 0; run < runs; ++run) {
        std::string root = (std::filesystem::temp_directory_path() / "k3820-port-stress-XXXXXX").string();
        if (!mkdtemp(root.data())) return 2;
        setenv("K3820_ROOT", root.c_str(), 1);
        StressFigures f = runStress(plan);
        std::printf("%s\n", describe(f, plan.clients).c_str());
        if (!f.failure.empty()) {
            std::fprintf(stderr, "%s\n", f.failure.c_str());
            status = 3;
        } else if (f.doubles || f.wrong || f.alertsDelivered != f.alertsSent || f.deliveredTwice) {
            status = 1;
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return status;
}
