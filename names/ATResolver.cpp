/*
 * AppleTalk sub-resolver built on Open Transport: a DDP endpoint for address-to-name lookups and
 * an NBP mapper for name-to-address lookups, both bound, given notifiers and made asynchronous and
 * non-blocking at construction. Name queries go to OTLookupName; the mapper's completion event
 * marks the link done and HandleDone reads the first entry of the reply area. Address queries send
 * NBP lookup datagrams to the target node, which ResendPass repeats, and replies reach
 * ReceiveNBPPacket through the endpoint notifier, matched by NBP ID and address. SpendTime
 * delivers pending provider events, runs the inherited pipeline, then resends.
 */
#include "names/ATResolver.h"

#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LException.h"
#include "names/UNameClock.h"

namespace {

log4cpp::Category& sLog = log4cpp::Category::getInstance("CATResolver");

constexpr UInt8 kNBPLookup = 0x21;    // function 2, one tuple
// Compared with the high nibble of a datagram's first byte; the low nibble holds the tuple count.
constexpr UInt8 kNBPLookupReply = 3;  // function of a reply
// Destination socket of every lookup datagram sent by DoSendNBP.
constexpr UInt8 kNamesInformationSocket = 2;
// DDP type used both when binding the endpoint and on each outgoing datagram.
constexpr UInt8 kDDPTypeNBP = 2;
// Error posted when NameToSpec cannot build its request.
constexpr long kLookupSetupFailed = -1;

// A cleared spec, posted wherever no address or second spec applies.
CMediaSpec EmptySpec() {
  CMediaSpec spec;
  spec.Clear();
  return spec;
}

// Network high byte, network low byte, then node, the same layout as m_Target; network 0x1234 and
// node 7 give bytes 12 34 07.
CMediaSpec AppleTalkSpec(UInt16 network, UInt8 node) {
  const UInt8 bytes[3] = {UInt8(network >> 8), UInt8(network), node};
  return MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_AppleTalkAddr, bytes);
}

// Only tuples whose type passes here complete a query: exact matches for four types (the Macintosh
// one with its two leading spaces) or any type starting with "Micr".
bool IsAcceptedType(const char* type) {
  return std::strcmp(type, "Workstation") == 0 || std::strcmp(type, "LaserWriter") == 0 ||
         std::strcmp(type, "AFPServer") == 0 || std::strcmp(type, "  Macintosh") == 0 ||
         std::strncmp(type, "Micr", 4) == 0;
}

// One length-prefixed string of a tuple into a 33-byte buffer, when it is at most 32
// characters and ends before end (at or before it when mayEndAtLimit); nothing is read
// past that bound.
bool TakeString(const UInt8* tuple, UInt32& position, UInt32 limit, bool mayEndAtLimit, char* out) {
  // The caller must ensure position < limit; refusing a non-final string that ends exactly at
  // limit keeps that true for the next call. With position 5 and length byte 3, next is 9: limit 9
  // refuses it as object or type but accepts it as zone.
  const UInt8 length = tuple[position];
  const UInt32 next = position + 1u + length;
  if (length > kNBPMaxNameLength || next > limit || (!mayEndAtLimit && next == limit)) {
    return false;
  }
  std::memcpy(out, tuple + position + 1, length);
  out[length] = '\0';
  position = next;
  return true;
}

}  // namespace

