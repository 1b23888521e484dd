// CBitField: a growable set of bits numbered from 1, kept in a Memory Manager block of
// ceil(count / 8) bytes (bit k in byte (k - 1) / 8, least significant bit first). The
// searches skip whole bytes of 0x00 or 0xFF. When a search answers false, the value left
// in its index argument has no meaning.
#pragma once

#include "platform/toolbox/MacTypes.h"

class CBitField {
 public:
  CBitField();
  explicit CBitField(SInt32 count);
  ~CBitField();
  CBitField(const CBitField&) = delete;
  CBitField& operator=(const CBitField&) = delete;

  SInt32 GetCount() const { return mCount; }
  bool IsValidIndex(SInt32 k) const { return k >= 1 && k <= mCount; }

  bool SetBit(SInt32 k);
  bool ClearBit(SInt32 k);
  bool ToggleBit(SInt32 k);
  bool TestBit(SInt32 k) const;

  // These change the spare bits of the last byte too.
  void SetAllBits();
  void ClearAllBits();
  void ToggleAllBits();

  // first below 1 counts as 1, last above the count as the count.
  void SetBitRange(SInt32 first, SInt32 last);
  void ClearBitRange(SInt32 first, SInt32 last);

  SInt32 CountSetBits() const;
  SInt32 CountClearBits() const;

  // count bits after bit after (0 = at the front), set when value is non-zero.
  void InsertBitsAt(SInt32 count, SInt32 after, unsigned char value);
  void RemoveBitsAt(SInt32 count, SInt32 first);

  bool GetFirstSetBit(SInt32& out) const;
  bool GetLastSetBit(SInt32& out) const;
  bool GetFirstClearBit(SInt32& out) const;
  bool GetLastClearBit(SInt32& out) const;
  // The first set (clear) bit above k, into k.
  bool GetNextSetBit(SInt32& k) const;
  bool GetNextClearBit(SInt32& k) const;
  // The last set (clear) bit below k, into k.
  bool GetPrevSetBit(SInt32& k) const;
  bool GetPrevClearBit(SInt32& k) const;

  // "1" or "0" per bit while there is room for size - 1 characters, then a NUL; size
  // receives the number of characters written.
  void BitFieldToString(char* buffer, SInt32& size) const;

 protected:
  // Resizes the block to ceil(count / 8) bytes, zeroing added bytes; sets the count.
  void AdjustStorage(SInt32 count);
  static void BlockSet(void* p, SInt32 n, unsigned char value);

 private:
  UInt8* Bytes() const;
  SInt32 ByteCount() const { return (mCount + 7) / 8; }
  bool Test(SInt32 k) const;
  void Put(SInt32 k, bool on);
  void FillRange(SInt32 first, SInt32 last, bool on);
  bool FindNext(SInt32& k, bool set) const;
  bool FindPrev(SInt32& k, bool set) const;

  Handle mBitsH = nullptr;
  SInt32 mCount = 0;
};
