/*
 * Reads and writes a resource file laid out as a 32-byte header, then a data area holding every
 * resource's bytes back to back, then the map, which ends the file. All integers are big-endian.
 * Decode checks the header, then walks the map with a bounds-checked Reader. It rejects duplicate
 * types, duplicate IDs within a type, empty types and stray bytes, and copies each resource's
 * bytes into an Entry. Encode groups entries by type and appends their data after a zeroed header
 * while building the map in a separate buffer. It then fills in the header once the lengths are
 * known and appends the map.
 */
#include "platform/resources/format/ResourceFileFormat.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

namespace ResourceFileFormat {
namespace {

// Bounds-checked big-endian reader over one region.
class Reader {
 public:
  // The read methods do not check bounds themselves; each caller first asks Has for the bytes it
  // is about to read, which keeps mPos at or below mN so the subtraction in Has and Left cannot
  // wrap.
  Reader(const UInt8* p, std::size_t n) : mP(p), mN(n) {}
  bool Has(std::size_t n) const { return n <= mN - mPos; }
  std::size_t Pos() const { return mPos; }
  std::size_t Left() const { return mN - mPos; }
  UInt8 U8() { return mP[mPos++]; }
  UInt16 U16() {
    UInt16 v = UInt16((mP[mPos] << 8) | mP[mPos + 1]);
    mPos += 2;
    return v;
  }
  UInt32 U32() {
    UInt32 v = (UInt32(mP[mPos]) << 24) | (UInt32(mP[mPos + 1]) << 16) |
               (UInt32(mP[mPos + 2]) << 8) | UInt32(mP[mPos + 3]);
    mPos += 4;
    return v;
  }
  const UInt8* Here() const { return mP + mPos; }
  void Skip(std::size_t n) { mPos += n; }

 private:
  const UInt8* mP;
  std::size_t mN;
  std::size_t mPos = 0;
};

// Big-endian writers: Put16 and Put32 append to out, while Set32 overwrites four bytes already in
// out, so at + 3 must be inside it.
void Put16(std::vector<UInt8>& out, UInt16 v) {
  out.push_back(UInt8(v >> 8));
  out.push_back(UInt8(v));
}

void Put32(std::vector<UInt8>& out, UInt32 v) {
  out.push_back(UInt8(v >> 24));
  out.push_back(UInt8(v >> 16));
  out.push_back(UInt8(v >> 8));
  out.push_back(UInt8(v));
}

void Set32(std::vector<UInt8>& out, std::size_t at, UInt32 v) {
  out[at] = UInt8(v >> 24);
  out[at + 1] = UInt8(v >> 16);
  out[at + 2] = UInt8(v >> 8);
  out[at + 3] = UInt8(v);
}

// Renders a four-byte type for error text, showing bytes outside printable ASCII as '?', so
// 0x41420A43 becomes 'AB?C'.
std::string TypeText(ResType t) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = char((t >> shift) & 0xFF);
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return "'" + s + "'";
}

// The text is stored only when the caller passed why; the error code is returned unchanged either
// way.
OSErr Fail(OSErr err, std::string* why, std::string text) {
  if (why != nullptr) {
    *why = std::move(text);
  }
  return err;
}

}  // namespace

