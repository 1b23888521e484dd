/*
 * Resolves IP host names to addresses, and addresses to names, asynchronously through Open
 * Transport's internet services, as a sub-resolver of the active resolver. Each query is a link
 * that moves from the waiting list to the processing list to the done list. StartProcessing issues
 * the asynchronous call. The provider's notifier, through MyProcPtr and DNSNotifyHandler, marks
 * the processing link done whose buffer matches the event's cookie. SpendTime delivers pending
 * events on the main thread and then runs the pipeline, and HandleDone posts the results and
 * deletes the link.
 */
#include "names/IPResolver.h"

#include <cstring>

#include "foundation/ULog4Cpp.h"

namespace {

log4cpp::Category& sIPResolverLog = log4cpp::Category::getInstance("CIPResolver");

CMediaSpec ClearedSpec() {
  CMediaSpec spec;
  spec.Clear();
  return spec;
}

// Class address, type IP, full mask, the address bytes.
CMediaSpec IPSpec(InetHost host) {
  // Address bytes are taken high byte first: 0xC0A80001 becomes 192, 168, 0, 1.
  const UInt8 bytes[4] = {UInt8(host >> 24), UInt8(host >> 16), UInt8(host >> 8), UInt8(host)};
  return MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, bytes);
}

}  // namespace

CIPResolver::CIPResolver(CActiveResolver& owner) : CSubResolver(owner) {
  InitOpenTransportInContext(0, nullptr);
  OSStatus err = kOTNoError;
  m_Provider = OTOpenInternetServicesInContext(kDefaultInternetServicesPath, 0, &err, nullptr);
  if (err != kOTNoError || m_Provider == nullptr) {
    // A provider that is null despite a success code is still reported as an error, as
    // kOTSysErrorErr.
    ULog4Cpp::Throw(err != kOTNoError ? err : kOTSysErrorErr, "CIPResolver", "IPResolver.cpp", 19);
  }
  // The notifier receives this object as its context, which MyProcPtr casts back.
  err = OTInstallNotifier(m_Provider, NewOTNotifyUPP(MyProcPtr), this);
  if (err != kOTNoError) {
    // A throwing constructor runs no destructor, so the provider is closed here.
    OTCloseProvider(m_Provider);
    m_Provider = nullptr;
    ULog4Cpp::Throw(err, "CIPResolver", "IPResolver.cpp", 26);
  }
  // In asynchronous mode the lookup calls return at once, and their completion arrives through the
  // notifier.
  OTSetAsynchronous(m_Provider);
}

CIPResolver::~CIPResolver() {
  // The provider may already be null if a close notification closed it.
  if (m_Provider != nullptr) {
    OTSetSynchronous(m_Provider);
    OTSetBlocking(m_Provider);
    OTCloseProvider(m_Provider);
    m_Provider = nullptr;
  }
}

void CIPResolver::SpendTime(const EventRecord&) {
  // Answers that arrived since the last call reach the notifier here, on the main thread.
  if (m_Provider != nullptr) {
    OTDeliverPendingEvents(m_Provider);
  }
  RunPipeline();
}

void CIPResolver::NameToSpec(const char* name, const void* listener, const void* ref) {
  auto* link = new SNameToAddress;
  if (name != nullptr) {
    std::strncpy(link->m_Name, name, sizeof link->m_Name - 1);
  }
  link->m_pListener = listener;
  link->m_pRef = ref;
  link->m_Kind = kQuery_NameToAddress;
  AddLinkToWaiting(link);
}

void CIPResolver::SpecToName(const CMediaSpec& address, const CMediaSpec& second,
                             const void* listener, const void* ref) {
  auto* link = new SAddressToName;
  link->m_Second = second;
  link->m_Address = address;
  link->m_pListener = listener;
  link->m_pRef = ref;
  link->m_Kind = kQuery_AddressToName;
  AddLinkToWaiting(link);
}

