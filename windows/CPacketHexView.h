// The bytes of one packet (or any byte block) as a dump: an offset column, the bytes in
// hexadecimal and the same bytes as characters. A read-only view reports the byte under
// the mouse ('HVck'); an editable one lets the user type, delete, move a caret and cut,
// copy and paste bytes, and reports every change ('HChn'). The whole dump is one string,
// rebuilt after every change, never per draw.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"

class CPacket;

class CPacketHexView : public LView, public LBroadcaster, public LCommander, public LPeriodical, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("HexV");
  static constexpr MessageT msg_SelectionChanged = FOUR_CHAR_CODE("HexS");
  static constexpr MessageT msg_BytesChanged = FOUR_CHAR_CODE("HChn");
  // A byte under the mouse in a read-only view; the data points to its s32 offset.
  static constexpr MessageT msg_ByteClicked = FOUR_CHAR_CODE("HVck");
  // The character column's table of EBCDIC characters.
  static constexpr ResType kEBCDICTableType = FOUR_CHAR_CODE("TEXT");
  static constexpr ResIDT kEBCDICTableID = 128;

  enum WhichPart : UInt8 { kNoPart = 0, kHexPart = 1, kASCIIPart = 2, kKeepPart = 3 };

  // The layout of the dump for one row width.
  struct Layout {
    long bytesPerRow = 16;
    bool hexOffsets = true;
    bool blankLastRow = false;  // editable views keep a row to append in
    const char* ebcdic = nullptr;  // 256 characters, or null for the bytes as stored
  };

  // After the view record: s16 text traits, s16 row height, u8 bytes per row, then the
  // bools fixed bytes per row, hex offsets and editable.
  explicit CPacketHexView(LStream* inStream);
  ~CPacketHexView() override;

  void SetPacket(const CPacket& inPacket);
  // Shows a copy of the bytes (null and 0: no data).
  void SetData(const void* inBytes, long inLength);
  std::span<const UInt8> GetData() const { return mData; }
  long GetDataLength() const { return long(mData.size()); }

  void GetSelection(long& outStart, long& outEnd) const {
    outStart = mSelectionStart;
    outEnd = mSelectionEnd;
  }
  // Clamped to the data; kKeepPart keeps the focus part. Broadcasts 'HexS' on a change.
  void SetSelection(long inStart, long inEnd, WhichPart inPart);
  WhichPart GetFocusPart() const { return mFocusPart; }
  void SetFocusPart(WhichPart inPart) {
    if (inPart != kKeepPart) mFocusPart = inPart;
  }
  void SetSelectionAnchor(long inAnchor) { mSelectionAnchor = inAnchor; }
  bool IsHalfByteEdited() const { return mHalfByteEdited; }
  bool IsEditable() const { return mEditable; }
  long GetBytesPerRow() const { return mBytesPerRow; }
  const std::string& GetText() const { return mText; }

  void ScrollByteIntoFrame(long inOffset, bool inRefresh);
  // The offsets of the first byte of the rows at the frame's top and bottom edge.
  void GetVisibleRange(long& outFirst, long& outLast) const;
  // Takes the EBCDIC choice from the decode options again.
  void OptionsChanged();
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  // ---- Editing ----
  void InsertBytes(long inCount, long inAt, const UInt8* inBytes, bool inRefresh);
  void RemoveBytes(long inCount, long inFrom, bool inRefresh);
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  void DoInputKey(UInt8 inKey);
  void DoDeleteKey(UInt8 inKey);
  void DoExtraKey(UInt8 inKey);
  void DoCursorKey(UInt8 inKey, UInt16 inModifiers);
  void DoCopy();
  void DoCut();
  void DoClear();
  void DoPaste();

  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  void SpendTime(const EventRecord& inMacEvent) override;
  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;

  // ---- The dump and its geometry, pure ----
  static std::string CalcString(std::span<const UInt8> inBytes, const Layout& inLayout);
  // Each byte as "%2.2X " (the last one too), or as one character ('.' when not printable).
  static std::string BinaryToHex(std::span<const UInt8> inBytes);
  static std::string BinaryToASCII(std::span<const UInt8> inBytes, const char* inEbcdic);
  static long RowCount(long inLength, long inBytesPerRow, bool inEditable);
  // The byte offset and part under an image point.
  long GetOffsetHitBy(const SPoint32& inImagePoint, WhichPart& outPart) const;
  static long OffsetHitBy(SInt32 inColumn, SInt32 inRow, long inBytesPerRow, long inLength, WhichPart& outPart);
  // Rectangles (in character columns and rows) covering a selection in one part: one for
  // the first row, one for the last when it differs. Empty for an empty selection.
  struct CellRect {
    SInt32 left, top, right, bottom;  // columns and rows, right and bottom exclusive
  };
  static std::vector<CellRect> SelectionCells(long inStart, long inEnd, long inBytesPerRow, WhichPart inPart);
  SInt32 ColumnLeft(SInt32 inColumn) const { return inColumn * mCharWidth * 33 / 32; }

 protected:
  void FinishCreateSelf() override;
  void DrawSelf() override;
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  virtual void DrawCaret(bool inShow);
  virtual void AdjustImageSize();

 private:
  void RebuildText();
  bool DrawsEBCDIC() const;
  void DoOneTrackMouse(Point inLocal, long& ioLastOffset);
  void DrawSelection(long inStart, long inEnd, WhichPart inPart, bool inSolid);
  void Changed(bool inRefresh);

  std::vector<UInt8> mData;
  SInt16 mRowHeight = 12;
  SInt16 mCharWidth = 7;
  long mSelectionStart = 0;
  long mSelectionEnd = 0;
  long mSelectionAnchor = -1;
  UInt32 mNextCaretTick = 0;
  ResIDT mTextTraitsID = 0;
  long mBytesPerRow = 16;
  WhichPart mFocusPart = kNoPart;
  bool mHexOffsets = true;
  bool mFixedBytesPerRow = false;
  bool mEditable = false;
  bool mHalfByteEdited = false;
  bool mCaretVisible = false;
  bool mDrawEBCDIC = false;
  std::string mText;
};
