/*
 * A growable byte buffer with one marker that both reads and writes move; the read methods are
 * const but move the mutable marker. An owned buffer grows through CheckAllocation in whole chunks
 * with realloc, while borrowed memory (m_bOwnsData false) is never grown or freed, so writes into
 * it stop at its wrapped size. Assigning to a stream over borrowed memory first turns it into an
 * owned, empty stream, so it copies instead of writing into the caller's memory. A failed
 * allocation throws -1.
 */
#include "foundation/ByteStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "platform/toolbox/MacMemory.h"

CByteStream::CByteStream() = default;

// A null data pointer zeroes the length and capacity but keeps the owns flag as given.
CByteStream::CByteStream(void* data, UInt32 size, bool owns)
    : mLength(size), mCapacity(size), mData(static_cast<char*>(data)), m_bOwnsData(owns) {
  if (mData == nullptr) {
    mLength = 0;
    mCapacity = 0;
  }
}

// Starts empty and owned, with the other stream's chunk size, and lets WriteBytes grow the buffer;
// the marker is copied last because WriteBytes leaves it at the end.
CByteStream::CByteStream(const CByteStream& other) : mChunkSize(other.mChunkSize) {
  SoftAssert_(other.mChunkSize != 0);
  if (other.mLength > 0) {
    WriteBytes(other.mData, other.mLength);
  }
  mMarker = other.mMarker;
}

CByteStream& CByteStream::operator=(const CByteStream& other) {
  if (&other == this) {
    return *this;
  }
  // Streams that point at the same buffer only take over the marker.
  if (mData != nullptr && mData == other.mData) {
    mMarker = other.mMarker;
    return *this;
  }
  // The borrowed block is dropped, not freed, so CheckAllocation below can allocate a fresh owned
  // one.
  if (!m_bOwnsData) {
    mData = nullptr;
    mCapacity = 0;
    m_bOwnsData = true;
  }
  mChunkSize = other.mChunkSize;
  // With the length at 0, CheckAllocation measures room from the start, and an owned buffer that
  // is already big enough is reused.
  mLength = 0;
  mMarker = 0;
  if (other.mLength > 0) {
    CheckAllocation(other.mLength);
    std::memcpy(mData, other.mData, other.mLength);
    mLength = other.mLength;
  }
  mMarker = other.mMarker;
  return *this;
}

CByteStream& CByteStream::operator=(Handle handle) {
  if (handle == nullptr) {
    throw -1;
  }
  if (!m_bOwnsData) {
    mData = nullptr;
    mCapacity = 0;
    m_bOwnsData = true;
  }
  Size size = GetHandleSize(handle);
  // Size is signed; negative sizes and sizes beyond 32 bits are rejected before anything is
  // changed.
  if (size < 0 || UInt64(size) > 0xFFFFFFFFu) {
    throw -1;
  }
  mLength = 0;
  mMarker = 0;
  if (size > 0) {
    CheckAllocation(UInt32(size));
    std::memcpy(mData, *handle, std::size_t(size));
    mLength = UInt32(size);
  }
  return *this;
}

CByteStream::~CByteStream() { FreeData(); }

void CByteStream::FreeData() {
  if (m_bOwnsData) {
    std::free(mData);
  }
  mData = nullptr;
}

// An owned buffer is handed over as it is, and may be null; in every case the stream is left empty
// and owned.
void* CByteStream::AcquireData() {
  void* data = mData;
  if (!m_bOwnsData && data != nullptr) {
    // The caller frees what it gets: hand over a copy of memory the stream does not own.
    data = std::malloc(mLength > 0 ? mLength : 1);
    if (data == nullptr) {
      throw -1;
    }
    std::memcpy(data, mData, mLength);
  }
  mData = nullptr;
  mMarker = 0;
  mLength = 0;
  mCapacity = 0;
  m_bOwnsData = true;
  return data;
}

// Relative offsets wrap, so 0xFFFFFFFB from a marker of 10 gives 5. From the end, with length 20,
// an offset of 5 gives 15 and an offset of 25 gives 0. An unknown origin leaves the marker
// unchanged.
void CByteStream::SetMarker(UInt32 offset, TMarkerPos origin) const {
  switch (origin) {
    case kMarkerFromStart:
      mMarker = offset;
      break;
    case kMarkerFromCurrent:
      mMarker = mMarker + offset;  // modulo 2^32
      break;
    case kMarkerFromEnd:
      mMarker = offset >= mLength ? 0 : mLength - offset;
      break;
    default:
      return;
  }
  if (mMarker > mLength) {
    mMarker = mLength;
  }
}

bool CByteStream::AtEnd() const { return mMarker >= mLength; }

// On borrowed memory this only asserts, so callers must still compare the request against
// mCapacity themselves. Example: length 1000, capacity 1024, chunk 1024 and extra 100 give needed
// 1100, one chunk, and capacity 2048.
void CByteStream::CheckAllocation(UInt32 extra) {
  if (!m_bOwnsData) {
    SoftAssert_(m_bOwnsData);
    return;
  }
  // The capacity is never below the length, so the subtraction cannot wrap.
  if (mCapacity - mLength >= extra) {
    return;
  }
  UInt64 needed = UInt64(mLength) + extra;
  if (needed > 0xFFFFFFFFu) {
    throw -1;
  }
  // Whole chunks, at least one; a chunk size of 0 grows to exactly what is needed.
  UInt64 chunk = mChunkSize != 0 ? mChunkSize : needed - mCapacity;
  UInt64 chunks = (needed - mCapacity + chunk - 1) / chunk;
  UInt64 capacity = UInt64(mCapacity) + std::max<UInt64>(chunks, 1) * chunk;
  // If rounding up to whole chunks passes 32 bits, the request falls back to the exact need.
  if (capacity > 0xFFFFFFFFu) {
    capacity = needed;
  }
  void* block = std::realloc(mData, std::size_t(capacity));
  if (block == nullptr && capacity > needed) {
    // A large chunk size may ask for more than there is: settle for what is needed.
    capacity = needed;
    block = std::realloc(mData, std::size_t(capacity));
  }
  // A failed realloc leaves the old block in place, so the stream is unchanged when -1 is thrown.
  if (block == nullptr) {
    throw -1;
  }
  mData = static_cast<char*>(block);
  mCapacity = UInt32(capacity);
}

