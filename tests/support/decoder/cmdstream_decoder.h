// The command-stream reader moved to tools/cmdstream, where the front
// programs use it too.
#pragma once
#include "tools/cmdstream/cmdstream_decoder.h"