OSErr Decode(const UInt8* bytes, std::size_t size, Image& out, std::string* why) {
  // On failure out keeps the entries decoded before the fault, and fileAttributes stays 0 because
  // it is set only after the whole map checks out.
  out = Image{};
  if (size < kHeaderSize) {
    return Fail(eofErr, why,
                "resource file: " + std::to_string(size) + " bytes, shorter than the header");
  }
  // The header fields take 24 bytes: magic, version, file attributes and four 32-bit offsets and
  // lengths; the last 8 of the 32 header bytes are not read.
  Reader h(bytes, kHeaderSize);
  const UInt32 magic = h.U32();
  const UInt16 version = h.U16();
  const UInt16 fileAttrs = h.U16();
  const UInt32 dataOffset = h.U32();
  const UInt32 dataLength = h.U32();
  const UInt32 mapOffset = h.U32();
  const UInt32 mapLength = h.U32();
  if (magic != kMagic) {
    return Fail(mapReadErr, why, "resource file: not a resource file (wrong magic)");
  }
  if (version != kVersion) {
    return Fail(mapReadErr, why,
                "resource file: unknown format version " + std::to_string(version));
  }
  if (dataOffset != kHeaderSize) {
    return Fail(mapReadErr, why, "resource file: data area does not follow the header");
  }
  // Summing in size_t keeps an offset such as 0xFFFFFFF0 plus a length of 0x20 from wrapping to a
  // small value when size_t is 64 bits.
  const std::size_t dataEnd = std::size_t(dataOffset) + dataLength;
  const std::size_t mapEnd = std::size_t(mapOffset) + mapLength;
  if (dataEnd > size || mapEnd > size) {
    return Fail(eofErr, why,
                "resource file: truncated (needs " + std::to_string(std::max(dataEnd, mapEnd)) +
                    " bytes, has " + std::to_string(size) + ")");
  }
  // Together with the check above, the file must be exactly header, data and map with no gaps: a
  // data length of 3 puts the map at 35, and a 22-byte map then makes the file 57 bytes.
  if (mapOffset != dataEnd || mapEnd != size) {
    return Fail(mapReadErr, why, "resource file: map does not follow the data area");
  }

  Reader m(bytes + mapOffset, mapLength);
  if (!m.Has(2)) {
    return Fail(mapReadErr, why, "resource file: map has no type count");
  }
  const UInt16 typeCount = m.U16();
  std::set<ResType> types;
  for (UInt16 t = 0; t < typeCount; ++t) {
    if (!m.Has(6)) {
      return Fail(mapReadErr, why, "resource file: type list runs past the end of the map");
    }
    const ResType type = m.U32();
    const UInt16 count = m.U16();
    if (!types.insert(type).second) {
      return Fail(mapReadErr, why, "resource file: type " + TypeText(type) + " listed twice");
    }
    if (count == 0) {
      return Fail(mapReadErr, why, "resource file: type " + TypeText(type) + " has no resources");
    }
    std::set<SInt16> ids;
    for (UInt16 r = 0; r < count; ++r) {
      // Each reference is 12 bytes before its name: a 2-byte ID, 1 attribute byte, a 4-byte data
      // offset, a 4-byte length and a 1-byte name length.
      if (!m.Has(12)) {
        return Fail(mapReadErr, why,
                    "resource file: reference " + std::to_string(r + 1) + " of " +
                        TypeText(type) + " runs past the end of the map");
      }
      Entry e;
      e.type = type;
      e.id = SInt16(m.U16());
      // Bits outside kStoredResAttrs are dropped, so a stored resChanged bit never reaches the
      // Entry.
      e.attributes = UInt8(m.U8() & kStoredResAttrs);
      const UInt32 offset = m.U32();
      const UInt32 length = m.U32();
      const UInt8 nameLength = m.U8();
      if (!m.Has(nameLength)) {
        return Fail(mapReadErr, why,
                    "resource file: name of " + TypeText(type) + " " + std::to_string(e.id) +
                        " runs past the end of the map");
      }
      e.name.assign(reinterpret_cast<const char*>(m.Here()), nameLength);
      m.Skip(nameLength);
      if (!ids.insert(e.id).second) {
        return Fail(mapReadErr, why,
                    "resource file: " + TypeText(type) + " " + std::to_string(e.id) +
                        " appears twice");
      }
      // Offsets count from the start of the data area, not the file; with dataLength 12, an offset
      // of 10 and a length of 5 end at 15 and are refused.
      if (std::size_t(offset) + length > dataLength) {
        return Fail(mapReadErr, why,
                    "resource file: contents of " + TypeText(type) + " " + std::to_string(e.id) +
                        " run past the data area (offset " + std::to_string(offset) +
                        ", length " + std::to_string(length) + ")");
      }
      const UInt8* p = bytes + dataOffset + offset;
      e.data.assign(p, p + length);
      out.entries.push_back(std::move(e));
    }
  }
  // Bytes left after the last reference are refused, so the declared map length must match the
  // map's content exactly.
  if (m.Left() != 0) {
    return Fail(mapReadErr, why, "resource file: " + std::to_string(m.Left()) +
                                     " stray bytes at the end of the map");
  }
  out.fileAttributes = UInt16(fileAttrs & kStoredFileAttrs);
  return noErr;
}

