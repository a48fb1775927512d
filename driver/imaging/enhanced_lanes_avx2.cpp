// The enhanced lane converters built for AVX2 (-mavx2, set for this file
// alone in CMakeLists.txt): the same converters as SSE2's, with the
// three-operand forms; run only where the processor has AVX2 (see
// enhanced_lanes.cpp).
#if !defined(__AVX2__)
#error "enhanced_lanes_avx2.cpp is built with -mavx2"
#endif

#include "driver/imaging/enhanced_lanes_kernels.h"

namespace enhanced_lanes {

const Converters kAvx2Converters = {convertOnLanes<1>, convertOnLanes<4>, convertOnLanes<6>};

}  // namespace enhanced_lanes
