// One decoded packet as an outline: a row per decoded line, the lines of each protocol
// layer under the layer's heading row, each row drawn as coloured words after an icon.
// Selecting a row broadcasts the packet bytes the line describes ('DVsc'); the window
// asks which row describes a clicked byte (GetCellNumberFromOffset).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "decode/DecodeLib.h"
#include "ui/CTreeListItem.h"
#include "ui/CTreeListView.h"

class CPacket;

class CDecodeListItem : public CTreeListItem {
 public:
  static constexpr SInt16 kIconPlain = 6000;
  static constexpr SInt16 kIconHardwareAddress = 6001;
  static constexpr SInt16 kIconLayer = 6002;
  static constexpr SInt16 kIconNetworkAddress = 6003;

  struct Word {
    std::string text;
    UInt8 style = 0;
    SInt32 column = 0;
    bool absolute = false;
  };

  CDecodeListItem() = default;
  ~CDecodeListItem() override;

  // A piece of text: joined to the last word when it continues it in the same style
  // (column at most 2, not absolute), else a new word at its column.
  void AddText(const char* inText, UInt8 inStyle, UInt8 inColumn, UInt8 inFlags);
  // The words laid out at their columns; throws std::runtime_error beyond column 1023.
  std::string GetItemText() const;
  const std::vector<Word>& GetWordVector() const { return mWords; }
  // The left edge of a word on a line whose text starts at inStartX; inPrevious is the word
  // before it and inPreviousEnd where that word ends, both nothing for the line's first word.
  static SInt16 WordLeft(const Word& inWord, const Word* inPrevious, SInt16 inStartX,
                         std::optional<SInt16> inPreviousEnd);
  bool HasText() const { return !mWords.empty(); }

  UInt32 GetDataOffset() const { return mDataOffset; }
  void SetDataOffset(UInt32 inOffset) { mDataOffset = inOffset; }
  UInt32 GetDataSize() const { return mDataSize; }
  void SetDataSize(UInt32 inSize) { mDataSize = inSize; }
  UInt32 GetDataMask() const { return mDataMask; }
  void SetDataMask(UInt32 inMask) { mDataMask = inMask; }
  SInt16 GetIconID() const { return mIconID; }
  void SetIconID(SInt16 inID) { mIconID = inID; }

 private:
  UInt32 mDataOffset = 0;
  UInt32 mDataSize = 0;
  UInt32 mDataMask = 0;
  SInt16 mIconID = kIconPlain;
  std::vector<Word> mWords;
};

class CDecodeTreeView : public CTreeListView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("DcdL");
  // The selected line's bytes: a pointer to two s16, start and exclusive end.
  static constexpr MessageT msg_SelectionChanged = FOUR_CHAR_CODE("DVsc");
  // A field text longer than this goes on continuation rows below its line.
  static constexpr size_t kWrapLength = 96;

  explicit CDecodeTreeView(LStream* inStream);
  ~CDecodeTreeView() override;

  // Replaces the rows by those of the tag stream over the packet's bytes.
  void SetPacket(const CPacket& inPacket, const DECODE_TAG_STREAM& inStream);
  void SetPacket(const DECODE_PACKET& inPacket, const DECODE_TAG_STREAM& inStream);
  void Reset();
  // The first visible row (from 1) whose bytes hold the offset; 0 when none does.
  long GetCellNumberFromOffset(UInt16 inOffset) const;
  CDecodeListItem* GetDecodeItem(long inRow) const;
  virtual void DoCopy();

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  // Command-Left and Command-Right belong to the window (previous and next packet).
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  void AdjustImageSize(bool inRefresh) override;
  void SelectionChanged() override;
  void DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                    const std::vector<CTableHeader::ColumnInfo>& inColumns, ITableRenderer* inRenderer) override;

  static RGBColor StyleColor(UInt8 inStyle);

 private:
  class Builder;
  void DeleteRows();
  // Widens the image's extent to the row's drawn right edge, in the port's current font.
  void NoteRowWidth(const CDecodeListItem& inItem);

  // The right edge of the widest row built, in image pixels.
  SInt32 mWidestRow = 0;
};
