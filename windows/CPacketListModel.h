// The content of the packet list: its rows (the buffer indexes of the visible packets,
// in buffer order), its display options (the column set among them) and the text and
// colour of each cell, and the search over the rows. It draws nothing and needs no
// window: the packet list view shows it and keeps selection, scrolling and commands.
//
// The row storage is the view's list storage: the view inserts and removes rows through
// its list base class, so that the selection follows, and the model gives the rows their
// buffer indexes. Hidden packets have no row and carry status bit 0x80 in their record.
// The indexes increase strictly along the rows, which the packet-number lookups rely on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "packets/CPacket.h"
#include "windows/SPacketListViewOptions.h"

class CFilter;
class CNameTable;
class CPacketBuffer;
class IQuibSetup;
class LArray;

class CPacketListModel {
 public:
  static constexpr UInt8 kColumnCount = 18;

  CPacketListModel();
  ~CPacketListModel();
  CPacketListModel(const CPacketListModel&) = delete;
  CPacketListModel& operator=(const CPacketListModel&) = delete;

  // The buffer and the hub (names, filters, plug-ins, preferences); the options are read
  // again from the hub's preferences store, or are the defaults.
  void SetContext(CPacketBuffer* inBuffer, IQuibSetup* inSetup);
  CPacketBuffer* GetPacketBuffer() const { return mPacketBuffer; }
  IQuibSetup* GetSetup() const { return mSetup; }
  CNameTable* GetNameTable() const;

  const SPacketListViewOptions& GetOptions() const { return mOptions; }
  SPacketListViewOptions& Options() { return mOptions; }
  // Writes the options to the hub's preferences store, if there is one.
  void WriteOptions() const;

  // ---- Rows (numbered from 1) ----
  LArray& RowStorage() { return *mRows; }
  SInt32 GetRowCount() const;
  // The buffer index of a row, or -1.
  SInt32 RowToIndex(SInt32 inRow) const;
  // The row's packet (invalid without one) and its buffer index.
  CPacket PacketOfRow(long inRow, SInt32& outIndex) const;
  // Gives count rows from firstRow on the consecutive indexes from firstIndex.
  void NumberRows(SInt32 inFirstRow, SInt32 inCount, SInt32 inFirstIndex);
  // Marks the packets of rows first to last hidden (before the rows go).
  void MarkRowsHidden(SInt32 inFirstRow, SInt32 inLastRow);
  // Clears the hidden mark of every packet in the buffer.
  void ClearHiddenMarks();
  // Row lookups by packet number; 0 means no row.
  long PacketNumberToRow(long inNumber) const;
  long NextRow(long inNumber) const;
  long PreviousRow(long inNumber) const;
  // The rows whose packet passes the filter, in row order.
  std::vector<SInt32> RowsPassing(const CFilter& inFilter) const;

  // ---- Cells ----
  // The text of a column by the column rules; the colour (0x00BBGGRR) when asked for.
  std::string ColumnText(long inRow, UInt8 inColumnID, SInt32 inBufferIndex, CPacket& inPacket,
                         CNameTable& inNames, UInt32* outColour) const;
  // The row colour of the colour mode (0x00BBGGRR, 0 black).
  UInt32 RowColour(CPacket& inPacket, SInt32 inBufferIndex) const;
  // A cell by row; a row without a packet, or no buffer or names, is thrown.
  std::string CellText(long inRow, UInt8 inColumnID) const;
  UInt32 CellColour(long inRow, UInt8 inColumnID) const;
  // The columns' texts joined by TABs, ending in a line feed; empty for a row without
  // a packet.
  std::string RowText(long inRow, const std::vector<UInt8>& inColumns) const;

  // ---- Search ----
  // Kinds: 1 bytes as text, 2 bytes in hexadecimal, 3 the row text of the columns,
  // 4 the packet's decoded text. Patterns are cut to 255 bytes.
  void SetFindRequest(UInt8 inKind, const std::vector<UInt8>& inPattern, bool inMatchCase);
  void ClearFindRequest();
  bool HasFindRequest() const { return !mFindPattern.empty() && mFindKind != 0; }
  UInt8 GetFindKind() const { return mFindKind; }
  const std::vector<UInt8>& GetFindPattern() const { return mFindPattern; }
  bool GetMatchCase() const { return mMatchCase; }
  bool RowMatches(SInt32 inRow, const std::vector<UInt8>& inColumns) const;
  // The first row from inFirstRow on that matches the request, or 0; each row is passed
  // to inVisit (when given) before it is looked at.
  SInt32 FindRow(SInt32 inFirstRow, const std::vector<UInt8>& inColumns,
                 const std::function<void(SInt32)>& inVisit = {}) const;

  // Position of the first occurrence at or after start, or -1.
  static long FindPattern(const UInt8* inPattern, size_t inPatternLength, const UInt8* inData,
                          size_t inDataLength, bool inMatchCase, long inStart);
  // Optional "0x"/"0X"/"$"; spaces, '-' and ':' skipped where a byte starts; pairs of
  // hexadecimal digits, a single digit at the very end. False when nothing came out
  // or a character is not allowed.
  static bool HexToBinary(const std::string& inText, std::vector<UInt8>& outBytes);
  static std::string BinaryToHex(const std::vector<UInt8>& inBytes);

 private:
  std::string AddressText(const CMediaSpec& inSpec, CNameTable& inNames, UInt32* outColour) const;
  UInt32 NameColour(const CMediaSpec& inSpec) const;
  // The row's packet for a cell: no row, buffer, packet or names is thrown.
  CPacket CellPacket(long inRow, SInt32& outIndex, CNameTable*& outNames) const;

  std::unique_ptr<LArray> mRows;
  CPacketBuffer* mPacketBuffer = nullptr;
  IQuibSetup* mSetup = nullptr;
  SPacketListViewOptions mOptions;
  std::vector<UInt8> mFindPattern;
  UInt8 mFindKind = 0;
  bool mMatchCase = true;
};