// Shrinking keeps the buffer while the length stays inside the last chunk. With chunk 1024 and
// capacity 2048, shrinking to 1500 keeps it, and shrinking to 900 reallocs to 1024. A chunk size
// of 0 always reallocs to the exact length.
void CByteStream::SetLength(UInt32 length) {
  if (!m_bOwnsData) {
    return;
  }
  if (length == 0) {
    std::free(mData);
    mData = nullptr;
    mLength = 0;
    mCapacity = 0;
    mMarker = 0;
    return;
  }
  if (length > mLength) {
    CheckAllocation(length - mLength);
    mLength = length;
  } else if (length < mLength) {
    bool keepBuffer = mChunkSize != 0 && mCapacity >= mChunkSize && length > mCapacity - mChunkSize;
    if (!keepBuffer) {
      UInt64 capacity = length;
      if (mChunkSize != 0) {
        capacity = (UInt64(length) + mChunkSize - 1) / mChunkSize * mChunkSize;
      }
      void* block = std::realloc(mData, std::size_t(capacity));
      if (block == nullptr) {
        // The old block survives a failed realloc; it is freed here so the stream is left empty
        // before the throw.
        SetLength(0);
        throw -1;
      }
      mData = static_cast<char*>(block);
      mCapacity = UInt32(capacity);
    }
    mLength = length;
  }
  if (mMarker > mLength) {
    mMarker = mLength;
  }
}

// In owned memory, growing by inSize also covers the marker, since the marker never passes the
// length.
bool CByteStream::WriteBytes(const void* inData, UInt32 inSize) {
  SoftAssert_(inData != 0);
  if (inData == nullptr) {
    return false;
  }
  SoftAssert_(inSize != 0);
  if (inSize == 0) {
    return false;
  }
  if (m_bOwnsData) {
    CheckAllocation(inSize);
  }
  // A marker inside the data overwrites, at the end appends.
  if (mCapacity - mMarker < inSize) {
    return false;
  }
  // memmove allows the source to lie inside this same buffer.
  std::memmove(mData + mMarker, inData, inSize);
  mMarker += inSize;
  if (mMarker > mLength) {
    mLength = mMarker;
  }
  return true;
}

bool CByteStream::ReadBytes(void* out, UInt32 size) const {
  SoftAssert_(out != nullptr);
  if (out == nullptr) {
    return false;
  }
  SoftAssert_(size != 0);
  if (size == 0) {
    return false;
  }
  if (mLength - mMarker < size) {
    mMarker = mLength;
    return false;
  }
  std::memcpy(out, mData + mMarker, size);
  mMarker += size;
  return true;
}

bool CByteStream::Write(const char* text) {
  SoftAssert_(text != nullptr);
  if (text == nullptr) {
    return false;
  }
  return WriteBytes(text, UInt32(std::strlen(text)));
}

// The first byte is the length, so a zero-length string is refused by WriteBytes.
bool CByteStream::Write(const unsigned char* text) {
  SoftAssert_(text != nullptr);
  if (text == nullptr) {
    return false;
  }
  return WriteBytes(text + 1, text[0]);
}

// The pointer points into the buffer, so it is valid only until the buffer is grown, shrunk or
// handed over. A NUL right at the marker yields an empty string and moves the marker by 1.
const char* CByteStream::ReadString() const {
  if (mData == nullptr || mMarker >= mLength) {
    return nullptr;
  }
  const char* start = mData + mMarker;
  const void* nul = std::memchr(start, '\0', mLength - mMarker);
  if (nul == nullptr) {
    return nullptr;
  }
  mMarker += UInt32(static_cast<const char*>(nul) - start) + 1;
  return start;
}

bool CByteStream::WriteStdString(const std::string& text) {
  if (text.size() > 0xFFFFFFFFu) {
    return false;
  }
  UInt32 length = UInt32(text.size());
  // A length of 300 is stored as 00 00 01 2C.
  unsigned char prefix[4] = {UInt8(length >> 24), UInt8(length >> 16), UInt8(length >> 8),
                             UInt8(length)};
  if (!WriteBytes(prefix, sizeof prefix)) {
    return false;
  }
  return WriteBytes(text.data(), length);
}

std::string CByteStream::ReadStdString() const {
  unsigned char prefix[4];
  if (!ReadBytes(prefix, sizeof prefix)) {
    return std::string();
  }
  UInt32 length = (UInt32(prefix[0]) << 24) | (UInt32(prefix[1]) << 16) |
                  (UInt32(prefix[2]) << 8) | UInt32(prefix[3]);
  // A zero length returns an empty string with the marker just past the prefix.
  SoftAssert_(length != 0);
  if (length == 0) {
    return std::string();
  }
  // The length comes from stored data: check it before allocating anything.
  if (mLength - mMarker < length) {
    mMarker = mLength;
    return std::string();
  }
  std::string text(mData + mMarker, length);
  mMarker += length;
  return text;
}
