// CByteStream: a growable byte buffer with one read/write position (the marker). It
// carries raw bytes, NUL-terminated strings, length-byte strings and strings with a 32-bit
// big-endian length. It can also wrap memory that the caller owns, which it never grows
// or frees. Out of memory throws the integer -1.
#pragma once

#include <string>

#include "platform/toolbox/MacTypes.h"

enum TMarkerPos : UInt32 { kMarkerFromStart = 0, kMarkerFromCurrent = 1, kMarkerFromEnd = 2 };

class CByteStream {
 public:
  static constexpr UInt32 kDefaultChunkSize = 1024;

  CByteStream();
  // Wraps size bytes at data. With owns the stream takes the block over (it must come from
  // malloc); without it the stream reads and writes in place only.
  CByteStream(void* data, UInt32 size, bool owns);
  CByteStream(const CByteStream& other);
  CByteStream& operator=(const CByteStream& other);
  // A copy of a Memory Manager handle's bytes, marker 0; a null handle throws -1.
  CByteStream& operator=(Handle handle);
  virtual ~CByteStream();

  // Hands the buffer to the caller (who frees it) and leaves the stream empty and owned.
  void* AcquireData();

  // From the start or relative to the marker, clamped to the length; from the end,
  // length - offset or 0.
  void SetMarker(UInt32 offset, TMarkerPos origin) const;
  UInt32 GetMarker() const { return mMarker; }
  void* GetData() const { return mData; }
  UInt32 GetLength() const { return mLength; }
  UInt32 GetCount() const { return mLength; }
  UInt32 GetChunkSize() const { return mChunkSize; }
  void SetChunkSize(UInt32 chunkSize) { mChunkSize = chunkSize; }
  bool IsEmpty() const { return mLength == 0; }
  void* GetPtrAtMarker() const { return mData != nullptr ? mData + mMarker : nullptr; }
  virtual bool AtEnd() const;

  // New bytes are uninitialised; 0 frees the buffer. No effect on caller memory.
  void SetLength(UInt32 length);

  virtual bool WriteBytes(const void* data, UInt32 size);
  // False, with the marker at the end, when fewer than size bytes remain.
  virtual bool ReadBytes(void* out, UInt32 size) const;
  // The characters without the terminator.
  bool Write(const char* text);
  // The characters of a length-byte string without the length byte.
  bool Write(const unsigned char* text);
  // The NUL-terminated string at the marker (inside the buffer), marker moved past its
  // NUL; null, marker unchanged, when no NUL follows.
  virtual const char* ReadString() const;
  bool WriteStdString(const std::string& text);
  std::string ReadStdString() const;

 protected:
  // Room for extra bytes beyond the length, in whole chunks.
  void CheckAllocation(UInt32 extra);

 private:
  void FreeData();

  mutable UInt32 mMarker = 0;
  UInt32 mChunkSize = kDefaultChunkSize;
  UInt32 mLength = 0;
  UInt32 mCapacity = 0;
  char* mData = nullptr;
  bool m_bOwnsData = true;
};
