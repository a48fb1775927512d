// The registry of post carriers of this process.
#include "platform/window/carrier.h"

#include <mutex>

namespace window {

namespace {

struct Entry {
    UINT first = 0;
    UINT last = 0;
    PostCarrier carrier{};
};

struct Carriers {
    std::mutex m;
    std::vector<Entry> entries;
};

// Never destroyed: posts may still run while the process exits.
Carriers& carriers() {
    static auto* c = new Carriers;
    return *c;
}

}  // namespace

void setPostCarrier(UINT firstMessage, UINT lastMessage, const PostCarrier& carrier) {
    Carriers& c = carriers();
    std::lock_guard<std::mutex> hold(c.m);
    std::erase_if(c.entries, [&](const Entry& e) { return e.first == firstMessage; });
    if (carrier.pack && carrier.unpack && firstMessage <= lastMessage)
        c.entries.push_back(Entry{firstMessage, lastMessage, carrier});
}

PostCarrier postCarrierFor(UINT message) {
    Carriers& c = carriers();
    std::lock_guard<std::mutex> hold(c.m);
    for (const Entry& e : c.entries)
        if (message >= e.first && message <= e.last) return e.carrier;
    return PostCarrier{};
}

}  // namespace window
