/*
 * Keeps the rows of a packet list as 1-based rows mapping to packet-buffer indices (one SInt32
 * item per row in an LArray) and builds each cell's text and colour from a column ID. SetContext
 * supplies the packet buffer and setup and loads the view options from the prefs; most methods
 * return empty results or 0 when these are missing. Lookups by packet number bisect the rows, so
 * they rely on items increasing along the rows. CellText, CellColour and RowText all go through
 * ColumnText, and searching goes through FindRow, RowMatches and FindPattern.
 */
#include "windows/CPacketListModel.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>
#include <stdexcept>

#include "app/CPrefsFile.h"
#include "app/IQuibSetup.h"
#include "decode/CDecodeManager.h"
#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/FilterCompiler.h"
#include "filters/FilterInterpreter.h"
#include "foundation/ByteStream.h"
#include "foundation/TimeStamp.h"
#include "foundation/ULog4Cpp.h"
#include "names/CNameTable.h"
#include "packets/CPacketBuffer.h"
#include "platform/powerplant/LArray.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"
#include "plugins/CPluginManager.h"
#include "plugins/IPlugin.h"

namespace packet_list_model {

// The flag column's marks in display order: the packet flag and its mark's slot.
constexpr UInt8 kFlagOrder[7][2] = {{0x80, 0}, {0x02, 1}, {0x04, 2}, {0x08, 6},
                                    {0x10, 4}, {0x20, 3}, {0x40, 5}};

}  // namespace packet_list_model

// Each row item holds one SInt32 buffer index; the options start at their defaults until
// SetContext reads the prefs.
CPacketListModel::CPacketListModel() : mRows(std::make_unique<LArray>(sizeof(SInt32))) {
  mOptions.InitOptions();
}

CPacketListModel::~CPacketListModel() = default;

// ---------------------------------------------------------------------------
// Context and options

void CPacketListModel::SetContext(CPacketBuffer* inBuffer, IQuibSetup* inSetup) {
  // Resetting first means a missing or unreadable preference leaves the defaults, and any
  // exception from reading or decoding resets them again, so partly decoded options are never
  // kept.
  mOptions.InitOptions();
  CPrefsFile* prefs = inSetup != nullptr ? inSetup->GetPrefsFile() : nullptr;
  if (prefs != nullptr) {
    try {
      Handle h = nullptr;
      const OSErr read =
          prefs->ReadPreferences(SPacketListViewOptions::kResType, SPacketListViewOptions::kResID, &h);
      if (read == noErr && h != nullptr) {
        mOptions.Decode(std::span<const UInt8>(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h))));
        DisposeHandle(h);
      }
    } catch (...) {
      mOptions.InitOptions();
    }
  }
  // Neither pointer is checked here; the other methods test for null before use.
  mPacketBuffer = inBuffer;
  mSetup = inSetup;
}

CNameTable* CPacketListModel::GetNameTable() const {
  return mSetup != nullptr ? mSetup->GetNameTable() : nullptr;
}

// Nothing is written without a prefs file. The encoded options are copied into a new handle, which
// is disposed once WritePreferences returns; a failed allocation throws through ThrowNull.
void CPacketListModel::WriteOptions() const {
  CPrefsFile* prefs = mSetup != nullptr ? mSetup->GetPrefsFile() : nullptr;
  if (prefs == nullptr) return;
  const auto bytes = mOptions.Encode();
  Handle h = NewHandle(Size(bytes.size()));
  if (h == nullptr) ULog4Cpp::ThrowNull("resH", PP_FAIL_WHERE__);
  std::memcpy(*h, bytes.data(), bytes.size());
  prefs->WritePreferences(SPacketListViewOptions::kResType, SPacketListViewOptions::kResID, h);
  DisposeHandle(h);
}

// ---------------------------------------------------------------------------
// Rows

SInt32 CPacketListModel::GetRowCount() const { return SInt32(mRows->GetCount()); }

// Rows run from 1 to GetRowCount; any other row gives -1, which callers take as "no packet".
SInt32 CPacketListModel::RowToIndex(SInt32 inRow) const {
  if (inRow < 1 || inRow > GetRowCount()) return -1;
  return *static_cast<const SInt32*>(mRows->GetItemPtr(inRow));
}

