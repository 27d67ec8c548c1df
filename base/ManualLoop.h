#pragma once

// The manual loop lives in the testing library; several tests and the probe
// include it by this name.
#include "testing/ManualLoop.h"
