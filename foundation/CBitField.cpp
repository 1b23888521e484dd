/*
 * A set of bits numbered from 1, kept in a Memory Manager handle. Bytes() dereferences the handle
 * on every call, because SetHandleSize may move the block. The public bit methods check bounds and
 * then call Test and Put, which do not. Range fills work bit by bit up to a byte boundary, then by
 * memset. Searches test the bits up to a byte boundary one at a time, skip whole bytes that cannot
 * match, and then test the bits that remain. AdjustStorage is the only place that resizes.
 */
#include "foundation/CBitField.h"

#include <algorithm>
#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "platform/toolbox/MacMemory.h"

namespace {

// Number of one bits in each byte value.
struct BitCountTable {
  UInt8 counts[256];
  // Filled at compile time; for example, counts[0x0B] is 3.
  constexpr BitCountTable() : counts() {
    for (int v = 0; v < 256; ++v) {
      int n = 0;
      for (int b = v; b != 0; b >>= 1) {
        n += b & 1;
      }
      counts[v] = UInt8(n);
    }
  }
};
constexpr BitCountTable kBitCounts;

// The byte value a search skips: all clear for set-bit searches, all set for clear ones.
UInt8 SkipByte(bool set) { return set ? 0x00 : 0xFF; }

// Falls back to memFullErr when the allocator failed but MemError reports no error.
void ThrowMemError() {
  OSErr error = MemError();
  ThrowCode_(error != noErr ? error : OSErr(memFullErr));
}

}  // namespace

// A zero-byte handle from the start means Bytes() and SetHandleSize always have a handle to work
// with.
CBitField::CBitField() {
  mBitsH = NewHandle(0);
  if (mBitsH == nullptr) {
    ThrowMemError();
  }
}

CBitField::CBitField(SInt32 count) : CBitField() {
  if (count > 0) {
    AdjustStorage(count);
  }
}

CBitField::~CBitField() { DisposeHandle(mBitsH); }

UInt8* CBitField::Bytes() const { return reinterpret_cast<UInt8*>(*mBitsH); }

// k must be in 1..count. Example: k 10 tests byte 1 with mask 0x02.
bool CBitField::Test(SInt32 k) const {
  return (Bytes()[(k - 1) / 8] & (1u << ((k - 1) % 8))) != 0;
}

void CBitField::Put(SInt32 k, bool on) {
  UInt8& byte = Bytes()[(k - 1) / 8];
  UInt8 mask = UInt8(1u << ((k - 1) % 8));
  byte = on ? UInt8(byte | mask) : UInt8(byte & ~mask);
}

bool CBitField::SetBit(SInt32 k) {
  if (!IsValidIndex(k)) {
    return false;
  }
  Put(k, true);
  return true;
}

bool CBitField::ClearBit(SInt32 k) {
  if (!IsValidIndex(k)) {
    return false;
  }
  Put(k, false);
  return true;
}

bool CBitField::ToggleBit(SInt32 k) {
  if (!IsValidIndex(k)) {
    return false;
  }
  Put(k, !Test(k));
  return true;
}

bool CBitField::TestBit(SInt32 k) const { return IsValidIndex(k) && Test(k); }

void CBitField::SetAllBits() { BlockSet(Bytes(), ByteCount(), 0xFF); }

void CBitField::ClearAllBits() { BlockSet(Bytes(), ByteCount(), 0x00); }

void CBitField::ToggleAllBits() {
  UInt8* bytes = Bytes();
  for (SInt32 i = 0; i < ByteCount(); ++i) {
    bytes[i] = UInt8(~bytes[i]);
  }
}

// Example: first 3 and last 20 put bits 3 to 8 one at a time, memset byte 1 (bits 9 to 16), then
// put bits 17 to 20.
void CBitField::FillRange(SInt32 first, SInt32 last, bool on) {
  first = std::max<SInt32>(first, 1);
  last = std::min(last, mCount);
  if (last < first) {
    return;
  }
  SInt32 k = first;
  while (k <= last && (k - 1) % 8 != 0) {
    Put(k++, on);
  }
  SInt32 wholeBytes = (last - k + 1) / 8;
  if (wholeBytes > 0) {
    BlockSet(Bytes() + (k - 1) / 8, wholeBytes, on ? 0xFF : 0x00);
    k += wholeBytes * 8;
  }
  while (k <= last) {
    Put(k++, on);
  }
}

void CBitField::SetBitRange(SInt32 first, SInt32 last) { FillRange(first, last, true); }

void CBitField::ClearBitRange(SInt32 first, SInt32 last) { FillRange(first, last, false); }

// The tail is tested bit by bit so the spare bits of the last byte, which SetAllBits also sets,
// are not counted. With a count of 13 that is one table lookup, then bits 9 to 13.
SInt32 CBitField::CountSetBits() const {
  const UInt8* bytes = Bytes();
  SInt32 fullBytes = mCount / 8;
  SInt32 n = 0;
  for (SInt32 i = 0; i < fullBytes; ++i) {
    n += kBitCounts.counts[bytes[i]];
  }
  for (SInt32 k = fullBytes * 8 + 1; k <= mCount; ++k) {
    n += Test(k) ? 1 : 0;
  }
  return n;
}

SInt32 CBitField::CountClearBits() const { return mCount - CountSetBits(); }

