// The processor-feature table: the processor's features read once, and the
// same features masked for each level, so that a question is one load.
#include "platform/base/cpu.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/debug.h"

namespace cpu {
namespace {

constexpr int kLevelCount = 4;

Features processorFeatures() {
    Features f{};
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    f.ssse3 = __builtin_cpu_supports("ssse3");
    f.sse41 = __builtin_cpu_supports("sse4.1");
    f.popcnt = __builtin_cpu_supports("popcnt");
    f.avx2 = __builtin_cpu_supports("avx2");
    f.bmi = __builtin_cpu_supports("bmi");
    f.bmi2 = __builtin_cpu_supports("bmi2");
    f.avx512f = __builtin_cpu_supports("avx512f");
    f.avx512bw = __builtin_cpu_supports("avx512bw");
    f.avx512vl = __builtin_cpu_supports("avx512vl");
    f.avx512vbmi2 = __builtin_cpu_supports("avx512vbmi2");
    f.avx512bitalg = __builtin_cpu_supports("avx512bitalg");
    f.slowBitExtract = __builtin_cpu_is("znver1") || __builtin_cpu_is("znver2");
#endif
    return f;
}

// The processor's features with those above `level` cleared.
Features masked(Features f, Level level) {
    if (level < Level::Avx512) f.avx512f = f.avx512bw = f.avx512vl = f.avx512vbmi2 = f.avx512bitalg = false;
    if (level < Level::Avx2) f.avx2 = f.bmi = f.bmi2 = false;
    if (level < Level::Sse4) f.ssse3 = f.sse41 = f.popcnt = false;
    return f;
}

Level widestOf(const Features& f) {
    if (!(f.ssse3 && f.sse41 && f.popcnt)) return Level::Baseline;
    if (!(f.avx2 && f.bmi && f.bmi2)) return Level::Sse4;
    if (!(f.avx512f && f.avx512bw && f.avx512vl)) return Level::Avx2;
    return Level::Avx512;
}

struct Table {
    Features at[kLevelCount];
    Level widest;
    Level initial;
    Table() {
        const Features f = processorFeatures();
        for (Level l : kLevels) at[static_cast<int>(l)] = masked(f, l);
        widest = widestOf(f);
        initial = Level::Avx512;
        const char* named = std::getenv("K3820_CPU_LEVEL");
        // Unset or empty: no level asked for.
        if (!named || !*named) return;
        for (Level l : kLevels)
            if (std::strcmp(named, levelName(l)) == 0) {
                initial = l;
                return;
            }
        warnUnknown(named);
    }

    // A name that is no level is told, on the error output and the debug
    // output, and otherwise ignored: the program runs as though none was
    // named, rather than ending wherever it first asks for a feature.
    static void warnUnknown(const char* named) {
        std::string line = std::string("K3820_CPU_LEVEL=") + named + " is not a level (it takes ";
        for (Level l : kLevels) {
            line += levelName(l);
            line += l == Level::Avx2 ? " or " : l == Level::Avx512 ? "" : ", ";
        }
        line += "): ignored, every feature of this processor is used\n";
        std::fputs(line.c_str(), stderr);
        OutputDebugStringA(line.c_str());
    }
};

const Table& table() {
    static const Table t;
    return t;
}

// The level in force; -1 until the table has been read.
std::atomic<int> g_level{-1};

int levelIndex() {
    int l = g_level.load(std::memory_order_relaxed);
    if (l < 0) {
        int unset = -1;
        l = static_cast<int>(table().initial);
        if (!g_level.compare_exchange_strong(unset, l, std::memory_order_relaxed)) l = unset;
    }
    return l;
}

}  // namespace

const Features& features() { return table().at[levelIndex()]; }

Level widest() { return table().widest; }

Level level() { return static_cast<Level>(levelIndex()); }

Level setLevel(Level next) {
    const Level was = level();
    g_level.store(static_cast<int>(next), std::memory_order_relaxed);
    return was;
}

const char* levelName(Level l) {
    switch (l) {
        case Level::Baseline: return "baseline";
        case Level::Sse4: return "sse4";
        case Level::Avx2: return "avx2";
        case Level::Avx512: return "avx512";
    }
    return "";
}

}  // namespace cpu
