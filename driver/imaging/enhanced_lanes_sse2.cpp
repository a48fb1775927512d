// The enhanced lane converters built for SSE2, the x86-64 baseline: the road
// of every x86-64 processor, and the one tests choose with level 0.
#include "driver/imaging/enhanced_lanes_kernels.h"

namespace enhanced_lanes {
namespace {

// Everything inlined into each converter.
template <int L>
[[gnu::flatten]] bool convert(LaneJob& job) {
    return convertOnLanes<L>(job);
}

}  // namespace

const Converters kSse2Converters = {convert<1>, convert<4>, convert<6>};

}  // namespace enhanced_lanes
