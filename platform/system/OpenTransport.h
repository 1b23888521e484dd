// Open Transport of the platform substitute: the internet name services (DNS) and the
// AppleTalk providers (a DDP endpoint and an NBP mapper) the name resolvers use.
//
// Internet services run every lookup on a worker thread of the provider (getaddrinfo and
// getnameinfo, or the resolver installed for tests). The answers wait in the provider
// until the main thread collects them with OTDeliverPendingEvents, which copies each
// answer into the caller's buffer and then calls the provider's notifier: notifiers run
// on the main thread only, so they may touch what the main thread owns.
//
// AppleTalk is not available on this platform: opening a DDP endpoint or an NBP mapper
// fails with kOTNotFoundErr, unless a test installed an AppleTalk network
// (OTTesting::SetAppleTalkNetwork), which then carries datagrams and name lookups.
//
// Every function is for the main thread, except the notifier-free calls made by the
// worker threads inside this file.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolbox/MacTypes.h"

using OTResult = SInt32;
using OTEventCode = UInt32;
using OTFlags = UInt32;
using OTTimeout = UInt32;
using OTByteCount = UInt32;
using OTItemCount = UInt32;
using OTQLen = UInt32;
// An IPv4 address with its first octet in the most significant byte (127.0.0.1 is
// 0x7F000001).
using InetHost = UInt32;

struct OTProvider;
using ProviderRef = OTProvider*;
using InetSvcRef = ProviderRef;
using EndpointRef = ProviderRef;
using MapperRef = ProviderRef;
using OTClientContextPtr = void*;

struct OTConfiguration;
using OTConfigurationRef = OTConfiguration*;
// The configuration of the default internet services.
#define kDefaultInternetServicesPath (reinterpret_cast<OTConfigurationRef>(-3))

using OTNotifyProcPtr = void (*)(void* contextPtr, OTEventCode code, OTResult result, void* cookie);
using OTNotifyUPP = OTNotifyProcPtr;
inline OTNotifyUPP NewOTNotifyUPP(OTNotifyProcPtr proc) { return proc; }
inline void DisposeOTNotifyUPP(OTNotifyUPP) {}

// Result codes.
enum : OTResult {
  kOTNoError = 0,
  kOTBadAddressErr = -3150,
  kOTBadReferenceErr = -3153,
  kOTNoAddressErr = -3154,
  kOTOutStateErr = -3155,
  kOTSysErrorErr = -3157,
  kOTBadDataErr = -3159,
  kOTBufferOverflowErr = -3160,
  kOTNoDataErr = -3162,
  kOTNoUDErrErr = -3164,
  kOTNotSupportedErr = -3167,
  kOTBadNameErr = -3170,
  kOTCanceledErr = -3180,
  kOTNotFoundErr = -3201,
  kOTOutOfMemoryErr = -3211,
};

// Notifier events.
enum : OTEventCode {
  T_DATA = 0x0004,
  T_UDERR = 0x0040,
  T_DNRSTRINGTOADDRCOMPLETE = 0x10000001,
  T_DNRADDRTONAMECOMPLETE = 0x10000002,
  T_LKUPNAMECOMPLETE = 0x2000000F,
  T_LKUPNAMERESULT = 0x20000010,
  kOTProviderWillClose = 0x24000001,
  kOTProviderIsClosed = 0x24000002,
};

// Internet services.
constexpr int kMaxHostAddrs = 10;
constexpr int kMaxHostNameLen = 255;
using InetDomainName = char[kMaxHostNameLen + 1];
struct InetHostInfo {
  InetDomainName name;            // canonical name, NUL-terminated
  InetHost addrs[kMaxHostAddrs];  // 0 marks an empty slot
};

// AppleTalk addresses. The struct is the in-memory form that TNetbuf buffers of bind and
// unit data point at; the NBP reply area holds each address as its 8-byte big-endian
// image {u16 type, u16 network, u8 node, u8 socket, u8 DDP type, u8 pad}.
constexpr UInt16 AF_ATALK_DDP = 0x0100;
constexpr UInt16 AF_ATALK_NBP = 0x0102;
struct DDPAddress {
  UInt16 fAddressType;
  UInt16 fNetwork;
  UInt8 fNodeID;
  UInt8 fSocket;
  UInt8 fDDPType;
  UInt8 fPad;
};
static_assert(sizeof(DDPAddress) == 8);

struct TNetbuf {
  OTByteCount maxlen;
  OTByteCount len;
  UInt8* buf;
};
struct TBind {
  TNetbuf addr;
  OTQLen qlen;
};
struct TUnitData {
  TNetbuf addr;
  TNetbuf opt;
  TNetbuf udata;
};
struct TUDErr {
  TNetbuf addr;
  TNetbuf opt;
  SInt32 error;
};
// A name lookup of the NBP mapper: name holds the entity in its address form.
struct TLookupRequest {
  TNetbuf name;
  TNetbuf addr;
  UInt32 maxcnt;
  OTTimeout timeout;
  OTFlags flags;
};
// The answers: per entry a u16 address length, a u16 name length, the address image and
// the entity text "object:type@zone".
struct TLookupReply {
  TNetbuf names;
  UInt32 rspcount;
};

