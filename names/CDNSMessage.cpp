/*
 * Parses DNS messages from their wire bytes into four lists of entries (queries, answers,
 * authorities, additional), builds bytes back from those lists, and turns names, record data,
 * types, classes and durations into display text. ParseData clears the message, reads the header
 * of ID, flags and four counts, then walks each section. Names pass through RRToStream, which
 * follows compression pointers and copies the plain labels, and then RRToString, which joins them
 * into dotted text. Record data passes through ExpandRData, so stored data holds expanded names
 * and no offsets into the original message. Each entry owns a heap name and a heap data buffer,
 * freed through FreeEntry by Cleanup on a reparse, a failed parse or destruction.
 */
#include "names/CDNSMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"

namespace {

// Used only by EncodeDomain, to warn when a label has to be cut.
log4cpp::Category& sDNSMessageLog = log4cpp::Category::getInstance("CDNSMessage");

// A length byte at or above 0xC0 is read as a pointer by RRToStream, so a plain label can hold at
// most 63 bytes.
constexpr UInt8 kMaxLabelLength = 63;

// Reads big-endian: bytes 0x12 0x34 give 0x1234. When fewer than two bytes remain before end, it
// returns false and leaves the cursor unmoved.
bool Read16(const UInt8*& cursor, const UInt8* end, UInt16& value) {
  if (end - cursor < 2) {
    return false;
  }
  value = UInt16(cursor[0] << 8 | cursor[1]);
  cursor += 2;
  return true;
}

// Four-byte big-endian form of Read16, with the same rule on short input.
bool Read32(const UInt8*& cursor, const UInt8* end, UInt32& value) {
  if (end - cursor < 4) {
    return false;
  }
  value = UInt32(cursor[0]) << 24 | UInt32(cursor[1]) << 16 | UInt32(cursor[2]) << 8 | cursor[3];
  cursor += 4;
  return true;
}

// Writes high byte first, the order Read16 expects.
void Write16(CByteStream& stream, UInt16 value) {
  const UInt8 bytes[2] = {UInt8(value >> 8), UInt8(value)};
  stream.WriteBytes(bytes, 2);
}

void Write32(CByteStream& stream, UInt32 value) {
  const UInt8 bytes[4] = {UInt8(value >> 24), UInt8(value >> 16), UInt8(value >> 8), UInt8(value)};
  stream.WriteBytes(bytes, 4);
}

// Output longer than the 64-byte buffer is cut by snprintf.
std::string FormatUnsigned(const char* format, unsigned value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A name of the record data as dotted text; advances past the bytes it used.
void AppendName(const UInt8*& data, UInt16& remaining, std::string& text) {
  XString name;
  const UInt16 used = CDNSMessage::RRToString(data, remaining, name);
  text += static_cast<const char*>(name);
  // RRToString caps the count it returns at remaining, so this subtraction cannot wrap. The next
  // field of the record data then starts right after the name's zero byte.
  data += used;
  remaining = UInt16(remaining - used);
}

std::string Elapsed(UInt32 seconds) {
  XString text;
  CDNSMessage::SecondsToElapsedTime(seconds, text);
  return static_cast<const char*>(text);
}

}  // namespace

// Each list stores whole SDNSEntry structs. The heap name and data they point to are freed by
// FreeList, not by the array.
CDNSMessage::CDNSMessage()
    : m_Queries(sizeof(SDNSEntry), nullptr, false),
      m_Answers(sizeof(SDNSEntry), nullptr, false),
      m_Authorities(sizeof(SDNSEntry), nullptr, false),
      m_Additional(sizeof(SDNSEntry), nullptr, false) {}

// The result of ParseData is dropped here. On any failure the four lists are left empty.
CDNSMessage::CDNSMessage(const void* data, UInt32 length) : CDNSMessage() {
  ParseData(data, length);
}

CDNSMessage::~CDNSMessage() { Cleanup(); }

// Both pointers are nulled, so a second call on the same entry frees nothing twice. ParseData's
// fail path depends on this after it resets an entry.
void CDNSMessage::FreeEntry(SDNSEntry& entry) {
  delete entry.name;
  delete[] entry.pData;
  entry.name = nullptr;
  entry.pData = nullptr;
}

// The array holds only raw copies of the structs, so each entry's name and data must be freed
// before the items are removed.
void CDNSMessage::FreeList(CArrayEx& list) {
  for (UInt32 i = 0; i < list.GetCount(); ++i) {
    FreeEntry(*static_cast<SDNSEntry*>(list.GetItemPtr(SInt32(i))));
  }
  list.RemoveAllItems();
}

// ID and flags are zeroed too, so a message built after Cleanup has an all-zero header.
void CDNSMessage::Cleanup() {
  FreeList(m_Queries);
  FreeList(m_Answers);
  FreeList(m_Authorities);
  FreeList(m_Additional);
  m_ID = 0;
  m_Flags = 0;
}

// ---- adding and getting ----

void CDNSMessage::AddEntry(CArrayEx& list, const XString& name, UInt16 type, UInt16 dnsClass,
                           UInt32 ttl, UInt16 length, const UInt8* data) {
  // The entry gets its own copy of the name and data. Null data or a zero length leaves pData null
  // and dataLength 0, which is how queries are stored.
  SDNSEntry entry{new XString(name), type, dnsClass, ttl, 0, nullptr};
  if (data != nullptr && length > 0) {
    entry.pData = new UInt8[length];
    std::memcpy(entry.pData, data, length);
    entry.dataLength = length;
  }
  // The list now holds the only copies of the two pointers and owns them.
  list.AddItem(&entry, sizeof entry);
}

void CDNSMessage::AddQuery(const XString& name, UInt16 type, UInt16 dnsClass) {
  AddEntry(m_Queries, name, type, dnsClass, 0, 0, nullptr);
}

void CDNSMessage::AddAnswer(const XString& name, UInt16 type, UInt16 dnsClass, UInt32 ttl,
                            UInt16 length, const UInt8* data) {
  AddEntry(m_Answers, name, type, dnsClass, ttl, length, data);
}

void CDNSMessage::AddAuthority(const XString& name, UInt16 type, UInt16 dnsClass, UInt32 ttl,
                               UInt16 length, const UInt8* data) {
  AddEntry(m_Authorities, name, type, dnsClass, ttl, length, data);
}

void CDNSMessage::AddAdditional(const XString& name, UInt16 type, UInt16 dnsClass, UInt32 ttl,
                                UInt16 length, const UInt8* data) {
  AddEntry(m_Additional, name, type, dnsClass, ttl, length, data);
}

// Returns false when GetItemPtr yields no entry for the index.
bool CDNSMessage::GetQuery(UInt8 index, XString& name, UInt16& type, UInt16& dnsClass) const {
  const auto* entry = static_cast<const SDNSEntry*>(m_Queries.GetItemPtr(index));
  if (entry == nullptr) {
    return false;
  }
  name = *entry->name;
  type = entry->type;
  dnsClass = entry->dnsClass;
  return true;
}

// ioLength is the buffer's size on input and the bytes copied on output. With 4 stored bytes, an
// ioLength of 16 copies 4 and sets ioLength to 4. An ioLength of 2 returns false and leaves
// ioLength at 2. An entry with no data signals, reports length 0 and still returns true.
bool CDNSMessage::GetRecord(const CArrayEx& list, UInt8 index, XString& name, UInt16& type,
                            UInt16& dnsClass, UInt32& ttl, UInt16& ioLength, UInt8* data) {
  const auto* theEntry = static_cast<const SDNSEntry*>(list.GetItemPtr(index));
  if (theEntry == nullptr) {
    return false;
  }
  name = *theEntry->name;
  type = theEntry->type;
  dnsClass = theEntry->dnsClass;
  ttl = theEntry->ttl;
  if (theEntry->pData == nullptr) {
    SignalText_("!(theEntry.pData != 0)");
    ioLength = 0;
    return true;
  }
  if (ioLength < theEntry->dataLength || data == nullptr) {
    return false;
  }
  std::memcpy(data, theEntry->pData, theEntry->dataLength);
  ioLength = theEntry->dataLength;
  return true;
}

bool CDNSMessage::GetAnswer(UInt8 index, XString& name, UInt16& type, UInt16& dnsClass, UInt32& ttl,
                            UInt16& ioLength, UInt8* data) const {
  return GetRecord(m_Answers, index, name, type, dnsClass, ttl, ioLength, data);
}

bool CDNSMessage::GetAuthority(UInt8 index, XString& name, UInt16& type, UInt16& dnsClass,
                               UInt32& ttl, UInt16& ioLength, UInt8* data) const {
  return GetRecord(m_Authorities, index, name, type, dnsClass, ttl, ioLength, data);
}

bool CDNSMessage::GetAdditional(UInt8 index, XString& name, UInt16& type, UInt16& dnsClass,
                                UInt32& ttl, UInt16& ioLength, UInt8* data) const {
  return GetRecord(m_Additional, index, name, type, dnsClass, ttl, ioLength, data);
}

// ---- parsing ----

bool CDNSMessage::ParseData(const void* data, UInt32 length) {
  // Clearing first means a failure never leaves entries from an earlier message.
  Cleanup();
  if (data == nullptr) {
    return false;
  }
  const auto* start = static_cast<const UInt8*>(data);
  const UInt8* end = start + length;
  const UInt8* cursor = start;
  UInt16 counts[4];
  if (!Read16(cursor, end, m_ID) || !Read16(cursor, end, m_Flags)) {
    return false;
  }
  for (UInt16& count : counts) {
    if (!Read16(cursor, end, count)) {
      return false;
    }
  }

  // entry is reused for every record. fail frees whatever half-built name or data it holds before
  // Cleanup frees the lists. After each AddItem it is reset, so the list's pointers are not freed
  // twice.
  SDNSEntry entry{nullptr, 0, 0, 0, 0, nullptr};
  auto fail = [&] {
    FreeEntry(entry);
    Cleanup();
    return false;
  };

  // A query has a name, type and class only, with no TTL or data.
  for (UInt16 i = 0; i < counts[0]; ++i) {
    CByteStream labels;
    if (!RRToStream(cursor, start, end, labels)) {
      return fail();
    }
    entry.name = new XString;
    // labels holds uncompressed length-prefixed labels ending in a zero byte. RRToString turns
    // them into dotted text.
    RRToString(labels.GetData(), UInt16(std::min<UInt32>(labels.GetLength(), 0xFFFF)), *entry.name);
    if (!Read16(cursor, end, entry.type) || !Read16(cursor, end, entry.dnsClass)) {
      return fail();
    }
    m_Queries.AddItem(&entry, sizeof entry);
    entry = SDNSEntry{nullptr, 0, 0, 0, 0, nullptr};
  }

  CArrayEx* lists[3] = {&m_Answers, &m_Authorities, &m_Additional};
  for (int section = 0; section < 3; ++section) {
    for (UInt16 i = 0; i < counts[section + 1]; ++i) {
      const RecordResult result = GetResourceRecord(entry, cursor, start, end);
      // Rules per section. A record whose name or fixed fields cannot be read fails the whole
      // parse. An answer whose data cannot be expanded is dropped. An authority without data is
      // kept with null pData. An additional record without data fails the parse.
      if (result == kRecordFailed || (section == 2 && result != kRecordComplete)) {
        return fail();
      }
      if (section == 0 && result != kRecordComplete) {
        FreeEntry(entry);  // an answer without data is dropped
      } else {
        lists[section]->AddItem(&entry, sizeof entry);
      }
      entry = SDNSEntry{nullptr, 0, 0, 0, 0, nullptr};
    }
  }
  return true;
}

// Reads the name, type, class, TTL and data length in that order. kRecordWithoutData means only
// the data could not be expanded; the name and fields are already set.
CDNSMessage::RecordResult CDNSMessage::GetResourceRecord(SDNSEntry& entry, const UInt8*& cursor,
                                                         const UInt8* start,
                                                         const UInt8* end) const {
  CByteStream labels;
  if (!RRToStream(cursor, start, end, labels)) {
    return kRecordFailed;
  }
  entry.name = new XString;
  RRToString(labels.GetData(), UInt16(std::min<UInt32>(labels.GetLength(), 0xFFFF)), *entry.name);
  UInt16 dataLength = 0;
  if (!Read16(cursor, end, entry.type) || !Read16(cursor, end, entry.dnsClass) ||
      !Read32(cursor, end, entry.ttl) || !Read16(cursor, end, dataLength)) {
    return kRecordFailed;
  }
  return ExpandRData(cursor, entry.type, dataLength, start, end, entry.pData, entry.dataLength)
             ? kRecordComplete
             : kRecordWithoutData;
}

// Copies the labels of one name, each with its length byte and ending with the zero byte,
// following compression pointers. cursor moves only across bytes in place: to just past the first
// pointer, or past the zero byte when there is no pointer. Example: at offset 40, bytes 03 'w' 'w'
// 'w' C0 0C copy "03www", set cursor to 46, then go on reading at offset 12.
bool CDNSMessage::RRToStream(const UInt8*& cursor, const UInt8* start, const UInt8* end,
                             CByteStream& stream) const {
  if (!(cursor < end)) {
    SignalText_("!(inData < inDataEnd)");
    return false;
  }
  const UInt8* p = cursor;
  bool jumped = false;
  // Every pointer must lead before the place the previous one led to (the first one
  // before itself), so that no chain of pointers can loop.
  const UInt8* backLimit = nullptr;
  while (p < end) {
    const UInt8 byte = *p;
    if (byte >= 0xC0) {
      if (end - p < 2) {
        return false;
      }
      // The offset is the low 14 bits of the two bytes, counted from the message start: C0 0C
      // gives 12.
      const UInt8* pLabelPtr = start + (UInt16(byte & 0x3F) << 8 | p[1]);
      if (!(pLabelPtr < end)) {
        SignalText_("!(pLabelPtr < inDataEnd)");
        return false;
      }
      if (pLabelPtr >= (backLimit != nullptr ? backLimit : p)) {
        return false;  // leads forward, to itself, or into a loop
      }
      // Example: a pointer at offset 50 to offset 30 sets the limit to 30, so a later pointer in
      // this chain must lead below 30.
      backLimit = pLabelPtr;
      if (!jumped) {
        // Only the first pointer moves the caller's cursor. Bytes read after jumping lie elsewhere
        // in the message.
        cursor = p + 2;
        jumped = true;
      }
      p = pLabelPtr;
    } else if (byte == 0) {
      stream.WriteBytes(&byte, 1);
      ++p;
      if (!jumped) {
        cursor = p;
      }
      return true;
    } else {
      if (end - p < 1 + byte) {
        return false;
      }
      stream.WriteBytes(p, 1u + byte);
      p += 1 + byte;
      if (!jumped) {
        cursor = p;
      }
    }
  }
  return true;
}

// Stores record data with embedded names expanded. Type 1 must be exactly 4 bytes. Name-only
// types, and the two names of types 6 and 14, go through RRToStream. Type 6 also takes 20 more
// bytes, and type 15 a 2-byte preference before its name. Types 10, 11, 13, 16 and 32 are copied
// raw. Any other type gives no data.
bool CDNSMessage::ExpandRData(const UInt8*& cursor, UInt16 type, UInt16 length, const UInt8* start,
                              const UInt8* end, UInt8*& data, UInt16& dataLength) const {
  data = nullptr;
  dataLength = 0;
  // When the declared length runs past the message, it returns false with cursor unmoved.
  if (end - cursor < length) {
    return false;
  }
  const UInt8* const recordEnd = cursor + length;
  CByteStream out;
  bool ok = true;
  switch (type) {
    case 1:
      if (length != 4) {
        SignalText_("!(inLength == 4)");
        ok = false;
      } else {
        out.WriteBytes(cursor, 4);
      }
      break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
    case 12: {
      const UInt8* p = cursor;
      // The name is bounded by the message end, not by the record's declared length.
      if (!RRToStream(p, start, end, out)) {
        cursor = p;  // where the expansion stopped
        return false;
      }
      break;
    }
    case 6:
    case 14: {
      const UInt8* p = cursor;
      if (!RRToStream(p, start, end, out) || !RRToStream(p, start, end, out)) {
        cursor = p;
        return false;
      }
      if (type == 6) {
        // The 20 bytes are taken from where the second name ended in place.
        if (end - p < 20) {
          ok = false;
        } else {
          out.WriteBytes(p, 20);
        }
      }
      break;
    }
    case 15: {
      if (length < 2) {
        ok = false;
        break;
      }
      out.WriteBytes(cursor, 2);
      const UInt8* p = cursor + 2;
      if (!RRToStream(p, start, end, out)) {
        cursor = p;
        return false;
      }
      break;
    }
    case 10:
    case 11:
    case 13:
    case 16:
    case 32:
      if (length > 0) {
        out.WriteBytes(cursor, length);
      }
      break;
    default:
      ok = false;
      break;
  }
  // Every path that gets here, good or bad, sets cursor to the declared end of the record. The
  // next record is then read from the right place, however many bytes the expansion used.
  cursor = recordEnd;
  if (!ok) {
    return false;
  }
  // The length is capped at 0xFFFF. At least one byte is always allocated, so a successful
  // expansion has non-null pData even with empty data, e.g. a type 16 record of length 0.
  dataLength = UInt16(std::min<UInt32>(out.GetLength(), 0xFFFF));
  data = new UInt8[dataLength > 0 ? dataLength : 1];
  if (dataLength > 0) {
    std::memcpy(data, out.GetData(), dataLength);
  }
  return true;
}

// ---- building ----

bool CDNSMessage::BuildData(void* buffer, SInt32& ioLength) const {
  CByteStream stream;
  Write16(stream, m_ID);
  Write16(stream, m_Flags);
  for (const CArrayEx* list : {&m_Queries, &m_Answers, &m_Authorities, &m_Additional}) {
    Write16(stream, UInt16(list->GetCount()));
  }
  for (UInt32 i = 0; i < m_Queries.GetCount(); ++i) {
    EncodeQuery(*static_cast<const SDNSEntry*>(m_Queries.GetItemPtr(SInt32(i))), stream);
  }
  // These signals do not stop encoding: any non-query entries are still written by the loop below.
  if (m_Answers.GetCount() != 0) {
    SignalText_("!(m_Answers.GetCount() == 0)");
  }
  if (m_Authorities.GetCount() != 0) {
    SignalText_("!(m_Authorities.GetCount() == 0)");
  }
  if (m_Additional.GetCount() != 0) {
    SignalText_("!(m_Additional.GetCount() == 0)");
  }
  for (const CArrayEx* list : {&m_Answers, &m_Authorities, &m_Additional}) {
    for (UInt32 i = 0; i < list->GetCount(); ++i) {
      EncodeRR(*static_cast<const SDNSEntry*>(list->GetItemPtr(SInt32(i))), stream);
    }
  }
  const SInt32 size = SInt32(stream.GetLength());
  if (ioLength < size || buffer == nullptr) {
    ioLength = size;
    return false;
  }
  std::memcpy(buffer, stream.GetData(), size_t(size));
  ioLength = size;
  return true;
}

void CDNSMessage::EncodeQuery(const SDNSEntry& entry, CByteStream& stream) const {
  EncodeDomain(*entry.name, stream);
  Write16(stream, entry.type);
  Write16(stream, entry.dnsClass);
}

// Names are written uncompressed; data is written as stored, i.e. already expanded.
void CDNSMessage::EncodeRR(const SDNSEntry& entry, CByteStream& stream) const {
  EncodeDomain(*entry.name, stream);
  Write16(stream, entry.type);
  Write16(stream, entry.dnsClass);
  Write32(stream, entry.ttl);
  Write16(stream, entry.dataLength);
  if (entry.pData != nullptr && entry.dataLength > 0) {
    stream.WriteBytes(entry.pData, entry.dataLength);
  }
}

void CDNSMessage::EncodeDomain(const XString& name, CByteStream& stream) const {
  const char* text = name;
  const size_t length = name.GetLength();
  size_t start = 0;
  while (start < length) {
    const char* dot = static_cast<const char*>(std::memchr(text + start, '.', length - start));
    const size_t stop = dot != nullptr ? size_t(dot - text) : length;
    size_t labelLength = stop - start;
    if (labelLength > kMaxLabelLength) {
      sDNSMessageLog.warn("EncodeDomain: a label of %u characters is cut to 63", unsigned(labelLength));
      labelLength = kMaxLabelLength;
    }
    const UInt8 lengthByte = UInt8(labelLength);
    stream.WriteBytes(&lengthByte, 1);
    if (labelLength > 0) {
      stream.WriteBytes(text + start, UInt32(labelLength));
    }
    start = stop + 1;
  }
  const UInt8 zero = 0;
  stream.WriteBytes(&zero, 1);
}

// ---- display text ----

UInt16 CDNSMessage::RRToString(const void* labels, UInt16 length, XString& text) {
  text.Empty();
  const auto* data = static_cast<const UInt8*>(labels);
  if (data == nullptr) {
    return 0;
  }
  UInt16 pos = 0;
  while (pos < length && data[pos] != 0 && UInt32(pos) + 1 + data[pos] <= length) {
    const UInt8 label = data[pos];
    text += XString(reinterpret_cast<const char*>(data + pos + 1), label);
    pos = UInt16(pos + 1 + label);
    if (pos < length && data[pos] != 0 && UInt32(pos) + 1 + data[pos] <= length) {
      text += '.';
    }
  }
  return UInt16(std::min<UInt32>(UInt32(pos) + 1, length));
}

void CDNSMessage::EntryDataToString(UInt16 type, const UInt8* data, UInt16 length, XString& text) {
  text.Empty();
  // Types 0 and above 16 give empty text, so type 32 data kept by ExpandRData is never shown here.
  if (data == nullptr || type == 0 || type > 16) {
    return;
  }
  std::string out;
  const UInt8* p = data;
  UInt16 remaining = length;
  switch (type) {
    case 1:
      if (length == 4) {
        char address[16];
        std::snprintf(address, sizeof address, "%u.%u.%u.%u", data[0], data[1], data[2], data[3]);
        out = address;
      }
      break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
    case 12:
      AppendName(p, remaining, out);
      break;
    // The first of the five fields is shown as a plain number and the rest as elapsed time. The
    // loop stops early once fewer than 4 bytes remain.
    case 6: {
      out += "Data Source: ";
      AppendName(p, remaining, out);
      out += "\r\nMailbox: ";
      AppendName(p, remaining, out);
      out += "\r\n";
      static const char* const kLabels[5] = {
          "Serial: ", "Refresh: ", "Retry: ", "Expire: ", "Minimum: "};
      for (int i = 0; i < 5 && remaining >= 4; ++i) {
        const UInt32 value = UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
        p += 4;
        remaining = UInt16(remaining - 4);
        out += kLabels[i];
        out += i == 0 ? FormatUnsigned("%u", value) : Elapsed(value);
        out += "\r\n";
      }
      break;
    }
    // Each byte becomes two hex digits and a space, with a line break after every 16 bytes except
    // at the very end.
    case 10:
      for (UInt16 i = 0; i < length; ++i) {
        out += FormatUnsigned("%02X ", data[i]);
        if ((i + 1) % 16 == 0 && i + 1 < length) {
          out += "\r\n";
        }
      }
      break;
    // Layout: 4-byte address, a protocol byte (6 TCP, 17 UDP, else hex), then a port bitmap read
    // high bit first. Bit b of bitmap byte n means port n*8+b, so 0x01 in the first bitmap byte
    // lists port 7. The trailing comma is then removed.
    case 11: {
      if (length < 4) {
        break;
      }
      char address[16];
      std::snprintf(address, sizeof address, "%u.%u.%u.%u", data[0], data[1], data[2], data[3]);
      out = address;
      if (length >= 5) {
        const UInt8 protocol = data[4];
        out += protocol == 6    ? " - TCP Ports:"
               : protocol == 17 ? " - UDP Ports:"
                                : FormatUnsigned("%#X Ports:", protocol);
        for (UInt16 byte = 5; byte < length; ++byte) {
          for (int bit = 0; bit < 8; ++bit) {
            if ((data[byte] & (0x80 >> bit)) != 0) {
              out += FormatUnsigned(" %u,", unsigned((byte - 5) * 8 + bit));
            }
          }
        }
        if (!out.empty() && out.back() == ',') {
          out.pop_back();
        }
      }
      break;
    }
    case 13: {
      // Each string is shown only when its length byte is below the bytes remaining, i.e. it fits
      // after its own length byte.
      if (remaining >= 1 && p[0] < remaining) {
        out += "CPU: ";
        out.append(reinterpret_cast<const char*>(p + 1), p[0]);
        remaining = UInt16(remaining - 1 - p[0]);
        p += 1 + p[0];
        if (remaining >= 1 && p[0] < remaining) {
          out += "\r\nOS: ";
          out.append(reinterpret_cast<const char*>(p + 1), p[0]);
        }
      }
      break;
    }
    case 14:
      out += "RMailbox: ";
      AppendName(p, remaining, out);
      out += "\r\nEMailbox: ";
      AppendName(p, remaining, out);
      break;
    case 15:
      if (length >= 2) {
        out += FormatUnsigned("Preference: %u\r\nExchange: ", unsigned(data[0] << 8 | data[1]));
        p += 2;
        remaining = UInt16(remaining - 2);
        AppendName(p, remaining, out);
      }
      break;
    // Each length-prefixed string goes on its own line, and the final line break is removed after
    // the loop.
    case 16:
      while (remaining > 0) {
        const UInt8 stringLength = p[0];
        ++p;
        --remaining;
        if (stringLength > remaining) {
          continue;  // runs past the end: only its length byte is used up
        }
        out.append(reinterpret_cast<const char*>(p), stringLength);
        out += "\r\n";
        p += stringLength;
        remaining = UInt16(remaining - stringLength);
      }
      if (out.size() >= 2) {
        out.resize(out.size() - 2);
      }
      break;
    default:
      break;
  }
  text = out.c_str();
}

void CDNSMessage::TypeToString(UInt16 type, XString& text) {
  static const struct {
    UInt16 type;
    const char* text;
  } kTypes[] = {{1, "A"},    {2, "NS"},     {3, "MD"},      {4, "MF"},      {5, "CNAME"},
                {6, "SOA"},  {7, "MB"},     {8, "MG"},      {9, "MR"},      {10, "NULL"},
                {11, "WKS"}, {12, "PTR"},   {13, "HINFO"},  {14, "MINFO"},  {15, "MX"},
                {16, "TXT"}, {252, "AXFR"}, {253, "MAILB"}, {254, "MAILA"}, {255, "ANY"}};
  for (const auto& entry : kTypes) {
    if (entry.type == type) {
      text = entry.text;
      return;
    }
  }
  // Types not in the table are shown in hex, e.g. 28 gives "0X1C".
  text = FormatUnsigned("%#.2X", type).c_str();
}

void CDNSMessage::ClassToString(UInt16 dnsClass, XString& text) {
  switch (dnsClass) {
    case 1:
      text = "IN";
      return;
    case 2:
      text = "CS";
      return;
    case 3:
      text = "CH";
      return;
    case 4:
      text = "HS";
      return;
    case 255:
      text = "ANY";
      return;
    default:
      text = FormatUnsigned("%#.2X", dnsClass).c_str();
      return;
  }
}

// Splits into weeks, days, hours, minutes and seconds, skipping zero parts. Example: 90061 gives
// "1d 1h 1m 1s".
void CDNSMessage::SecondsToElapsedTime(UInt32 seconds, XString& text) {
  if (seconds == 0) {
    text = "0";
    return;
  }
  const UInt32 parts[5] = {seconds / 604800, (seconds / 86400) % 7, (seconds / 3600) % 24,
                           (seconds / 60) % 60, seconds % 60};
  static const char* const kFormats[5] = {"%uw", "%ud", "%uh", "%um", "%us"};
  std::string out;
  for (int i = 0; i < 5; ++i) {
    if (parts[i] != 0) {
      if (!out.empty()) {
        out += ' ';
      }
      out += FormatUnsigned(kFormats[i], parts[i]);
    }
  }
  text = out.c_str();
}

bool CDNSMessage::ArpaToIpAddr(const XString& reverseName, XString& address) {
  if (!(reverseName.GetLength() > 0)) {
    SignalText_("!(inArpaAddr.GetLength() > 0)");
    return false;
  }
  const std::string name = static_cast<const char*>(reverseName);
  std::string result = static_cast<const char*>(address);
  size_t start = 0;
  int taken = 0;
  while (taken < 4) {
    const size_t dot = name.find('.', start);
    if (dot == std::string::npos || dot == start) {
      break;
    }
    const std::string label = name.substr(start, dot - start);
    result = result.empty() ? label : label + "." + result;
    ++taken;
    start = dot + 1;
  }
  address = result.c_str();
  return taken == 4;
}