std::vector<UInt8> Encode(const Image& image) {
  // Group by type, keeping first-appearance order of types and file order within one.
  std::vector<std::pair<ResType, std::vector<const Entry*>>> groups;
  for (const Entry& e : image.entries) {
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const auto& g) { return g.first == e.type; });
    if (it == groups.end()) {
      groups.push_back({e.type, {}});
      // The iterator is re-pointed after push_back, because push_back may move the vector and
      // invalidate the old iterator.
      it = groups.end() - 1;
    }
    it->second.push_back(&e);
  }
  if (groups.size() > std::numeric_limits<UInt16>::max()) {
    throw std::length_error("resource file: too many types");
  }

  // The header starts as a zeroed placeholder and is filled in at the end, once the data and map
  // lengths are known; its last 8 bytes stay 0.
  std::vector<UInt8> out(kHeaderSize, 0);
  std::vector<UInt8> map;
  Put16(map, UInt16(groups.size()));
  std::size_t dataLength = 0;
  // Type and ID pairs are not checked for uniqueness here, and Decode refuses a file that repeats
  // one.
  for (const auto& [type, entries] : groups) {
    if (entries.size() > std::numeric_limits<UInt16>::max()) {
      throw std::length_error("resource file: too many resources of one type");
    }
    Put32(map, type);
    Put16(map, UInt16(entries.size()));
    for (const Entry* e : entries) {
      // Counting the header, the data so far and this resource keeps every data offset, and the
      // map offset, within 32 bits.
      if (kHeaderSize + dataLength + e->data.size() > std::numeric_limits<UInt32>::max()) {
        throw std::length_error("resource file: contents exceed 4 GB");
      }
      Put16(map, UInt16(e->id));
      map.push_back(UInt8(e->attributes & kStoredResAttrs));
      // The offset written is the running data length, so resources sit in the data area in the
      // order the map lists them.
      Put32(map, UInt32(dataLength));
      Put32(map, UInt32(e->data.size()));
      // Longer names are cut to 255 bytes because the name length is stored in one byte.
      const std::size_t nameLength = std::min<std::size_t>(e->name.size(), 255);
      map.push_back(UInt8(nameLength));
      map.insert(map.end(), e->name.begin(), e->name.begin() + nameLength);
      out.insert(out.end(), e->data.begin(), e->data.end());
      dataLength += e->data.size();
    }
  }
  if (map.size() > std::numeric_limits<UInt32>::max()) {
    throw std::length_error("resource file: map exceeds 4 GB");
  }
  const std::size_t mapOffset = kHeaderSize + dataLength;
  Set32(out, 0, kMagic);
  out[4] = UInt8(kVersion >> 8);
  out[5] = UInt8(kVersion);
  out[6] = UInt8((image.fileAttributes & kStoredFileAttrs) >> 8);
  out[7] = UInt8(image.fileAttributes & kStoredFileAttrs);
  Set32(out, 8, UInt32(kHeaderSize));
  Set32(out, 12, UInt32(dataLength));
  Set32(out, 16, UInt32(mapOffset));
  Set32(out, 20, UInt32(map.size()));
  out.insert(out.end(), map.begin(), map.end());
  return out;
}

}  // namespace ResourceFileFormat
