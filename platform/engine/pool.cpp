#include "platform/engine/pool.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/base/exception.h"
#include "platform/engine/faults.h"

namespace {

struct Live {
    size_t blocks = 0;
    size_t bytes = 0;
};

struct Pool {
    std::mutex lock;
    std::unordered_map<const void*, std::pair<ULONG, size_t>> blocks;  // address -> tag, size
    std::map<ULONG, Live> tags;
    unsigned failIn = 0;
    engine::AllocFailure failHow = engine::AllocFailure::Null;
    unsigned long count = 0;
};

Pool& pool() {
    static Pool* p = new Pool;  // lives until exit: modules may free blocks late
    return *p;
}

constexpr BYTE kJunk = 0xCD;

// Blocks not asked to be cleared are filled with junk only in the sanitized
// builds, where tests look for code that reads memory it never wrote; a
// release build leaves them as they come (a band erased before use would
// otherwise be written twice, and every page of it touched at once).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFillJunk = true;
#else
constexpr bool kFillJunk = false;
#endif

PVOID allocate(size_t cj, ULONG tag, bool zero, const char* name) {
    engine::enterGuardedCall(name);
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> hold(p.lock);
        ++p.count;
        if (p.failIn != 0 && --p.failIn == 0) {
            if (p.failHow == engine::AllocFailure::Fault)
                throw PlatformFault(STATUS_NO_MEMORY, std::string("injected allocation fault in ") + name);
            return nullptr;
        }
    }
    if (cj == 0) return nullptr;
    void* block = std::malloc(cj);
    if (block == nullptr) return nullptr;
    if (zero) std::memset(block, 0, cj);
    else if (kFillJunk) std::memset(block, kJunk, cj);
    std::lock_guard<std::mutex> hold(p.lock);
    p.blocks[block] = {tag, cj};
    Live& live = p.tags[tag];
    ++live.blocks;
    live.bytes += cj;
    return block;
}

void release(PVOID pv) {
    if (pv == nullptr) return;
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> hold(p.lock);
        auto it = p.blocks.find(pv);
        if (it == p.blocks.end()) {
            // Freeing memory the pool never gave out is the platform's
            // bug check; raise it so that the test sees the fault.
            throw PlatformFault(STATUS_ACCESS_VIOLATION, "EngFreeMem of a block the pool does not hold");
        }
        Live& live = p.tags[it->second.first];
        --live.blocks;
        live.bytes -= it->second.second;
        if (live.blocks == 0) p.tags.erase(it->second.first);
        p.blocks.erase(it);
    }
    std::free(pv);
}

}  // namespace

PVOID EngAllocMem(ULONG fl, ULONG cj, ULONG tag) {
    return allocate(cj, tag, (fl & FL_ZERO_MEMORY) != 0, "EngAllocMem");
}

void EngFreeMem(PVOID pv) { release(pv); }

PVOID EngAllocUserMem(size_t cj, ULONG tag) { return allocate(cj, tag, false, "EngAllocUserMem"); }

void EngFreeUserMem(PVOID pv) { release(pv); }

namespace engine {

void failAllocation(unsigned nth, AllocFailure how) {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    p.failIn = nth;
    p.failHow = how;
}

unsigned long allocationCount() {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.count;
}

size_t liveBlocks(ULONG tag) {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    auto it = p.tags.find(tag);
    return it == p.tags.end() ? 0 : it->second.blocks;
}

size_t liveBlocks() {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.blocks.size();
}

size_t liveBytes(ULONG tag) {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    auto it = p.tags.find(tag);
    return it == p.tags.end() ? 0 : it->second.bytes;
}

std::string liveReport() {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    std::string out;
    for (const auto& [tag, live] : p.tags) {
        if (!out.empty()) out += ' ';
        for (int i = 0; i < 4; ++i) {
            char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
            out += (c >= 32 && c < 127) ? c : '?';
        }
        out += ':' + std::to_string(live.blocks);
    }
    return out;
}

ULONG blockTag(const void* pv) {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    auto it = p.blocks.find(pv);
    return it == p.blocks.end() ? 0 : it->second.first;
}

}  // namespace engine
