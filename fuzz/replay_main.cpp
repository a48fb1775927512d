// The normal build's main for a fuzz target: replays every file of the
// corpus folders (or single files) named on the command line through the
// target's LLVMFuzzerTestOneInput, once each, in name order, so the
// sanitizers of the build see every input the corpus holds. An input that
// runs longer than 10 seconds ends the run as a hang; the sanitizers' own
// memory bound (2 GB) makes an input that takes more a finding too.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// Memory bound of every replayed input under AddressSanitizer.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "hard_rss_limit_mb=2048:max_allocation_size_mb=2048:allocator_may_return_null=0";
}

namespace {

constexpr unsigned kSecondsPerInput = 10;
const char* g_current = "";

void onAlarm(int) {
    const char msg[] = "fuzz replay: input ran longer than 10 s: ";
    (void)!write(2, msg, sizeof msg - 1);
    (void)!write(2, g_current, std::strlen(g_current));
    (void)!write(2, "\n", 1);
    _exit(3);
}

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& p) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(p)) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(p))
            if (e.is_regular_file()) files.push_back(e.path());
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(p);
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER-OR-FILE...\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::signal(SIGALRM, onAlarm);
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::filesystem::exists(argv[i])) {
            std::fprintf(stderr, "fuzz replay: no such corpus: %s\n", argv[i]);
            return 2;
        }
        for (const auto& file : inputsOf(argv[i])) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::string name = file.string();
            g_current = name.c_str();
            alarm(kSecondsPerInput);
            // An empty vector's data() may be null; the fuzzer never passes null.
            static const uint8_t kNone = 0;
            LLVMFuzzerTestOneInput(bytes.empty() ? &kNone : bytes.data(), bytes.size());
            alarm(0);
            ++count;
        }
    }
    std::printf("fuzz replay: %zu inputs replayed\n", count);
    return count > 0 ? 0 : 1;
}