// The link must be on the processing list before the call starts, because the notifier finds a
// finished query only by walking that list. A call that fails at once goes straight to done,
// carrying its error.
void CIPResolver::StartProcessing(SQueryLink* link) {
  RemoveLinkFromWaiting(link);
  AddLinkToProcessing(link);
  OSStatus result = kOTNoError;
  if (link->m_Kind == kQuery_NameToAddress) {
    auto* query = static_cast<SNameToAddress*>(link);
    // Zeroing the host information lets HandleDone read addrs[0] == 0 as "no address returned".
    std::memset(&query->m_HostInfo, 0, sizeof query->m_HostInfo);
    result = m_Provider != nullptr
                 ? OTInetStringToAddress(m_Provider, query->m_Name, &query->m_HostInfo)
                 : kOTBadReferenceErr;
  } else {
    auto* query = static_cast<SAddressToName*>(link);
    const UInt8* d = query->m_Address.fData;
    // Rebuilds the host high byte first, the inverse of IPSpec.
    const InetHost host = InetHost(d[0]) << 24 | InetHost(d[1]) << 16 | InetHost(d[2]) << 8 | d[3];
    result = m_Provider != nullptr ? OTInetAddressToName(m_Provider, host, query->m_Name)
                                   : kOTBadReferenceErr;
  }
  if (result != kOTNoError) {
    link->m_Error = result;
    link->m_bDone = true;
    RemoveLinkFromProcessing(link);
    AddLinkToDone(link);
  }
}

void CIPResolver::HandleDone(SQueryLink* link) {
  if (link->m_Kind == kQuery_AddressToName) {
    auto* query = static_cast<SAddressToName*>(link);
    PostResult(query->m_Name, query->m_Address, CMediaSpec(query->m_Second), query->m_pListener,
               query->m_pRef, query->m_Error);
  } else {
    auto* query = static_cast<SNameToAddress*>(link);
    long error = query->m_Error;
    // A success that returns no address is turned into kOTNoAddressErr.
    if (error == 0 && query->m_HostInfo.addrs[0] == 0) {
      // A success without any address would leave the asker waiting for ever.
      error = kOTNoAddressErr;
    }
    if (error == 0) {
      query->m_HostInfo.name[kMaxHostNameLen] = '\0';
      // Posts one result for each address, stopping at the first zero entry or at kMaxHostAddrs.
      for (int i = 0; i < kMaxHostAddrs && query->m_HostInfo.addrs[i] != 0; ++i) {
        PostResult(query->m_HostInfo.name, IPSpec(query->m_HostInfo.addrs[i]), query->m_pListener,
                   query->m_pRef, 0);
      }
    } else {
      // A failure posts the queried name with a zero IP address and a cleared second value.
      CMediaSpec noAddress = IPSpec(0);
      PostResult(query->m_Name, noAddress, ClearedSpec(), query->m_pListener, query->m_pRef, error);
    }
  }
  delete link;
}

void CIPResolver::DNSNotifyHandler(OTEventCode event, OTResult result, void* cookie) {
  switch (event) {
    case T_DNRSTRINGTOADDRCOMPLETE:
      // The cookie is the buffer given to the call: m_HostInfo for a name query, m_Name for an
      // address query.
      for (SQueryLink* link = m_pProcessing; link != nullptr; link = link->m_pNext) {
        if (link->m_Kind == kQuery_NameToAddress &&
            &static_cast<SNameToAddress*>(link)->m_HostInfo == cookie) {
          link->m_Error = result;
          link->m_bDone = true;
          return;
        }
      }
      break;
    case T_DNRADDRTONAMECOMPLETE:
      for (SQueryLink* link = m_pProcessing; link != nullptr; link = link->m_pNext) {
        auto* query = static_cast<SAddressToName*>(link);
        if (link->m_Kind == kQuery_AddressToName && query->m_Name == cookie) {
          query->m_Name[kMaxHostNameLen] = '\0';
          if (result == kOTNoError) {
            const size_t length = std::strlen(query->m_Name);
            // Drops the trailing dot of a fully qualified answer, so "a.b." becomes "a.b".
            if (length > 0 && query->m_Name[length - 1] == '.') {
              query->m_Name[length - 1] = '\0';
            }
          }
          link->m_Error = result;
          link->m_bDone = true;
          return;
        }
      }
      break;
    case kOTProviderWillClose:
    case kOTProviderIsClosed:
      sIPResolverLog.info("internet services closed");
      // The provider is closed and nulled, so the destructor and StartProcessing do not use it
      // again.
      if (m_Provider != nullptr) {
        OTCloseProvider(m_Provider);
        m_Provider = nullptr;
      }
      m_bClosed = true;
      break;
    default:
      break;
  }
}

// A static trampoline for the notifier; a null context is ignored.
void CIPResolver::MyProcPtr(void* context, OTEventCode event, OTResult result, void* cookie) {
  if (context != nullptr) {
    static_cast<CIPResolver*>(context)->DNSNotifyHandler(event, result, cookie);
  }
}
