// Filters of the older file format: fixed 516-byte records in a 'Fltr' resource.
//
// Resource layout (big-endian): bytes 8-9 the record count, the records from byte 12.
// Record: flags (u32) at 8; name (length byte and at most 25 characters) at 12; first and
// second address (6 bytes each) at 38 and 44; address type 50; address mask bytes 51 and
// 52; protocol type 53; protocol mask byte 54; colour index 55; protocol data (6 bytes)
// at 56; sixteen value tests: offset low bytes at 446, mask bytes at 462, value bytes at
// 478, control bytes at 494 (bit 0 enabled, bits 5-7 offset bits 8-10).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/toolbox/MacTypes.h"

class CFilter;

constexpr ResType kOldFilterResourceType = 'Fltr';
constexpr std::size_t kOldFilterHeaderSize = 12;
constexpr std::size_t kOldFilterRecordSize = 516;

// Old record flags.
enum : UInt32 {
  kOldFilter_Accept1to2 = 0x0001,
  kOldFilter_Accept2to1 = 0x0002,
  kOldFilter_FirstAddress = 0x0010,
  kOldFilter_SecondAddress = 0x0020,
  kOldFilter_CRCFrameErrors = 0x0100,
  kOldFilter_RuntOversize = 0x0200,
  kOldFilter_ErrorTest = 0x1000,
  kOldFilter_ValueTests = 0x2000,
  kOldFilter_ProtocolTest = 0x4000,
  kOldFilter_AddressTest = 0x8000,
};

// The filter of one record, or null when the record asks for no test.
std::unique_ptr<CFilter> ConvertOldFilterRecord(const UInt8* record);

// Appends the filters of a resource's records. False (with what was wrong logged) when
// the resource is shorter than its header or than the records it announces; the whole
// records present are still converted.
bool ConvertOldFilterResource(const UInt8* data, std::size_t size,
                              std::vector<std::unique_ptr<CFilter>>& out);