// NBP entities: an object, a type and a zone of at most 32 characters each.
constexpr int kNBPMaxNameLength = 32;
struct NBPEntity {
  char fName[kNBPMaxNameLength + 1];
  char fType[kNBPMaxNameLength + 1];
  char fZone[kNBPMaxNameLength + 1];
};
void OTInitNBPEntity(NBPEntity* entity);
// Each false, leaving the entity unchanged, for a text of more than 32 characters.
Boolean OTSetNBPName(NBPEntity* entity, const char* name);
Boolean OTSetNBPType(NBPEntity* entity, const char* type);
Boolean OTSetNBPZone(NBPEntity* entity, const char* zone);
// The entity's address form: u16 AF_ATALK_NBP (big-endian), then "object:type@zone".
size_t OTGetNBPEntityLengthAsAddress(const NBPEntity* entity);
size_t OTSetAddressFromNBPEntity(UInt8* nameBuffer, const NBPEntity* entity);

// Start-up; there is nothing to start, so always kOTNoError.
OSStatus InitOpenTransportInContext(UInt32 flags, OTClientContextPtr* context);

// "ddp" and "nbp"; null for any other name. The open calls take the configuration over.
OTConfigurationRef OTCreateConfiguration(const char* path);
void OTDestroyConfiguration(OTConfigurationRef config);

using OTOpenFlags = UInt32;
struct TEndpointInfo;

// Opens with *err set; null on failure.
InetSvcRef OTOpenInternetServicesInContext(OTConfigurationRef config, OTOpenFlags flags,
                                           OSStatus* err, OTClientContextPtr context);
EndpointRef OTOpenEndpointInContext(OTConfigurationRef config, OTOpenFlags flags,
                                    TEndpointInfo* info, OSStatus* err, OTClientContextPtr context);
MapperRef OTOpenMapperInContext(OTConfigurationRef config, OTOpenFlags flags, OSStatus* err,
                                OTClientContextPtr context);

// Closes at once: answers not yet delivered are dropped; lookups still running on the
// worker thread finish there and are forgotten.
OSStatus OTCloseProvider(ProviderRef ref);
OSStatus OTInstallNotifier(ProviderRef ref, OTNotifyUPP proc, void* contextPtr);
void OTRemoveNotifier(ProviderRef ref);
// Recorded only: lookups always complete through the notifier.
OSStatus OTSetAsynchronous(ProviderRef ref);
OSStatus OTSetSynchronous(ProviderRef ref);
OSStatus OTSetBlocking(ProviderRef ref);
OSStatus OTSetNonBlocking(ProviderRef ref);

// Collects the provider's answers and events and hands each to its notifier, on the
// calling (main) thread, in the order they happened. A notifier may close the provider;
// nothing more is delivered then. kOTBadReferenceErr for a closed or unknown provider.
OTResult OTDeliverPendingEvents(ProviderRef ref);

// Internet services. Both start the lookup and return; the answer arrives as
// T_DNRSTRINGTOADDRCOMPLETE (cookie: hostInfo) or T_DNRADDRTONAMECOMPLETE (cookie: name),
// written into the caller's buffer, which must stay valid until then or until the
// provider is closed. A name answer ends with a dot, as absolute domain names do.
OSStatus OTInetStringToAddress(InetSvcRef ref, char* name, InetHostInfo* hostInfo);
OSStatus OTInetAddressToName(InetSvcRef ref, InetHost address, InetDomainName name);

// DDP endpoint.
OSStatus OTBind(EndpointRef ref, TBind* requested, TBind* returned);
OSStatus OTSndUData(EndpointRef ref, TUnitData* data);
// kOTNoDataErr when nothing is waiting.
OSStatus OTRcvUData(EndpointRef ref, TUnitData* data, OTFlags* flags);
OSStatus OTRcvUDErr(EndpointRef ref, TUDErr* error);

// NBP mapper: the answer arrives as T_LKUPNAMECOMPLETE with the reply as cookie.
OSStatus OTLookupName(MapperRef ref, TLookupRequest* request, TLookupReply* reply);

namespace OTTesting {

// Answers internet lookups in place of the system resolver. Called on worker threads.
class InetResolver {
 public:
  virtual ~InetResolver() = default;
  virtual OTResult StringToAddress(const std::string& name, InetHostInfo& outInfo) = 0;
  virtual OTResult AddressToName(InetHost address, std::string& outName) = 0;
};

// Lookups started from now on use this resolver; null restores the system's.
void SetInetResolver(std::shared_ptr<InetResolver> resolver);

// An AppleTalk network for tests: while one is installed, DDP endpoints and NBP mappers
// open, endpoints bind to fOwnAddress, sent datagrams are kept in fSent, and fLookup
// answers name lookups. Main thread only.
class AppleTalkNetwork {
 public:
  struct Datagram {
    DDPAddress address;
    std::vector<UInt8> bytes;
  };

  DDPAddress fOwnAddress = {AF_ATALK_DDP, 0x1234, 0x56, 0xFD, 2, 0};
  std::vector<Datagram> fSent;
  // The entity text asked for in, the address and entity text of the answer out; without
  // it every lookup fails with kOTBadNameErr.
  std::function<OTResult(const std::string& entity, DDPAddress& outAddress, std::string& outEntity)>
      fLookup;
  // When not empty, the bytes of every successful lookup's reply area, as they are.
  std::vector<UInt8> fRawReply;

  // Hands a datagram to every open endpoint (T_DATA at its next delivery).
  void Receive(const DDPAddress& from, const std::vector<UInt8>& bytes);
  // A unit-data error for every open endpoint (T_UDERR).
  void ReceiveError(SInt32 error);
};

void SetAppleTalkNetwork(std::shared_ptr<AppleTalkNetwork> network);

// Every open provider is told that it will close (kOTProviderWillClose at its next
// delivery).
void CloseOpenProviders();
int CountOpenProviders();

}  // namespace OTTesting