CATResolver::CATResolver(CActiveResolver& owner) : CSubResolver(owner) {
  InitOpenTransportInContext(0, nullptr);
  OSStatus err = kOTNoError;
  // The mapper is opened only when the endpoint opened, so err names the first failure.
  m_Endpoint = OTOpenEndpointInContext(OTCreateConfiguration("ddp"), 0, nullptr, &err, nullptr);
  if (err == kOTNoError) {
    m_Mapper = OTOpenMapperInContext(OTCreateConfiguration("nbp"), 0, &err, nullptr);
  }
  if (err != kOTNoError) {
    sLog.info("AppleTalk is not available (%d)", int(err));
    // Closes whichever provider did open; the other is still null.
    CloseProviders();
    // An expected condition on this system: thrown without the failure log's ERROR line.
    throw LException(ExceptionCode(err), ULog4Cpp::ThrowText(err, "CATResolver", "ATResolver.cpp", 53));
  }
  // A constructor that throws gets no destructor call, so each failure below closes both providers
  // before rethrowing.
  try {
    DDPAddress requested = {AF_ATALK_DDP, 0, 0, 0, kDDPTypeNBP, 0};
    TBind request{{sizeof requested, sizeof requested, reinterpret_cast<UInt8*>(&requested)}, 0};
    // The bound address lands in m_OwnAddress, which DoSendNBP puts in each lookup so replies come
    // back to this endpoint.
    TBind returned{{sizeof m_OwnAddress, 0, reinterpret_cast<UInt8*>(&m_OwnAddress)}, 0};
    if ((err = OTBind(m_Endpoint, &request, &returned)) != kOTNoError) {
      ULog4Cpp::Throw(err, "CATResolver", "ATResolver.cpp", 80);
    }
    // Both notifiers get this resolver as context; the static trampolines cast it back.
    if ((err = OTInstallNotifier(m_Endpoint, NewOTNotifyUPP(MyAddrToNameProcPtr), this)) !=
            kOTNoError ||
        (err = OTInstallNotifier(m_Mapper, NewOTNotifyUPP(MyNameToAddrProcPtr), this)) !=
            kOTNoError) {
      ULog4Cpp::Throw(err, "CATResolver", "ATResolver.cpp", 90);
    }
    if ((err = OTSetAsynchronous(m_Endpoint)) != kOTNoError) {
      ULog4Cpp::Throw(err, "CATResolver", "ATResolver.cpp", 94);
    }
    if ((err = OTSetAsynchronous(m_Mapper)) != kOTNoError) {
      ULog4Cpp::Throw(err, "CATResolver", "ATResolver.cpp", 96);
    }
    // Non-blocking, so the receive loop in NotifyHandler stops on an error once no datagram is
    // left rather than waiting.
    if ((err = OTSetNonBlocking(m_Endpoint)) != kOTNoError) {
      ULog4Cpp::Throw(err, "CATResolver", "ATResolver.cpp", 100);
    }
    if ((err = OTSetNonBlocking(m_Mapper)) != kOTNoError) {
      ULog4Cpp::Throw(err, "CATResolver", "ATResolver.cpp", 102);
    }
  } catch (...) {
    CloseProviders();
    throw;
  }
}

CATResolver::~CATResolver() { CloseProviders(); }

void CATResolver::CloseProviders() {
  if (m_Endpoint != nullptr) {
    OTCloseProvider(m_Endpoint);
    m_Endpoint = nullptr;
  }
  if (m_Mapper != nullptr) {
    OTCloseProvider(m_Mapper);
    m_Mapper = nullptr;
  }
}

void CATResolver::SpendTime(const EventRecord&) {
  // Datagrams and lookup answers reach the notifiers here, on the main thread.
  if (m_Endpoint != nullptr) {
    OTDeliverPendingEvents(m_Endpoint);
  }
  if (m_Mapper != nullptr) {
    OTDeliverPendingEvents(m_Mapper);
  }
  // False means RunPipeline deleted this resolver after a provider closed, so no member may be
  // touched afterwards.
  if (!RunPipeline()) {
    return;
  }
  ResendPass();
}

void CATResolver::NameToSpec(const char* name, const void* listener, const void* ref) {
  auto* link = new SNameToAddress;
  link->m_pListener = listener;
  link->m_pRef = ref;
  link->m_Error = 0;
  link->m_Kind = kQuery_NameToAddress;
  try {
    NBPEntity entity;
    OTInitNBPEntity(&entity);
    // A null name or a part the entity refuses ends in the catch below.
    if (name == nullptr || !OTSetNBPName(&entity, name) || !OTSetNBPType(&entity, "=") ||
        !OTSetNBPZone(&entity, "*")) {
      ULog4Cpp::Throw(kOTBadNameErr, "NameToSpec", "ATResolver.cpp", __LINE__);
    }
    const size_t length = OTGetNBPEntityLengthAsAddress(&entity);
    // The buffer belongs to the link and is freed by its destructor.
    link->m_NameBuffer = new UInt8[length];
    OTSetAddressFromNBPEntity(link->m_NameBuffer, &entity);
    link->m_Request.name = {OTByteCount(length), OTByteCount(length), link->m_NameBuffer};
    link->m_Request.maxcnt = 1;
    link->m_Request.timeout = 3000;
    link->m_Request.flags = 0;
    link->m_Reply.names = {kReplyAreaSize, 0, link->m_ReplyArea};
    AddLinkToWaiting(link);
  } catch (...) {
    // Any failure while building the request is reported to the listener at once, with empty
    // specs.
    PostResult(name != nullptr ? name : "", EmptySpec(), EmptySpec(), listener, ref,
               kLookupSetupFailed);
    delete link;
  }
}

