// An adapter's driver counters as the error statistics read them; the capture engine
// owns the interface.
#pragma once

#include "capture/IStatSet.h"
