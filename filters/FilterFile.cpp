/*
 * Writes and reads the filter record stream at the stream's marker. FilterSave emits the version
 * record, then one filter record per array entry, and patches each record's length once the filter
 * has written itself. FilterLoad checks the version record, then walks the remaining records by
 * their header lengths and turns each filter record into a new CFilter appended to the caller's
 * array. The 8-byte {type, length} header written and read by the helpers below is the only
 * framing the two sides share.
 */
#include "filters/FilterFile.h"

#include <memory>
#include <string>

#include <log4cpp/Category.hh>

#include "filters/CFilter.h"
#include "filters/FilterStreamIO.h"
#include "foundation/ArrayEx.h"
#include "foundation/ByteStream.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"

namespace {

log4cpp::Category& gFilterFileLog = log4cpp::Category::getInstance("FilterFile");

// One record header; fLength counts the data bytes after these 8 header bytes.
struct SFilterRecordHeader {
  OSType fType;
  UInt32 fLength;
};

// Reads nothing when fewer than 8 bytes remain, because the && stops at the size check.
bool ReadHeader(const CByteStream& in, SFilterRecordHeader& out) {
  return FilterStreamIO::Remaining(in) >= 8 && FilterStreamIO::ReadU32(in, out.fType) &&
         FilterStreamIO::ReadU32(in, out.fLength);
}

void WriteRecordHeader(CByteStream& out, OSType type, UInt32 length) {
  FilterStreamIO::WriteU32(out, type);
  FilterStreamIO::WriteU32(out, length);
}

}  // namespace

bool FilterSave(const CArrayEx& filters, CByteStream& out) {
  try {
    WriteRecordHeader(out, kFilterRecordType_Version, 4);
    const UInt8 version[4] = {kFilterStreamVersion, 0, 0, 0};
    out.WriteBytes(version, 4);
    for (UInt32 i = 0; i < filters.GetCount(); ++i) {
      const CFilter* filter = nullptr;
      filters.GetItem(SInt32(i), &filter);
      ThrowIfNull_(filter);
      // The header goes out with length 0 and is rewritten once the size is known. For example,
      // when the stream starts empty the first record starts at 12; a filter writing 20 bytes
      // leaves end at 40, giving 40 - 12 - 8 = 20.
      const UInt32 start = out.GetMarker();
      WriteRecordHeader(out, kFilterRecordType_Filter, 0);
      filter->WriteToStream(out);
      const UInt32 end = out.GetMarker();
      out.SetMarker(start, kMarkerFromStart);
      WriteRecordHeader(out, kFilterRecordType_Filter, end - start - 8);
      // Back to the end, so the next record follows this one instead of overwriting it.
      out.SetMarker(end, kMarkerFromStart);
    }
    return true;
  } catch (...) {
    out.SetLength(0);
    return false;
  }
}

bool FilterLoad(const CByteStream& inByteStream, CArrayEx& out, UInt32* outSkipped) {
  UInt32 uncounted = 0;
  // Without outSkipped the count goes to a local, so the code below can count without checking for
  // null.
  UInt32& skipped = outSkipped != nullptr ? *outSkipped : uncounted;
  skipped = 0;
  try {
    SFilterRecordHeader theRecord{};
    if (!ReadHeader(inByteStream, theRecord) || theRecord.fType != kFilterRecordType_Version) {
      SoftAssert_(theRecord.fType == kFilterRecordType_Version);
      return false;
    }
    UInt8 version[4] = {0, 0, 0, 0};
    // Only the first version byte is checked; the other three are read and ignored.
    if (!inByteStream.ReadBytes(version, 4) || version[0] != kFilterStreamVersion) {
      gFilterFileLog.error("filter records: version " + std::to_string(version[0]) +
                           " is not the version 1 this program reads");
      return false;
    }
    bool whole = true;
    const UInt64 length = inByteStream.GetLength();
    while (!inByteStream.AtEnd()) {
      const UInt32 at = inByteStream.GetMarker();
      if (!ReadHeader(inByteStream, theRecord)) {
        gFilterFileLog.error("filter records: " + std::to_string(length - at) +
                             " bytes at offset " + std::to_string(at) + " are too few for a record header");
        whole = false;
        ++skipped;
        break;
      }
      const UInt64 location = inByteStream.GetMarker();
      UInt64 next = location + theRecord.fLength;
      // A record claiming more bytes than remain still gets handled, with next cut to the end so
      // the loop stops after it.
      if (next > length) {
        gFilterFileLog.error("filter records: record '" + char4(theRecord.fType) + "' at offset " +
                             std::to_string(at) + " runs past the end of the data (length " +
                             std::to_string(theRecord.fLength) + ", " + std::to_string(length - location) +
                             " bytes left)");
        whole = false;
        next = length;
      }
      if (theRecord.fType != kFilterRecordType_Filter) {
        gFilterFileLog.warn("filter records: the record of type '" + char4(theRecord.fType) + "' at offset " +
                            std::to_string(at) + " is skipped");
        ++skipped;
      } else if (next < location + theRecord.fLength) {
        gFilterFileLog.error("filter records: the cut filter record at offset " + std::to_string(at) +
                             " is left out");
        ++skipped;
      } else {
        try {
          auto filter = std::make_unique<CFilter>(inByteStream);
          // A filter without a condition matches nothing: such a record is damaged.
          if (filter->GetRootNode() == nullptr) {
            gFilterFileLog.error("filter records: the filter record at offset " + std::to_string(at) +
                                 " has no condition; it is left out");
            whole = false;
            ++skipped;
          } else {
            CFilter* item = filter.get();
            // Released only after AddItem returns, so if AddItem throws, the unique_ptr still
            // deletes the filter and the catch below counts the record.
            out.AddItem(&item, sizeof item);
            filter.release();
          }
        } catch (...) {
          gFilterFileLog.error("filter records: the filter record at offset " + std::to_string(at) +
                               " could not be read; it is left out");
          whole = false;
          ++skipped;
        }
        SoftAssert_(inByteStream.GetMarker() == location + theRecord.fLength);
      }
      // Repositions by the header's length whatever the CFilter constructor consumed, so a misread
      // filter cannot shift the next record.
      inByteStream.SetMarker(UInt32(next), kMarkerFromStart);
    }
    return whole;
  } catch (...) {
    return false;
  }
}