void CATResolver::SpecToName(const CMediaSpec& address, const CMediaSpec& second,
                             const void* listener, const void* ref) {
  auto* link = new SATSpecToName;
  link->m_Second = second;
  link->m_pListener = listener;
  link->m_pRef = ref;
  link->m_Error = 0;
  link->m_Kind = kQuery_AddressToName;
  // The first three bytes are network high, network low and node, read that way by DoSendNBP and
  // HandleDone.
  std::memcpy(link->m_Target, address.fData, sizeof link->m_Target);
  // The ID wraps after 255; replies are matched on this ID together with the target.
  link->m_NBPID = m_NextNBPID++;
  AddLinkToWaiting(link);
}

void CATResolver::StartProcessing(SQueryLink* link) {
  RemoveLinkFromWaiting(link);
  // The link is in the processing list before any send, so a completion or reply can find it.
  AddLinkToProcessing(link);
  if (link->m_Kind == kQuery_AddressToName) {
    DoSendNBP(static_cast<SATSpecToName*>(link));
    return;
  }
  auto* query = static_cast<SNameToAddress*>(link);
  // On success the mapper notifier completes the link later; a null mapper fails it at once.
  const OSStatus result = m_Mapper != nullptr
                              ? OTLookupName(m_Mapper, &query->m_Request, &query->m_Reply)
                              : kOTBadReferenceErr;
  if (result != kOTNoError) {
    link->m_Error = result;
    link->m_bDone = true;
    RemoveLinkFromProcessing(link);
    AddLinkToDone(link);
  }
}

void CATResolver::DoSendNBP(SATSpecToName* query) {
  if (m_Endpoint == nullptr) {
    return;
  }
  UInt8 datagram[13] = {kNBPLookup,
                        query->m_NBPID,
                        UInt8(m_OwnAddress.fNetwork >> 8),
                        UInt8(m_OwnAddress.fNetwork),
                        m_OwnAddress.fNodeID,
                        m_OwnAddress.fSocket,
                        0,
                        1,
                        '=',
                        1,
                        '=',
                        1,
                        '*'};
  // Counted and stamped before sending, so ResendPass measures the wait from this attempt.
  ++query->m_Sends;
  query->m_LastSend = UNameClock::Ticks();
  DDPAddress destination = {
      AF_ATALK_DDP,       UInt16(query->m_Target[0] << 8 | query->m_Target[1]),
      query->m_Target[2], kNamesInformationSocket,
      kDDPTypeNBP,        0};
  TUnitData data{{sizeof destination, sizeof destination, reinterpret_cast<UInt8*>(&destination)},
                 {0, 0, nullptr},
                 {sizeof datagram, sizeof datagram, datagram}};
  OTSndUData(m_Endpoint, &data);
}

void CATResolver::ResendPass() {
  const UInt32 now = UNameClock::Ticks();
  for (SQueryLink* link = m_pProcessing; link != nullptr; link = link->m_pNext) {
    if (link->m_Kind != kQuery_AddressToName || link->m_bDone) {
      continue;
    }
    auto* query = static_cast<SATSpecToName*>(link);
    // Unsigned subtraction keeps the wait right across a tick wrap. With kResendTicks 180 and
    // kMaxSends 3, a silent target is sent to at 0, about 181 and 362, and failed with
    // kOTNoAddressErr after about 543 ticks; the next RunPipeline moves it to done.
    if (UInt32(now - query->m_LastSend) <= kResendTicks) {
      continue;
    }
    if (query->m_Sends < kMaxSends) {
      DoSendNBP(query);
    } else {
      query->m_Error = kOTNoAddressErr;
      query->m_bDone = true;
    }
  }
}

