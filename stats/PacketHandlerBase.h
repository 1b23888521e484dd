// The base of packet sinks that the statistics handler derives from.
#pragma once

#include "packets/PacketHandler.h"