// With no index or no buffer this returns a default CPacket, and callers check IsValid before
// using it.
CPacket CPacketListModel::PacketOfRow(long inRow, SInt32& outIndex) const {
  outIndex = RowToIndex(SInt32(inRow));
  if (outIndex < 0 || mPacketBuffer == nullptr) return CPacket();
  return mPacketBuffer->GetPacket(outIndex, false);
}

// Writes consecutive indices through the first item's pointer, so the rows must already exist.
// Example: inFirstRow 3, inCount 4, inFirstIndex 10 sets rows 3 to 6 to 10, 11, 12, 13.
void CPacketListModel::NumberRows(SInt32 inFirstRow, SInt32 inCount, SInt32 inFirstIndex) {
  if (inCount < 1) return;
  auto* items = static_cast<SInt32*>(mRows->GetItemPtr(inFirstRow));
  for (SInt32 i = 0; i < inCount; ++i) items[i] = inFirstIndex + i;
}

// The range is inclusive; rows without a valid packet are skipped.
void CPacketListModel::MarkRowsHidden(SInt32 inFirstRow, SInt32 inLastRow) {
  for (SInt32 row = inFirstRow; row <= inLastRow; ++row) {
    SInt32 index = -1;
    CPacket packet = PacketOfRow(row, index);
    if (packet.IsValid()) packet.SetStatus(kPacketStatus_Hidden);
  }
}

// Walks every packet in the buffer, not just the listed rows, so packets that are no longer listed
// lose the mark as well.
void CPacketListModel::ClearHiddenMarks() {
  if (mPacketBuffer == nullptr) return;
  const SInt32 count = mPacketBuffer->GetPacketCount();
  for (SInt32 n = 0; n < count; ++n) {
    CPacket packet = mPacketBuffer->GetPacket(n, false);
    if (packet.IsValid()) packet.ClearStatus(kPacketStatus_Hidden);
  }
}