void CATResolver::HandleDone(SQueryLink* link) {
  if (link->m_Kind == kQuery_AddressToName) {
    auto* query = static_cast<SATSpecToName*>(link);
    // m_Name stays empty unless a reply filled it; the second spec is passed through unchanged.
    PostResult(
        query->m_Name,
        AppleTalkSpec(UInt16(query->m_Target[0] << 8 | query->m_Target[1]), query->m_Target[2]),
        CMediaSpec(query->m_Second), query->m_pListener, query->m_pRef, query->m_Error);
    delete link;
    return;
  }
  auto* query = static_cast<SNameToAddress*>(link);
  long error = query->m_Error;
  char name[kNBPMaxNameLength + 1] = {};
  CMediaSpec spec = EmptySpec();
  if (error == 0) {
    // The first entry: u16 address length, u16 name length, the address (network at
    // offset 6, node at 8), then the entity text; all of it inside the reply area.
    const UInt32 length = std::min<UInt32>(query->m_Reply.names.len, kReplyAreaSize);
    const UInt8* entry = query->m_ReplyArea;
    // Under four bytes both lengths read as 0, which the check below refuses.
    const UInt32 addressLength = length >= 4 ? UInt32(entry[0] << 8 | entry[1]) : 0;
    const UInt32 nameLength = length >= 4 ? UInt32(entry[2] << 8 | entry[3]) : 0;
    const UInt32 text = 4 + addressLength;
    // At least 9 bytes so offsets 6 to 8 exist, and the text must start inside the reply; with
    // addressLength 8, nameLength 20 and length 32, text is 12 and up to 20 characters are read.
    if (length < 9 || addressLength < 5 || text > length) {
      sLog.warn("NBP lookup reply too short or malformed (%u bytes)", unsigned(length));
      error = kOTBadDataErr;
    } else {
      spec = AppleTalkSpec(UInt16(entry[6] << 8 | entry[7]), entry[8]);
      const UInt32 available = std::min(nameLength, length - text);
      UInt32 n = 0;
      // Stops at NUL, ':' or '@', so from text such as Printer:LaserWriter@* only Printer is kept.
      while (n < available && n < UInt32(kNBPMaxNameLength)) {
        const char c = char(entry[text + n]);
        if (c == '\0' || c == ':' || c == '@') {
          break;
        }
        name[n++] = c;
      }
      name[n] = '\0';
    }
  }
  // A failed lookup posts an empty name and empty spec with the error.
  PostResult(name, error == 0 ? spec : EmptySpec(), EmptySpec(), query->m_pListener, query->m_pRef,
             error);
  delete link;
}

void CATResolver::ReceiveNBPPacket(const UInt8* datagram, UInt16 length) {
  // A reply needs its two header bytes plus more than four tuple bytes.
  if (datagram == nullptr || length <= 6) {
    return;
  }
  if ((datagram[0] >> 4) != kNBPLookupReply) {
    return;
  }
  const UInt8 count = datagram[0] & 0x0F;
  const UInt8 id = datagram[1];
  if (count == 0) {
    return;
  }
  UInt32 cursor = 2;
  // Tuples are read until the count runs out or the cursor reaches the end.
  for (UInt8 i = 0; i < count && cursor < length; ++i) {
    char object[kNBPMaxNameLength + 1];
    char type[kNBPMaxNameLength + 1];
    char zone[kNBPMaxNameLength + 1];
    UInt8 address[4];
    // Each tuple is bounded by the bytes left, so MyNBPExtract never reads past the datagram.
    const UInt8 n =
        MyNBPExtract(datagram + cursor, UInt16(length - cursor), object, type, zone, address);
    if (n == 0) {
      return;
    }
    cursor += n;
    if (!IsAcceptedType(type)) {
      continue;
    }
    // The cast is used only after the kind check succeeds.
    for (SQueryLink* link = m_pProcessing; link != nullptr; link = link->m_pNext) {
      auto* query = static_cast<SATSpecToName*>(link);
      if (link->m_Kind == kQuery_AddressToName && query->m_NBPID == id &&
          std::memcmp(query->m_Target, address, 3) == 0) {
        MyStrCpy(query->m_Name, object);
        query->m_Error = 0;
        query->m_bDone = true;
      }
    }
    // Only the first accepted tuple is used; it completes every processing query with this ID and
    // target.
    return;
  }
}

