// The filter interpreter: runs a filter stream (FilterOps.h) against one packet.
//
// Every entry takes the end of the program: nothing at or after it is read, a program
// that runs out counts as ending in FILTER_OP_HALT, and ops whose lengths do not fit
// their data never match. Keeps no state outside its arguments (and the packet's cached
// media values), so it may run on any thread that delivers packets; the program must
// not change while it runs.
#pragma once

#include "filters/FilterTypes.h"
#include "platform/toolbox/MacTypes.h"

class CByteStream;
class CPacket;
class CPluginClient;

// How deeply AND, OR and NOT may nest in a program; deeper programs never match.
constexpr UInt32 kFilterMaxNesting = 1024;

// Evaluates one operand (with the FILTER_OP_ID prefixes before it) at pc and advances pc
// past what it read. 0 when the operand does not match (also for a null pc, an invalid
// packet or the end of the program), otherwise the ID that the last FILTER_OP_ID named,
// or 0xFFFF without one. A plug-in test may lower sliceLength.
FILTER_ID FilterCompare(const CPacket& packet, CPluginClient* client, UInt16& sliceLength,
                        const UInt8*& pc, const UInt8* end);
// The same over a whole compiled stream, from its start.
FILTER_ID FilterCompare(const CPacket& packet, CPluginClient* client, UInt16& sliceLength,
                        const CByteStream& program);

// Advances pc past count operands without evaluating them (never past end).
void SkipOps(UInt16 count, const UInt8*& pc, const UInt8* end);

// The value test and the string test; pc at the op's data, advanced past it.
bool DoCompareBytes(const CPacket& packet, const UInt8*& pc, const UInt8* end);
bool DoStringCompare(const CPacket& packet, const UInt8*& pc, const UInt8* end);
// The string test on its decoded fields: pattern (n bytes) within the bytes from start to
// stop (0 or less: the end), folding the packet's letters to lower case unless
// caseSensitive.
bool StringMatches(const CPacket& packet, const UInt8* pattern, UInt16 n, SInt16 start, SInt16 stop,
                   bool caseSensitive);
// The plug-in test on the op's data (the plug-in index); may lower sliceLength.
bool DoPluginTest(const CPacket& packet, CPluginClient* client, UInt16& sliceLength,
                  const UInt8* data, UInt16 length);
