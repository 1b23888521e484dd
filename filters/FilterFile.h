// The filter record stream of filter files and of the preferences block 'Filt' 128: a
// sequence of records {u32 type, u32 length, length bytes of data}, big-endian, starting
// with one 'vers' record (data 01 00 00 00) and holding one 'flt0' record per filter,
// whose data are the filter's stream form (CFilter::WriteToStream). Readers skip records
// of other types by their length.
#pragma once

#include "platform/toolbox/MacTypes.h"

class CArrayEx;
class CByteStream;

constexpr OSType kFilterRecordType_Version = 'vers';
constexpr OSType kFilterRecordType_Filter = 'flt0';
constexpr UInt8 kFilterStreamVersion = 1;

// Writes the stream of an array of CFilter* at the marker. On failure (a null entry, no
// memory) the stream is emptied and the answer is false.
bool FilterSave(const CArrayEx& filters, CByteStream& out);
// Reads a stream and appends a new CFilter* per filter record to out; the caller owns
// them, also those appended before a failure. False when the stream is not a filter
// stream of version 1, or when any record could not be read (the others are still read;
// what was wrong is logged). When outSkipped is given it receives the number of records
// after the version record that gave no filter: records of other types, filter records
// that could not be read, and a tail too short for a record header.
bool FilterLoad(const CByteStream& in, CArrayEx& out, UInt32* outSkipped = nullptr);
