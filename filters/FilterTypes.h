// Filter identifiers and the messages of the filter registry.
#pragma once

#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"

// A filter's identifier within one run; never stored.
using FILTER_ID = UInt16;

// No filter matched.
constexpr FILTER_ID kFilterID_NoMatch = 0;
// A match without a filter (a handler that does not filter); also the failure answer of
// the manager's creating operations.
constexpr FILTER_ID kFilterID_Invalid = 0xFFFF;

// Broadcasts of the filter manager. The parameter of "FAdd", "FRem" and "FChn" is the
// filter's ID in the low 16 bits of the pointer value; "FRRq" carries an SFilterUseQuery*.
constexpr MessageT kMsg_FilterAdded = 'FAdd';
constexpr MessageT kMsg_FilterRemoveRequest = 'FRRq';
constexpr MessageT kMsg_FilterRemoved = 'FRem';
constexpr MessageT kMsg_FilterChanged = 'FChn';

// Asked before a filter is edited or deleted: listeners that use it set inUse, listeners
// that forbid its deletion set locked.
struct SFilterUseQuery {
  FILTER_ID id;
  UInt8 inUse;
  UInt8 locked;
};

inline void* FilterIDToParam(FILTER_ID id) { return reinterpret_cast<void*>(uintptr_t(id)); }
inline FILTER_ID ParamToFilterID(void* param) {
  return FILTER_ID(reinterpret_cast<uintptr_t>(param) & 0xFFFF);
}
