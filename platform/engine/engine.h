// The graphics engine services a driver calls, in one include.
#pragma once

#include "platform/engine/ddi.h"
#include "platform/engine/device.h"
#include "platform/engine/faults.h"
#include "platform/engine/loader.h"
#include "platform/engine/palette.h"
#include "platform/engine/pool.h"
#include "platform/engine/printer.h"
#include "platform/engine/surface.h"
