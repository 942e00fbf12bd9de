// The fault registry moved to the platform's ground floor (../QzpFaults.h); this name stays
// for code that still includes it from here.
#pragma once

#include "../QzpFaults.h"