void CBitField::InsertBitsAt(SInt32 count, SInt32 after, unsigned char value) {
  if (count < 1) {
    return;
  }
  after = std::clamp<SInt32>(after, 0, mCount);
  SInt32 oldCount = mCount;
  // At most 0x7FFFFFF8 bits keeps count + 7 in ByteCount from overflowing SInt32.
  if (SInt64(oldCount) + count > 0x7FFFFFF8) {
    ThrowCode_(memFullErr);
  }
  AdjustStorage(oldCount + count);
  // Bits are moved from the top down so that none is overwritten before it has moved. Example:
  // with 5 bits, inserting 2 after 3 moves bits 5 and 4 to 7 and 6, then writes bits 4 and 5.
  for (SInt32 i = oldCount + count; i > after + count; --i) {
    Put(i, Test(i - count));
  }
  for (SInt32 i = after + 1; i <= after + count; ++i) {
    Put(i, value != 0);
  }
}

// The count is clipped to the bits available from first. Example: with 10 bits, removing 3 at 4
// moves bits 7 to 10 down to 4 to 7 and leaves 7 bits.
void CBitField::RemoveBitsAt(SInt32 count, SInt32 first) {
  if (count <= 0 || first > mCount) {
    return;
  }
  first = std::max<SInt32>(first, 1);
  count = std::min(count, mCount - first + 1);
  for (SInt32 i = first; i + count <= mCount; ++i) {
    Put(i, Test(i + count));
  }
  AdjustStorage(mCount - count);
}

// A k of 0 or below starts at bit 1. Bits are tested one at a time up to a byte boundary, bytes
// equal to SkipByte are skipped, and the scan then runs from the first other byte.
bool CBitField::FindNext(SInt32& k, bool set) const {
  if (k >= mCount) {
    return false;
  }
  SInt32 position = k <= 0 ? 1 : k + 1;
  while ((position - 1) % 8 != 0 && position <= mCount) {
    if (Test(position) == set) {
      k = position;
      return true;
    }
    ++position;
  }
  if (position > mCount) {
    return false;
  }
  const UInt8* bytes = Bytes();
  SInt32 byte = (position - 1) / 8;
  while (byte < ByteCount() && bytes[byte] == SkipByte(set)) {
    ++byte;
  }
  if (byte >= ByteCount()) {
    return false;
  }
  for (SInt32 i = std::max(byte * 8 + 1, position); i <= mCount; ++i) {
    if (Test(i) == set) {
      k = i;
      return true;
    }
  }
  return false;
}

// Mirrors FindNext downward. Example: k 20 tests bits 19, 18 and 17, stops at 16 (a byte top), and
// then looks at byte 1 (bits 9 to 16).
bool CBitField::FindPrev(SInt32& k, bool set) const {
  if (k <= 1) {
    return false;
  }
  SInt32 position = std::min(k - 1, mCount);
  while (position > 0 && position % 8 != 0) {
    if (Test(position) == set) {
      k = position;
      return true;
    }
    --position;
  }
  if (position <= 0) {
    return false;
  }
  const UInt8* bytes = Bytes();
  SInt32 byte = (position - 1) / 8;
  while (byte >= 0 && bytes[byte] == SkipByte(set)) {
    --byte;
  }
  if (byte < 0) {
    return false;
  }
  for (SInt32 i = std::min(position, byte * 8 + 8); i >= 1; --i) {
    if (Test(i) == set) {
      k = i;
      return true;
    }
  }
  return false;
}

bool CBitField::GetNextSetBit(SInt32& k) const { return FindNext(k, true); }
bool CBitField::GetNextClearBit(SInt32& k) const { return FindNext(k, false); }
bool CBitField::GetPrevSetBit(SInt32& k) const { return FindPrev(k, true); }
bool CBitField::GetPrevClearBit(SInt32& k) const { return FindPrev(k, false); }

bool CBitField::GetFirstSetBit(SInt32& out) const {
  // Starting at 0 makes FindNext begin at bit 1; out is left untouched on failure.
  SInt32 k = 0;
  if (!FindNext(k, true)) {
    return false;
  }
  out = k;
  return true;
}

bool CBitField::GetFirstClearBit(SInt32& out) const {
  SInt32 k = 0;
  if (!FindNext(k, false)) {
    return false;
  }
  out = k;
  return true;
}

bool CBitField::GetLastSetBit(SInt32& out) const {
  // Starting one past the count makes FindPrev begin at the last bit.
  SInt32 k = mCount + 1;
  if (!FindPrev(k, true)) {
    return false;
  }
  out = k;
  return true;
}

bool CBitField::GetLastClearBit(SInt32& out) const {
  SInt32 k = mCount + 1;
  if (!FindPrev(k, false)) {
    return false;
  }
  out = k;
  return true;
}

// Example: 5 bits with a size of 4 write three digits and a NUL, and size becomes 3.
void CBitField::BitFieldToString(char* buffer, SInt32& size) const {
  if (buffer == nullptr || size <= 0) {
    return;
  }
  SInt32 n = 0;
  while (n < mCount && n < size - 1) {
    buffer[n] = Test(n + 1) ? '1' : '0';
    ++n;
  }
  buffer[n] = '\0';
  size = n;
}

// A failed resize throws before the count changes. Bytes() is read only after the resize because
// the block may have moved.
void CBitField::AdjustStorage(SInt32 count) {
  SInt32 oldBytes = ByteCount();
  SInt32 newBytes = (count + 7) / 8;
  SetHandleSize(mBitsH, newBytes);
  OSErr error = MemError();
  if (error != noErr) {
    ThrowCode_(error);
  }
  if (newBytes > oldBytes) {
    BlockSet(Bytes() + oldBytes, newBytes - oldBytes, 0x00);
  }
  mCount = count;
}

void CBitField::BlockSet(void* p, SInt32 n, unsigned char value) {
  if (p == nullptr || n <= 0) {
    return;
  }
  std::memset(p, value, std::size_t(n));
}