UInt8 CATResolver::MyNBPExtract(const UInt8* tuple, UInt16 limit, char* object, char* type,
                                char* zone, UInt8* address) {
  if (limit < 4) {
    return 0;
  }
  // Network (two bytes), node and socket; byte 4 is skipped.
  std::memcpy(address, tuple, 4);
  UInt32 position = 5;  // past the enumerator
  if (limit <= 5) {
    return 0;
  }
  if (!TakeString(tuple, position, limit, false, object) ||
      !TakeString(tuple, position, limit, false, type) ||
      !TakeString(tuple, position, limit, true, zone)) {
    return 0;
  }
  // Fits a UInt8: with three strings of at most 32 characters, position is at most 5 + 3 × 33 =
  // 104.
  return UInt8(position);
}

SInt8 CATResolver::MyStrCmp(const char* a, const char* b) {
  // Walks while both agree; returns the difference of the first differing bytes, zero when equal.
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return SInt8(UInt8(*a) - UInt8(*b));
}

void CATResolver::MyStrCpy(char* to, const char* from) {
  // Copies through the terminator with no bound; the destination must hold all of from.
  while ((*to++ = *from++) != '\0') {
  }
}

void CATResolver::NotifyHandler(OTEventCode event, OTResult, void*) {
  switch (event) {
    case T_DATA: {
      // Drains every waiting datagram; m_Endpoint is rechecked because a close event can arrive
      // during the loop.
      for (;;) {
        if (m_Endpoint == nullptr) {
          return;
        }
        UInt8 buffer[kReceiveBufferSize];
        DDPAddress source{};
        TUnitData data{{sizeof source, 0, reinterpret_cast<UInt8*>(&source)},
                       {0, 0, nullptr},
                       {sizeof buffer, 0, buffer}};
        OTFlags flags = 0;
        if (OTRcvUData(m_Endpoint, &data, &flags) != kOTNoError) {
          break;
        }
        // The length is clamped to the buffer before parsing.
        ReceiveNBPPacket(buffer, UInt16(std::min<OTByteCount>(data.udata.len, sizeof buffer)));
      }
      break;
    }
    case T_UDERR: {
      if (m_Endpoint != nullptr) {
        TUDErr error{};
        // The error is read and discarded; an unanswered query is left to ResendPass.
        OTRcvUDErr(m_Endpoint, &error);
      }
      break;
    }
    case kOTProviderWillClose:
    case kOTProviderIsClosed:
      sLog.info("DDP endpoint closed");
      if (m_Endpoint != nullptr) {
        OTCloseProvider(m_Endpoint);
        m_Endpoint = nullptr;
      }
      // The next RunPipeline fails all queries with kOTCanceledErr and deletes this resolver.
      m_bClosed = true;
      break;
    default:
      break;
  }
}

void CATResolver::NotifyNameToAddrHandler(OTEventCode event, OTResult result, void* cookie) {
  switch (event) {
    case T_LKUPNAMECOMPLETE:
      for (SQueryLink* link = m_pProcessing; link != nullptr; link = link->m_pNext) {
        // The cookie is the reply pointer handed to OTLookupName, which identifies the query.
        if (link->m_Kind == kQuery_NameToAddress &&
            &static_cast<SNameToAddress*>(link)->m_Reply == cookie) {
          link->m_Error = result;
          link->m_bDone = true;
          return;
        }
      }
      break;
    case kOTProviderWillClose:
    case kOTProviderIsClosed:
      sLog.info("NBP mapper closed");
      if (m_Mapper != nullptr) {
        OTCloseProvider(m_Mapper);
        m_Mapper = nullptr;
      }
      m_bClosed = true;
      break;
    default:  // T_LKUPNAMERESULT and others
      break;
  }
}

void CATResolver::MyAddrToNameProcPtr(void* context, OTEventCode event, OTResult result,
                                      void* cookie) {
  if (context != nullptr) {
    // context is the resolver given to OTInstallNotifier.
    static_cast<CATResolver*>(context)->NotifyHandler(event, result, cookie);
  }
}

void CATResolver::MyNameToAddrProcPtr(void* context, OTEventCode event, OTResult result,
                                      void* cookie) {
  if (context != nullptr) {
    static_cast<CATResolver*>(context)->NotifyNameToAddrHandler(event, result, cookie);
  }
}
