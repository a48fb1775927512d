// The processor's instruction-set features: read from the processor once,
// at the first question, and the one place code built for a wider set than
// the x86-64 baseline asks whether it may run.
//
// The features come in four levels (each takes in the ones before it):
//   baseline  x86-64 (SSE2)
//   sse4      SSSE3, SSE4.1, POPCNT
//   avx2      AVX2, BMI1, BMI2
//   avx512    AVX-512 F, BW and VL, with VBMI2 and BITALG where present
// One level is in force, the whole process over: a feature answers true
// only when the processor has it and its level is at most the one in
// force. The level in force is the top one (everything the processor has)
// unless the environment variable K3820_CPU_LEVEL names another level by
// the names above when the table is first read, or a test sets one. A
// value that names no level is ignored, with a line on the error output
// and the debug output that names it and the levels. Every
// road gives the same bytes at every level; the levels exist so that the
// narrower roads can be run, and compared, on a wide processor.
#pragma once

namespace cpu {

enum class Level { Baseline, Sse4, Avx2, Avx512 };
inline constexpr Level kLevels[] = {Level::Baseline, Level::Sse4, Level::Avx2, Level::Avx512};

// What code may use under the level in force.
struct Features {
    bool ssse3, sse41, popcnt;                  // sse4
    bool avx2, bmi, bmi2;                       // avx2
    bool avx512f, avx512bw, avx512vl;           // avx512
    bool avx512vbmi2, avx512bitalg;             // avx512, where the processor has them
    // Not a feature: the processor runs the bit extract and deposit of BMI2
    // in microcode, tens of cycles each (AMD's first two Zen generations).
    bool slowBitExtract;
};

// The features usable under the level in force at the call (ask again
// rather than keep them: a level set later is seen only by a new call).
// Safe to call from any thread.
const Features& features();
// The widest level whose every feature (VBMI2 and BITALG aside) this
// processor has: a level a test can run on here.
Level widest();
// The level in force.
Level level();
// Puts a level in force for the whole process (a level above the widest
// lets through what the processor has of it); returns the one before.
// For tests and benchmarks, between the jobs that read the features.
Level setLevel(Level level);
// The level's name as K3820_CPU_LEVEL takes it ("baseline", "sse4", ...).
const char* levelName(Level level);

}  // namespace cpu
