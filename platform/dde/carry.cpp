// The command blocks of WM_DDE_EXECUTE carried across processes (see
// dde.h), registered with the window layer as the carrier of the WM_DDE_*
// posts when the library is loaded.
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/byteorder.h"
#include "platform/base/lasterror.h"
#include "platform/dde/dde.h"
#include "platform/ipc/globalmem.h"
#include "platform/window/carrier.h"

namespace {

// The record that travels ahead of the block's bytes (little-endian).
struct CarriedBlock {
    DWORD tag;     // kTag
    DWORD handle;  // the poster's handle of the block
    DWORD size;    // bytes that follow
    DWORD reserved;
};
static_assert(sizeof(CarriedBlock) == 16);
static_assert(offsetof(CarriedBlock, handle) == 4 && offsetof(CarriedBlock, size) == 8);

constexpr DWORD kTag = 0x42454444;  // "DDEB"

// A copy this process holds of another process's block.
struct Origin {
    DWORD posterPid;
    DWORD posterHandle;
};

struct Copies {
    std::mutex m;
    std::map<HGLOBAL, Origin> byCopy;
};
// Never destroyed: posts may still run while the process exits.
Copies& copies() {
    static auto* c = new Copies;
    return *c;
}

bool packExecute(LPARAM lParam, std::vector<BYTE>& bytes) {
    const HGLOBAL mem = static_cast<HGLOBAL>(static_cast<uint64_t>(lParam));
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(mem));
    if (!data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const size_t size = GlobalSize(mem);
    if (size > DDE_MAX_CARRIED_BYTES) {
        GlobalUnlock(mem);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    bytes.resize(sizeof(CarriedBlock) + size);
    putU32(bytes.data() + offsetof(CarriedBlock, tag), kTag);
    putU32(bytes.data() + offsetof(CarriedBlock, handle), mem);
    putU32(bytes.data() + offsetof(CarriedBlock, size), static_cast<DWORD>(size));
    putU32(bytes.data() + offsetof(CarriedBlock, reserved), 0);
    if (size) std::memcpy(bytes.data() + sizeof(CarriedBlock), data, size);
    GlobalUnlock(mem);
    return true;
}

// The acknowledgement of a carried command goes back with the poster's own
// handle; the copy is done with.
void packAck(DWORD receiverPid, LPARAM& lParam) {
    UINT_PTR status = 0, handle = 0;
    UnpackDDElParam(WM_DDE_ACK, lParam, &status, &handle);
    const HGLOBAL copy = static_cast<HGLOBAL>(handle);
    Copies& c = copies();
    std::lock_guard<std::mutex> hold(c.m);
    auto it = c.byCopy.find(copy);
    if (it == c.byCopy.end() || it->second.posterPid != receiverPid) return;
    lParam = PackDDElParam(WM_DDE_ACK, status, it->second.posterHandle);
    c.byCopy.erase(it);
    GlobalFree(copy);
}

// The conversation with that process is over: its blocks are not needed.
void dropCopiesOf(DWORD posterPid) {
    Copies& c = copies();
    std::lock_guard<std::mutex> hold(c.m);
    for (auto it = c.byCopy.begin(); it != c.byCopy.end();) {
        if (it->second.posterPid == posterPid) {
            GlobalFree(it->first);
            it = c.byCopy.erase(it);
        } else {
            ++it;
        }
    }
}

bool pack(const window::CarriedPost& post, LPARAM& lParam, std::vector<BYTE>& bytes) {
    switch (post.message) {
    case WM_DDE_EXECUTE:
        return packExecute(lParam, bytes);
    case WM_DDE_ACK:
        packAck(post.receiverPid, lParam);
        return true;
    case WM_DDE_TERMINATE:
        dropCopiesOf(post.receiverPid);
        return true;
    default:
        return true;
    }
}

bool unpack(const window::CarriedPost& post, LPARAM& lParam, const BYTE* bytes, size_t size) {
    if (post.message != WM_DDE_EXECUTE || !bytes || size < sizeof(CarriedBlock)) return false;
    if (getU32(bytes + offsetof(CarriedBlock, tag)) != kTag) return false;
    const DWORD blockSize = getU32(bytes + offsetof(CarriedBlock, size));
    if (blockSize != size - sizeof(CarriedBlock) || blockSize > DDE_MAX_CARRIED_BYTES) return false;
    const HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, blockSize);
    if (!copy) return false;
    if (blockSize) {
        void* p = GlobalLock(copy);
        std::memcpy(p, bytes + sizeof(CarriedBlock), blockSize);
        GlobalUnlock(copy);
    }
    {
        Copies& c = copies();
        std::lock_guard<std::mutex> hold(c.m);
        c.byCopy[copy] = Origin{post.posterPid, getU32(bytes + offsetof(CarriedBlock, handle))};
    }
    lParam = static_cast<LPARAM>(copy);
    return true;
}

struct Registration {
    Registration() { window::setPostCarrier(WM_DDE_FIRST, WM_DDE_LAST, window::PostCarrier{pack, unpack}); }
} g_registration;

}  // namespace

namespace dde {

size_t carriedCopyCount() {
    Copies& c = copies();
    std::lock_guard<std::mutex> hold(c.m);
    return c.byCopy.size();
}

}  // namespace dde