// Returns 0 when the number isn't listed. Example: items {2, 5, 9} and target index 5: lo 1, hi 3,
// mid 2 finds 5 and returns row 2.
long CPacketListModel::PacketNumberToRow(long inNumber) const {
  const SInt32 rows = GetRowCount();
  if (rows == 0 || mPacketBuffer == nullptr) return 0;
  const SInt32 target = mPacketBuffer->PacketNumberToPacketIndex(SInt32(inNumber));
  // Items increase strictly along the rows: bisection.
  SInt32 lo = 1;
  SInt32 hi = rows;
  while (lo <= hi) {
    const SInt32 mid = lo + (hi - lo) / 2;
    const SInt32 item = RowToIndex(mid);
    if (item == target) return mid;
    if (item < target) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return 0;
}

// Lower bound on the index of the next packet number; returns 0 when every item is below it.
// Example: items {2, 5, 9}, target 6: mid 2 (5 < 6) gives lo 3, mid 3 (9) gives hi 3, so the
// answer is row 3.
long CPacketListModel::NextRow(long inNumber) const {
  if (mPacketBuffer == nullptr) return 0;
  const SInt32 target = mPacketBuffer->PacketNumberToPacketIndex(SInt32(inNumber + 1));
  // The first row whose item is at least the target.
  SInt32 lo = 1;
  SInt32 hi = GetRowCount() + 1;
  while (lo < hi) {
    const SInt32 mid = lo + (hi - lo) / 2;
    if (RowToIndex(mid) < target) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo <= GetRowCount() ? lo : 0;
}

// mid rounds up so that lo = mid always moves forward, and mid is never 0 while lo < hi. Example:
// items {2, 5, 9}, target 4: mid 2 (5) gives hi 1, mid 1 (2) gives lo 1, so the answer is row 1; a
// result of 0 means no earlier row.
long CPacketListModel::PreviousRow(long inNumber) const {
  if (mPacketBuffer == nullptr) return 0;
  const SInt32 target = mPacketBuffer->PacketNumberToPacketIndex(SInt32(inNumber - 1));
  // The last row whose item is at most the target.
  SInt32 lo = 0;
  SInt32 hi = GetRowCount();
  while (lo < hi) {
    const SInt32 mid = lo + (hi - lo + 1) / 2;
    if (RowToIndex(mid) <= target) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

// The filter is compiled once and its program is run on each listed packet over its actual length,
// so the rows come back in ascending order.
std::vector<SInt32> CPacketListModel::RowsPassing(const CFilter& inFilter) const {
  CByteStream program;
  FilterCompile(inFilter.GetRootNode(), program);
  CPluginClient* client = mSetup != nullptr ? mSetup->GetPluginClient() : nullptr;
  std::vector<SInt32> rows;
  for (SInt32 row = 1; row <= GetRowCount(); ++row) {
    SInt32 index = -1;
    CPacket packet = PacketOfRow(row, index);
    if (!packet.IsValid()) continue;
    UInt16 slice = packet.GetActualLength();
    if (FilterCompare(packet, client, slice, program) != 0) rows.push_back(row);
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Cells

std::string CPacketListModel::AddressText(const CMediaSpec& inSpec, CNameTable& inNames,
                                          UInt32* outColour) const {
  // With names shown, the name's colour is reported; otherwise the address is shown as a string
  // and outColour is left untouched.
  char text[CNameTable::kNameBufferSize] = {};
  if (mOptions.showNames != 0) {
    UInt32 colour = 0;
    inNames.SpecToNameWithPrefix(inSpec, text, &colour);
    if (outColour != nullptr) *outColour = colour;
  } else {
    inNames.SpecToStringWithPrefix(inSpec, text);
  }
  return text;
}

std::string CPacketListModel::ColumnText(long inRow, UInt8 inColumnID, SInt32 inBufferIndex,
                                         CPacket& inPacket, CNameTable& inNames, UInt32* outColour) const {
  // Cleared first so columns that set no colour report 0.
  if (outColour != nullptr) *outColour = 0;
  CMediaSpec spec;
  auto address = [&](bool have) { return have ? AddressText(spec, inNames, outColour) : std::string(); };
  // Any timePrecision other than 1 is treated as 0.
  const UInt8 precision = mOptions.timePrecision == 1 ? 1 : 0;
  Str255 text;
  // Compares with the packet on the previous row, not the previous packet in the buffer; max and
  // min keep the delta non-negative whatever the order, and the first row shows nothing.
  auto deltaToPrevious = [&]() -> std::string {
    if (inRow <= 1) return {};
    SInt32 prevIndex = -1;
    const CPacket prev = PacketOfRow(inRow - 1, prevIndex);
    if (!prev.IsValid()) return {};
    const UInt64 a = CTimeStamp::Round(inPacket.GetTimeStamp(), precision);
    const UInt64 b = CTimeStamp::Round(prev.GetTimeStamp(), precision);
    CTimeStamp::DeltaTimeStampToString(std::max(a, b), std::min(a, b), precision, text);
    return PascalToStdString(text);
  };

  switch (inColumnID) {
    // Without a buffer the number falls back to index + 1.
    case 1:
      return std::to_string(mPacketBuffer != nullptr ? mPacketBuffer->PacketIndexToPacketNumber(inBufferIndex)
                                                     : inBufferIndex + 1);
    // The logical address is used when preferLogical is set and the packet has one; otherwise
    // short-circuiting goes to the physical address.
    case 2:
      return address((mOptions.preferLogical != 0 && inPacket.GetSrcLogical(spec)) ||
                     inPacket.GetSrcPhysical(spec));
    case 3:
      return address(inPacket.GetSrcLogical(spec));
    case 4:
      return address(inPacket.GetSrcPhysical(spec));
    case 5:
      return address(inPacket.GetSrcPort(spec));
    case 6:
      return address((mOptions.preferLogical != 0 && inPacket.GetDestLogical(spec)) ||
                     inPacket.GetDestPhysical(spec));
    case 7:
      return address(inPacket.GetDestLogical(spec));
    case 8:
      return address(inPacket.GetDestPhysical(spec));
    case 9:
      return address(inPacket.GetDestPort(spec));
    // Marks follow kFlagOrder, not bit order. Example: flags 0x82 add slot 0's mark, then slot 1's
    // mark.
    case 10: {
      // A flag whose mark is 0 adds nothing.
      std::string marks;
      const UInt8 flags = inPacket.GetFlags();
      for (const auto& [bit, slot] : packet_list_model::kFlagOrder) {
        if ((flags & bit) != 0 && mOptions.flagChar[slot] != 0) marks += mOptions.flagChar[slot];
      }
      return marks;
    }
    case 11:
      return std::to_string(inPacket.GetPacketLength());
    case 12:
      CTimeStamp::TimeStampToDateString(inPacket.GetTimeStamp(), text);
      return PascalToStdString(text);
    case 13:
      switch (mOptions.timeMode) {
        case 1:
          CTimeStamp::TimeStampToTimeString(inPacket.GetTimeStamp(), precision, text);
          return PascalToStdString(text);
        case 2: {
          // Without a buffer the start is 0, so the stamp is measured from zero; an unset start
          // time gives an empty cell.
          const UInt64 start = mPacketBuffer != nullptr ? mPacketBuffer->GetStartTime() : 0;
          const UInt64 stamp = inPacket.GetTimeStamp();
          if (start == CPacketBuffer::kTimeNotSet) return {};
          CTimeStamp::DeltaTimeStampToString(std::max(stamp, start), std::min(stamp, start), precision, text);
          return PascalToStdString(text);
        }
        // Mode 3 shows the same text as column 14.
        case 3:
          return deltaToPrevious();
        default:
          return {};
      }
    case 14:
      return deltaToPrevious();
    // Empty unless the metadata, the filter manager and a filter for its ID all exist.
    case 15: {
      SPacketMetaData* meta = mPacketBuffer != nullptr ? mPacketBuffer->GetMetaData(inBufferIndex) : nullptr;
      CFilterManager* filters = mSetup != nullptr ? mSetup->GetFilterManager() : nullptr;
      CFilter* filter = nullptr;
      if (meta == nullptr || filters == nullptr || !filters->FilterIDToFilter(meta->fFilterID, filter) ||
          filter == nullptr) {
        return {};
      }
      return filter->GetName();
    }
    case 16:
      return address(inPacket.GetProtocol(spec));
    case 17:
    // Both plugin columns throw when the plugin manager or client is missing. For column 18 an
    // invalid plugin ID first triggers GetPluginPacketString, whose string is dropped; the ID is
    // then read again, so a call that sets it lets the plugin's name show.
    case 18: {
      CPluginManager* manager = mSetup != nullptr ? mSetup->GetPluginManager() : nullptr;
      CPluginClient* client = mSetup != nullptr ? mSetup->GetPluginClient() : nullptr;
      if (manager == nullptr) ULog4Cpp::ThrowNull("manager", PP_FAIL_WHERE__);
      if (client == nullptr) ULog4Cpp::ThrowNull("client", PP_FAIL_WHERE__);
      if (inColumnID == 17) return manager->GetPluginPacketString(mPacketBuffer, inBufferIndex, *client);
      SPacketMetaData* meta = mPacketBuffer->GetMetaData(inBufferIndex);
      if (meta == nullptr) ULog4Cpp::ThrowNull("mdPtr", PP_FAIL_WHERE__);
      if (meta->fPluginID == IPlugin::kIDInvalid) {
        manager->GetPluginPacketString(mPacketBuffer, inBufferIndex, *client);
      }
      if (meta->fPluginID == IPlugin::kIDNone || meta->fPluginID == IPlugin::kIDInvalid) return {};
      IPlugin* plugin = manager->IDToPlugin(meta->fPluginID);
      return plugin != nullptr ? plugin->GetName() : std::string();
    }
    default:
      return {};
  }
}

// Only the colour is kept; the name text is discarded.
UInt32 CPacketListModel::NameColour(const CMediaSpec& inSpec) const {
  CNameTable* names = GetNameTable();
  if (names == nullptr) return 0;
  char text[CNameTable::kNameBufferSize];
  UInt32 colour = 0;
  names->SpecToName(inSpec, text, &colour);
  return colour;
}

// colorMode picks the source: 1 source address, 2 destination, 3 protocol, 4 the filter's colour,
// 5 flags. For mode 5 the error flag is checked before 0x40, so it wins when both are set.
UInt32 CPacketListModel::RowColour(CPacket& inPacket, SInt32 inBufferIndex) const {
  CMediaSpec spec;
  const bool logical = mOptions.preferLogical != 0;
  switch (mOptions.colorMode) {
    case 1: {
      const bool have = (logical && inPacket.GetSrcLogical(spec)) || inPacket.GetSrcPhysical(spec);
      return have ? NameColour(spec) : 0;
    }
    case 2: {
      const bool have = (logical && inPacket.GetDestLogical(spec)) || inPacket.GetDestPhysical(spec);
      return have ? NameColour(spec) : 0;
    }
    case 3:
      return inPacket.GetProtocol(spec) ? NameColour(spec) : 0;
    case 4: {
      SPacketMetaData* meta = mPacketBuffer != nullptr ? mPacketBuffer->GetMetaData(inBufferIndex) : nullptr;
      CFilterManager* filters = mSetup != nullptr ? mSetup->GetFilterManager() : nullptr;
      CFilter* filter = nullptr;
      if (meta != nullptr && filters != nullptr && filters->FilterIDToFilter(meta->fFilterID, filter) &&
          filter != nullptr) {
        return filter->GetColor();
      }
      return 0;
    }
    case 5: {
      const UInt8 flags = inPacket.GetFlags();
      if ((flags & kPacketFlags_Error) != 0) return mOptions.flagColor[1];
      if ((flags & 0x40) != 0) return mOptions.flagColor[5];
      return 0;
    }
    default:
      return 0;
  }
}

// Throws instead of returning an invalid packet: range_error for an unknown row, runtime_error for
// an invalid packet, and ThrowNull for a missing buffer or name table.
CPacket CPacketListModel::CellPacket(long inRow, SInt32& outIndex, CNameTable*& outNames) const {
  outIndex = RowToIndex(SInt32(inRow));
  if (outIndex < 0) throw std::range_error("inListViewCellIndex");
  if (mPacketBuffer == nullptr) ULog4Cpp::ThrowNull("mPacketBuffer", PP_FAIL_WHERE__);
  CPacket packet = mPacketBuffer->GetPacket(outIndex, false);
  if (!packet.IsValid()) throw std::runtime_error("packet invalid");
  outNames = GetNameTable();
  if (outNames == nullptr) ULog4Cpp::ThrowNull("nameTable", PP_FAIL_WHERE__);
  return packet;
}

std::string CPacketListModel::CellText(long inRow, UInt8 inColumnID) const {
  SInt32 index = -1;
  CNameTable* names = nullptr;
  CPacket packet = CellPacket(inRow, index, names);
  return ColumnText(inRow, inColumnID, index, packet, *names, nullptr);
}

// Builds the whole cell text only to collect its colour.
UInt32 CPacketListModel::CellColour(long inRow, UInt8 inColumnID) const {
  SInt32 index = -1;
  CNameTable* names = nullptr;
  CPacket packet = CellPacket(inRow, index, names);
  UInt32 colour = 0;
  ColumnText(inRow, inColumnID, index, packet, *names, &colour);
  return colour;
}

// Columns come in the given order, separated by tabs and followed by one newline; a row without a
// valid packet gives an empty string with no newline. Example: columns {1, 11} might give
// "12\t60\n".
std::string CPacketListModel::RowText(long inRow, const std::vector<UInt8>& inColumns) const {
  SInt32 index = -1;
  CPacket packet = PacketOfRow(inRow, index);
  if (!packet.IsValid()) return {};
  CNameTable* names = GetNameTable();
  if (names == nullptr) ULog4Cpp::ThrowNull("nameTable", PP_FAIL_WHERE__);
  std::string line;
  for (size_t i = 0; i < inColumns.size(); ++i) {
    if (i > 0) line += '\t';
    line += ColumnText(inRow, inColumns[i], index, packet, *names, nullptr);
  }
  return line + '\n';
}

// ---------------------------------------------------------------------------
// Search

void CPacketListModel::SetFindRequest(UInt8 inKind, const std::vector<UInt8>& inPattern, bool inMatchCase) {
  // The pattern is cut to its first 255 bytes.
  mFindKind = inKind;
  mFindPattern.assign(inPattern.begin(), inPattern.begin() + std::min<size_t>(inPattern.size(), 255));
  mMatchCase = inMatchCase;
}

// Kind 0 makes RowMatches return false for every row.
void CPacketListModel::ClearFindRequest() {
  mFindKind = 0;
  mFindPattern.clear();
}

bool CPacketListModel::RowMatches(SInt32 inRow, const std::vector<UInt8>& inColumns) const {
  // Searches the whole text from its start with the current case setting.
  auto inText = [&](const std::string& text) {
    return FindPattern(mFindPattern.data(), mFindPattern.size(), reinterpret_cast<const UInt8*>(text.data()),
                       text.size(), mMatchCase, 0) >= 0;
  };
  switch (mFindKind) {
    // Kinds 1 and 2 both search the raw packet bytes over the packet's actual length.
    case 1:
    case 2: {
      SInt32 index = -1;
      CPacket packet = PacketOfRow(inRow, index);
      return packet.IsValid() && FindPattern(mFindPattern.data(), mFindPattern.size(), packet.GetPacketData(),
                                             packet.GetActualLength(), mMatchCase, 0) >= 0;
    }
    case 3:
      return inText(RowText(inRow, inColumns));
    // The packet is decoded to plain text and searched up to its first NUL within nLength; the
    // stream is freed whether or not decoding succeeded.
    case 4: {
      SInt32 index = -1;
      CPacket packet = PacketOfRow(inRow, index);
      if (!packet.IsValid()) return false;
      bool found = false;
      DECODE_TEXT_STREAM stream{};
      const SInt32 decoded =
          CDecodeManager::PacketToText(packet, kDecodeTextPlain, &stream, CDecodeManager::GetOptions());
      if (decoded == 0 && stream.pData != nullptr) {
        found = inText(std::string(stream.pData, ::strnlen(stream.pData, stream.nLength)));
      }
      CDecodeManager::FreeTextStream(&stream);
      return found;
    }
    default:
      return false;
  }
}

// Each row is visited before it is tested, so the visitor also sees the matching row. Rows below 1
// are raised to 1, and 0 means no match.
SInt32 CPacketListModel::FindRow(SInt32 inFirstRow, const std::vector<UInt8>& inColumns,
                                 const std::function<void(SInt32)>& inVisit) const {
  for (SInt32 row = std::max<SInt32>(inFirstRow, 1); row <= GetRowCount(); ++row) {
    if (inVisit) inVisit(row);
    if (RowMatches(row, inColumns)) return row;
  }
  return 0;
}

long CPacketListModel::FindPattern(const UInt8* inPattern, size_t inPatternLength, const UInt8* inData,
                                   size_t inDataLength, bool inMatchCase, long inStart) {
  // Returns -1 for empty input or for a pattern that can't fit after inStart. Example: 5 data
  // bytes, 3 pattern bytes and start 3 leave 2 bytes, so the result is -1.
  if (inPattern == nullptr || inPatternLength == 0 || inData == nullptr || inDataLength == 0) return -1;
  if (inStart < 0 || size_t(inStart) >= inDataLength || inDataLength - size_t(inStart) < inPatternLength) {
    return -1;
  }
  // Without case matching, each byte goes through std::tolower; the scan tries every start offset
  // in turn.
  auto same = [&](UInt8 a, UInt8 b) { return inMatchCase ? a == b : std::tolower(a) == std::tolower(b); };
  for (size_t at = size_t(inStart); at + inPatternLength <= inDataLength; ++at) {
    size_t i = 0;
    while (i < inPatternLength && same(inData[at + i], inPattern[i])) ++i;
    if (i == inPatternLength) return long(at);
  }
  return -1;
}

// One leading "0x", "0X" or "$" is skipped. Spaces, '-' and ':' are allowed only between pairs,
// since a separator inside a pair fails the digit test. A lone final digit becomes a byte of its
// own value. Example: "0x1A:2" gives {0x1A, 0x02}. The result is false on a bad digit or when no
// bytes are produced, as for "0x".
bool CPacketListModel::HexToBinary(const std::string& inText, std::vector<UInt8>& outBytes) {
  outBytes.clear();
  size_t at = 0;
  if (inText.compare(0, 2, "0x") == 0 || inText.compare(0, 2, "0X") == 0) {
    at = 2;
  } else if (!inText.empty() && inText[0] == '$') {
    at = 1;
  }
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (at < inText.size()) {
    const char c = inText[at];
    if (c == ' ' || c == '-' || c == ':') {
      ++at;
      continue;
    }
    const int high = digit(c);
    if (high < 0) return false;
    if (at + 1 == inText.size()) {
      outBytes.push_back(UInt8(high));
      break;
    }
    const int low = digit(inText[at + 1]);
    if (low < 0) return false;
    outBytes.push_back(UInt8(high * 16 + low));
    at += 2;
  }
  return !outBytes.empty();
}

// Upper-case pairs separated by single spaces, with no trailing space; for example {0x1A, 0x02}
// gives "1A 02".
std::string CPacketListModel::BinaryToHex(const std::vector<UInt8>& inBytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < inBytes.size(); ++i) {
    if (i > 0) text += ' ';
    text += kDigits[inBytes[i] >> 4];
    text += kDigits[inBytes[i] & 0xF];
  }
  return text;
}
