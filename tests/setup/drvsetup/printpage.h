// A page printed through the installed printer "Torvane K3820".
#pragma once

#include <string>

#include "tools/cmdstream/cmdstream_decoder.h"

namespace setuptest {

// One page with a black bar; answers what reached the port, decoded.
cmdstream::Stream printPage(const std::u16string& port);

}  // namespace setuptest
