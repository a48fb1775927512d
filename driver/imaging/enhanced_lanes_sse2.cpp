// The enhanced lane converters built for SSE2, the x86-64 baseline: the road
// of every x86-64 processor, and the one tests choose with level 0.
#include "driver/imaging/enhanced_lanes_kernels.h"

namespace enhanced_lanes {

const Converters kSse2Converters = {convertOnLanes<1>, convertOnLanes<4>, convertOnLanes<6>};

}  // namespace enhanced_lanes
