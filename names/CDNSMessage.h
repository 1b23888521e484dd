// A DNS message (RFC 1035): parsed from its wire form into questions, answers, authority
// and additional records, built back into wire form, and record data, types, classes and
// times as display text. Names inside record data are kept uncompressed, so a record can
// be understood and encoded without the message it came from.
#pragma once

#include "foundation/ArrayEx.h"
#include "foundation/XString.h"
#include "platform/toolbox/MacTypes.h"

class CByteStream;

class CDNSMessage {
 public:
  struct SDNSEntry {
    XString* name;  // owned; dotted, without a trailing dot
    UInt16 type;
    UInt16 dnsClass;
    UInt32 ttl;  // 0 for questions
    UInt16 dataLength;
    UInt8* pData;  // owned; null for questions
  };

  CDNSMessage();
  CDNSMessage(const void* data, UInt32 length);
  virtual ~CDNSMessage();

  CDNSMessage(const CDNSMessage&) = delete;
  CDNSMessage& operator=(const CDNSMessage&) = delete;

  UInt16 GetID() const { return m_ID; }
  void SetID(UInt16 id) { m_ID = id; }
  UInt16 GetFlags() const { return m_Flags; }
  void SetFlags(UInt16 flags) { m_Flags = flags; }

  void AddQuery(const XString& name, UInt16 type, UInt16 dnsClass);
  void AddAnswer(const XString& name, UInt16 type, UInt16 dnsClass, UInt32 ttl, UInt16 length,
                 const UInt8* data);
  void AddAuthority(const XString& name, UInt16 type, UInt16 dnsClass, UInt32 ttl, UInt16 length,
                    const UInt8* data);
  void AddAdditional(const XString& name, UInt16 type, UInt16 dnsClass, UInt32 ttl, UInt16 length,
                     const UInt8* data);

  bool GetQuery(UInt8 index, XString& name, UInt16& type, UInt16& dnsClass) const;
  // ioLength: the buffer's size in, the data's size out; false when it is too small.
  bool GetAnswer(UInt8 index, XString& name, UInt16& type, UInt16& dnsClass, UInt32& ttl,
                 UInt16& ioLength, UInt8* data) const;
  bool GetAuthority(UInt8 index, XString& name, UInt16& type, UInt16& dnsClass, UInt32& ttl,
                    UInt16& ioLength, UInt8* data) const;
  bool GetAdditional(UInt8 index, XString& name, UInt16& type, UInt16& dnsClass, UInt32& ttl,
                     UInt16& ioLength, UInt8* data) const;

  // False (and an empty message) for a malformed message; nothing outside the length is
  // read.
  bool ParseData(const void* data, UInt32 length);
  // ioLength: the buffer's size in, the message's size out; false when it is too small.
  bool BuildData(void* buffer, SInt32& ioLength) const;
  void Cleanup();

  static void EntryDataToString(UInt16 type, const UInt8* data, UInt16 length, XString& text);
  // Labels to dotted text; the bytes used, the terminating zero byte included.
  static UInt16 RRToString(const void* labels, UInt16 length, XString& text);
  static void TypeToString(UInt16 type, XString& text);
  static void ClassToString(UInt16 dnsClass, XString& text);
  static void SecondsToElapsedTime(UInt32 seconds, XString& text);
  static bool ArpaToIpAddr(const XString& reverseName, XString& address);

 protected:
  enum RecordResult { kRecordFailed, kRecordWithoutData, kRecordComplete };

  RecordResult GetResourceRecord(SDNSEntry& entry, const UInt8*& cursor, const UInt8* start,
                                 const UInt8* end) const;
  bool RRToStream(const UInt8*& cursor, const UInt8* start, const UInt8* end,
                  CByteStream& stream) const;
  bool ExpandRData(const UInt8*& cursor, UInt16 type, UInt16 length, const UInt8* start,
                   const UInt8* end, UInt8*& data, UInt16& dataLength) const;
  void EncodeQuery(const SDNSEntry& entry, CByteStream& stream) const;
  void EncodeRR(const SDNSEntry& entry, CByteStream& stream) const;
  void EncodeDomain(const XString& name, CByteStream& stream) const;

 private:
  static void AddEntry(CArrayEx& list, const XString& name, UInt16 type, UInt16 dnsClass,
                       UInt32 ttl, UInt16 length, const UInt8* data);
  static bool GetRecord(const CArrayEx& list, UInt8 index, XString& name, UInt16& type,
                        UInt16& dnsClass, UInt32& ttl, UInt16& ioLength, UInt8* data);
  static void FreeEntry(SDNSEntry& entry);
  static void FreeList(CArrayEx& list);

  CArrayEx m_Queries;
  CArrayEx m_Answers;
  CArrayEx m_Authorities;
  CArrayEx m_Additional;
  UInt16 m_ID = 0;
  UInt16 m_Flags = 0;
};
