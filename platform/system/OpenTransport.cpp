/*
 * Emulates Open Transport providers: internet name services, DDP endpoints and NBP mappers. Each
 * provider is owned by a shared_ptr in a global registry keyed by its own raw pointer, and that
 * pointer is the ref callers hold. Internet lookups are queued to a per-provider worker thread
 * through a shared InetWorker and come back as answers. AppleTalk calls act on the network
 * installed for tests and queue events on the provider. OTDeliverPendingEvents drains both queues
 * on the caller's thread, fills the caller's buffers and calls the notifier. Closing erases the
 * registry entry and tells the worker to stop.
 */
#include "platform/system/OpenTransport.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

// Configurations are compared only by address in the open calls; the two static instances below
// are the only ones OTCreateConfiguration returns.
struct OTConfiguration {
  enum class Kind { kDDP, kNBP } kind;
};

// An event waiting for the main thread, with what it writes into the caller's buffer.
struct OTPendingEvent {
  OTEventCode code = 0;
  OTResult result = kOTNoError;
  // Handed to the notifier unchanged; for T_LKUPNAMECOMPLETE it is the caller's TLookupReply,
  // which delivery fills from reply.
  void* cookie = nullptr;
  std::vector<UInt8> reply;  // a lookup reply's bytes
};

// One struct serves all three kinds. Only internet services get a worker, endpoints and mappers
// get a network, and only endpoints use bound, inbox and errors.
struct OTProvider {
  // A lookup handed to a worker thread, and its answer on the way back.
  struct InetRequest {
    bool toAddress = true;
    std::string name;
    InetHost host = 0;
    void* cookie = nullptr;
    // Captured when the lookup is queued, so SetInetResolver affects only lookups started after
    // it.
    std::shared_ptr<OTTesting::InetResolver> resolver;
  };

  struct InetAnswer {
    OTEventCode code = 0;
    OTResult result = kOTNoError;
    void* cookie = nullptr;
    InetHostInfo info{};
    std::string name;
  };

  // Shared by a provider and its worker thread; the thread keeps it alive on its own, so a
  // provider may close while a lookup is still running.
  struct InetWorker {
    // Guards requests, answers and closed, which the main thread and the worker thread both touch.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<InetRequest> requests;
    std::deque<InetAnswer> answers;
    bool closed = false;
  };

  enum class Kind { kInternet, kEndpoint, kMapper } kind;
  OTNotifyProcPtr notifier = nullptr;
  void* context = nullptr;
  bool asynchronous = false;
  bool blocking = true;
  // Set by OTCloseProvider. FindProvider treats a closed provider as unknown, and delivery checks
  // it after every notifier call.
  bool closed = false;
  bool bound = false;
  std::shared_ptr<InetWorker> worker;
  std::shared_ptr<OTTesting::AppleTalkNetwork> network;
  // Events wait here until the next OTDeliverPendingEvents. Inbox holds datagrams for OTRcvUData,
  // and errors holds unit-data errors for OTRcvUDErr.
  std::deque<OTPendingEvent> events;
  std::deque<OTTesting::AppleTalkNetwork::Datagram> inbox;
  std::deque<SInt32> errors;
};

namespace {

OTConfiguration gDDPConfig{OTConfiguration::Kind::kDDP};
OTConfiguration gNBPConfig{OTConfiguration::Kind::kNBP};

using InetRequest = OTProvider::InetRequest;
using InetAnswer = OTProvider::InetAnswer;
using InetWorker = OTProvider::InetWorker;

class SystemInetResolver : public OTTesting::InetResolver {
 public:
  // Asks for IPv4 stream results only, so getaddrinfo gives one entry per address rather than one
  // per socket type. Addresses are converted to host order and duplicates are dropped, keeping at
  // most kMaxHostAddrs. The function relies on outInfo starting zeroed, since unused slots are
  // never written. The canonical name comes from the first entry, or the query text when there is
  // none.
  OTResult StringToAddress(const std::string& name, InetHostInfo& outInfo) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    const int status = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (status != 0) {
      return ErrorOf(status);
    }
    int count = 0;
    for (addrinfo* item = list; item != nullptr && count < kMaxHostAddrs; item = item->ai_next) {
      if (item->ai_family != AF_INET || item->ai_addr == nullptr) {
        continue;
      }
      const InetHost host = ntohl(reinterpret_cast<sockaddr_in*>(item->ai_addr)->sin_addr.s_addr);
      if (std::find(outInfo.addrs, outInfo.addrs + count, host) == outInfo.addrs + count) {
        outInfo.addrs[count++] = host;
      }
    }
    const char* canonical = list->ai_canonname != nullptr ? list->ai_canonname : name.c_str();
    // strncpy leaves no terminator when the source is 255 characters or longer, so position 255 is
    // set explicitly.
    std::strncpy(outInfo.name, canonical, kMaxHostNameLen);
    outInfo.name[kMaxHostNameLen] = '\0';
    freeaddrinfo(list);
    // A name that resolves but has no IPv4 address reports kOTNoAddressErr.
    return count > 0 ? kOTNoError : kOTNoAddressErr;
  }

  OTResult AddressToName(InetHost address, std::string& outName) override {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = htonl(address);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes getnameinfo fail instead of returning the numeric address as text, so an
    // address without a name ends as an error.
    const int status =
        getnameinfo(reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress, host,
                    sizeof host, nullptr, 0, NI_NAMEREQD);
    if (status != 0) {
      return ErrorOf(status);
    }
    outName = host;
    return kOTNoError;
  }

 private:
  // Maps getaddrinfo and getnameinfo codes onto Open Transport results: an unknown name becomes
  // kOTBadNameErr, a temporary failure becomes kOTNoDataErr, and anything unlisted becomes
  // kOTSysErrorErr. EAI_NODATA is compiled in only where the system defines it.
  static OTResult ErrorOf(int status) {
    switch (status) {
      case EAI_NONAME:
#ifdef EAI_NODATA
      case EAI_NODATA:
#endif
        return kOTBadNameErr;
      case EAI_AGAIN:
        return kOTNoDataErr;
      case EAI_MEMORY:
        return kOTOutOfMemoryErr;
      default:
        return kOTSysErrorErr;
    }
  }
};

// Guards both the resolver and the AppleTalk network below.
std::mutex gSettingsLock;
std::shared_ptr<OTTesting::InetResolver> gInetResolver;
std::shared_ptr<OTTesting::AppleTalkNetwork> gAppleTalk;

// Creates the system resolver lazily, including after SetInetResolver(nullptr) has cleared it.
std::shared_ptr<OTTesting::InetResolver> CurrentInetResolver() {
  std::lock_guard<std::mutex> guard(gSettingsLock);
  if (!gInetResolver) {
    gInetResolver = std::make_shared<SystemInetResolver>();
  }
  return gInetResolver;
}

// May be null, which makes the DDP and NBP open calls fail with kOTNotFoundErr.
std::shared_ptr<OTTesting::AppleTalkNetwork> CurrentAppleTalk() {
  std::lock_guard<std::mutex> guard(gSettingsLock);
  return gAppleTalk;
}

// Takes the worker by value, so the thread keeps the shared state alive after its provider is
// closed. Requests run one at a time in queue order. The lock is released around the resolver
// call, so the main thread can queue requests and collect answers meanwhile. An answer that
// finishes after close is discarded, and the next wait returns.
void RunWorker(std::shared_ptr<InetWorker> worker) {
  std::unique_lock<std::mutex> hold(worker->lock);
  for (;;) {
    worker->wake.wait(hold, [&] { return worker->closed || !worker->requests.empty(); });
    if (worker->closed) {
      return;
    }
    InetRequest request = std::move(worker->requests.front());
    worker->requests.pop_front();
    hold.unlock();

    InetAnswer answer;
    answer.cookie = request.cookie;
    if (request.toAddress) {
      answer.code = T_DNRSTRINGTOADDRCOMPLETE;
      answer.result = request.resolver->StringToAddress(request.name, answer.info);
    } else {
      answer.code = T_DNRADDRTONAMECOMPLETE;
      answer.result = request.resolver->AddressToName(request.host, answer.name);
    }

    hold.lock();
    if (!worker->closed) {
      worker->answers.push_back(std::move(answer));
    }
  }
}

std::mutex gRegistryLock;
// Owns every open provider; the key is the same raw pointer returned to callers as the ref.
std::unordered_map<OTProvider*, std::shared_ptr<OTProvider>> gProviders;

// Returns a shared_ptr, so the provider stays alive for the rest of the calling function even if a
// notifier closes it.
std::shared_ptr<OTProvider> FindProvider(ProviderRef ref) {
  std::lock_guard<std::mutex> guard(gRegistryLock);
  const auto found = gProviders.find(ref);
  if (found == gProviders.end() || found->second->closed) {
    return nullptr;
  }
  return found->second;
}

// A provider of the wrong kind is treated the same as an unknown ref.
std::shared_ptr<OTProvider> FindKind(ProviderRef ref, OTProvider::Kind kind) {
  auto provider = FindProvider(ref);
  return provider && provider->kind == kind ? provider : nullptr;
}

ProviderRef Register(std::shared_ptr<OTProvider> provider) {
  std::lock_guard<std::mutex> guard(gRegistryLock);
  OTProvider* ref = provider.get();
  gProviders.emplace(ref, std::move(provider));
  return ref;
}

// Copies the open providers out so callers can work through them without holding the registry
// lock.
std::vector<std::shared_ptr<OTProvider>> OpenProviders() {
  std::lock_guard<std::mutex> guard(gRegistryLock);
  std::vector<std::shared_ptr<OTProvider>> open;
  for (const auto& entry : gProviders) {
    if (!entry.second->closed) {
      open.push_back(entry.second);
    }
  }
  return open;
}

void SetError(OSStatus* err, OSStatus value) {
  if (err != nullptr) {
    *err = value;
  }
}

// Writes the answer of a lookup into the caller's buffer; false when it does not fit.
OTResult CopyReply(const std::vector<UInt8>& bytes, TLookupReply* reply) {
  if (reply->names.buf == nullptr || bytes.size() > reply->names.maxlen) {
    reply->names.len = 0;
    reply->rspcount = 0;
    return kOTBufferOverflowErr;
  }
  std::memcpy(reply->names.buf, bytes.data(), bytes.size());
  reply->names.len = OTByteCount(bytes.size());
  reply->rspcount = 1;
  return kOTNoError;
}

// For example, name "A", type "B" and zone "*" give "A:B@*".
std::string EntityText(const NBPEntity& entity) {
  return std::string(entity.fName) + ":" + entity.fType + "@" + entity.fZone;
}

// Allows up to 32 characters, which fit the 33-byte fields with their terminator; a null text is
// rejected.
Boolean SetPart(char* part, const char* text) {
  if (text == nullptr || std::strlen(text) > size_t(kNBPMaxNameLength)) {
    return false;
  }
  std::strcpy(part, text);
  return true;
}

}  // namespace

void OTInitNBPEntity(NBPEntity* entity) { std::memset(entity, 0, sizeof *entity); }
Boolean OTSetNBPName(NBPEntity* entity, const char* name) { return SetPart(entity->fName, name); }
Boolean OTSetNBPType(NBPEntity* entity, const char* type) { return SetPart(entity->fType, type); }
Boolean OTSetNBPZone(NBPEntity* entity, const char* zone) { return SetPart(entity->fZone, zone); }

// Two bytes of family plus the entity text, with no terminator. For example, "A:B@*" gives 2 + 5 =
// 7.
size_t OTGetNBPEntityLengthAsAddress(const NBPEntity* entity) {
  return 2 + EntityText(*entity).size();
}

// Writes the family big-endian, then the text. The buffer must hold at least the length
// OTGetNBPEntityLengthAsAddress reports.
size_t OTSetAddressFromNBPEntity(UInt8* nameBuffer, const NBPEntity* entity) {
  const std::string text = EntityText(*entity);
  nameBuffer[0] = UInt8(AF_ATALK_NBP >> 8);
  nameBuffer[1] = UInt8(AF_ATALK_NBP);
  std::memcpy(nameBuffer + 2, text.data(), text.size());
  return 2 + text.size();
}

OSStatus InitOpenTransportInContext(UInt32, OTClientContextPtr*) { return kOTNoError; }

// Returns the same static object for each name on every call, so nothing is allocated.
OTConfigurationRef OTCreateConfiguration(const char* path) {
  if (path == nullptr) {
    return nullptr;
  }
  if (std::strcmp(path, "ddp") == 0) {
    return &gDDPConfig;
  }
  if (std::strcmp(path, "nbp") == 0) {
    return &gNBPConfig;
  }
  return nullptr;
}

// Nothing to release, since configurations are static.
void OTDestroyConfiguration(OTConfigurationRef) {}

InetSvcRef OTOpenInternetServicesInContext(OTConfigurationRef config, OTOpenFlags, OSStatus* err,
                                           OTClientContextPtr) {
  // Only the kDefaultInternetServicesPath sentinel is accepted; it is compared as a pointer and
  // never dereferenced.
  if (config != kDefaultInternetServicesPath) {
    SetError(err, kOTBadNameErr);
    return nullptr;
  }
  auto provider = std::make_shared<OTProvider>();
  provider->kind = OTProvider::Kind::kInternet;
  provider->worker = std::make_shared<InetWorker>();
  try {
    // The detached thread ends on its own once OTCloseProvider sets the worker's closed flag. If
    // the thread cannot start, the unregistered provider is simply released.
    std::thread(RunWorker, provider->worker).detach();
  } catch (const std::system_error&) {
    SetError(err, kOTSysErrorErr);
    return nullptr;
  }
  SetError(err, kOTNoError);
  return Register(std::move(provider));
}

EndpointRef OTOpenEndpointInContext(OTConfigurationRef config, OTOpenFlags, TEndpointInfo*,
                                    OSStatus* err, OTClientContextPtr) {
  if (config != &gDDPConfig) {
    SetError(err, kOTBadNameErr);
    return nullptr;
  }
  // Each endpoint holds the network current at open time; a later SetAppleTalkNetwork does not
  // move already-open endpoints.
  auto network = CurrentAppleTalk();
  if (!network) {
    // AppleTalk is not available on this platform.
    SetError(err, kOTNotFoundErr);
    return nullptr;
  }
  auto provider = std::make_shared<OTProvider>();
  provider->kind = OTProvider::Kind::kEndpoint;
  provider->network = std::move(network);
  SetError(err, kOTNoError);
  return Register(std::move(provider));
}

MapperRef OTOpenMapperInContext(OTConfigurationRef config, OTOpenFlags, OSStatus* err,
                                OTClientContextPtr) {
  if (config != &gNBPConfig) {
    SetError(err, kOTBadNameErr);
    return nullptr;
  }
  auto network = CurrentAppleTalk();
  if (!network) {
    SetError(err, kOTNotFoundErr);
    return nullptr;
  }
  auto provider = std::make_shared<OTProvider>();
  provider->kind = OTProvider::Kind::kMapper;
  provider->network = std::move(network);
  SetError(err, kOTNoError);
  return Register(std::move(provider));
}

// The entry is erased under the registry lock, so a second close of the same ref returns
// kOTBadReferenceErr. Queued events and datagrams are cleared afterwards. The worker is flagged
// and woken under its own lock, so a waiting thread returns at once. A thread in the middle of a
// lookup drops its answer.
OSStatus OTCloseProvider(ProviderRef ref) {
  std::shared_ptr<OTProvider> provider;
  {
    std::lock_guard<std::mutex> guard(gRegistryLock);
    const auto found = gProviders.find(ref);
    if (found == gProviders.end()) {
      return kOTBadReferenceErr;
    }
    provider = found->second;
    gProviders.erase(found);
  }
  provider->closed = true;
  provider->events.clear();
  provider->inbox.clear();
  if (provider->worker) {
    std::lock_guard<std::mutex> guard(provider->worker->lock);
    provider->worker->closed = true;
    provider->worker->requests.clear();
    provider->worker->answers.clear();
    provider->worker->wake.notify_all();
  }
  return kOTNoError;
}

OSStatus OTInstallNotifier(ProviderRef ref, OTNotifyUPP proc, void* contextPtr) {
  auto provider = FindProvider(ref);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  provider->notifier = proc;
  provider->context = contextPtr;
  return kOTNoError;
}

void OTRemoveNotifier(ProviderRef ref) {
  if (auto provider = FindProvider(ref)) {
    provider->notifier = nullptr;
    provider->context = nullptr;
  }
}

OSStatus OTSetAsynchronous(ProviderRef ref) {
  auto provider = FindProvider(ref);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  provider->asynchronous = true;
  return kOTNoError;
}

OSStatus OTSetSynchronous(ProviderRef ref) {
  auto provider = FindProvider(ref);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  provider->asynchronous = false;
  return kOTNoError;
}

OSStatus OTSetBlocking(ProviderRef ref) {
  auto provider = FindProvider(ref);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  provider->blocking = true;
  return kOTNoError;
}

OSStatus OTSetNonBlocking(ProviderRef ref) {
  auto provider = FindProvider(ref);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  provider->blocking = false;
  return kOTNoError;
}

// Both queues are swapped out before any notifier runs, so events and lookups that a notifier
// starts wait for the next call. Queued events are delivered first, then worker answers. A
// provider without a notifier still has its queues emptied and its buffers filled.
OTResult OTDeliverPendingEvents(ProviderRef ref) {
  auto provider = FindProvider(ref);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  std::deque<OTPendingEvent> batch;
  batch.swap(provider->events);
  std::deque<InetAnswer> answers;
  if (provider->worker) {
    std::lock_guard<std::mutex> guard(provider->worker->lock);
    answers.swap(provider->worker->answers);
  }

  for (OTPendingEvent& event : batch) {
    if (provider->closed) {
      return kOTNoError;
    }
    if (event.code == T_LKUPNAMECOMPLETE && event.result == kOTNoError) {
      // The lookup reply is copied now; a reply that does not fit turns a success into
      // kOTBufferOverflowErr for the notifier.
      event.result = CopyReply(event.reply, static_cast<TLookupReply*>(event.cookie));
    }
    if (provider->notifier != nullptr) {
      provider->notifier(provider->context, event.code, event.result, event.cookie);
    }
  }
  for (InetAnswer& answer : answers) {
    if (provider->closed) {
      return kOTNoError;
    }
    // Host info is copied even for a failed lookup, so the caller then sees the zeroed or partial
    // info the resolver left.
    if (answer.code == T_DNRSTRINGTOADDRCOMPLETE) {
      *static_cast<InetHostInfo*>(answer.cookie) = answer.info;
    } else if (answer.result == kOTNoError) {
      // An absolute domain name, as Open Transport gives it.
      std::string name = answer.name;
      // For example, "host.example" becomes "host.example.", while a name already ending in a dot
      // is kept as is.
      if (name.empty() || name.back() != '.') {
        name += '.';
      }
      char* out = static_cast<char*>(answer.cookie);
      std::strncpy(out, name.c_str(), kMaxHostNameLen);
      out[kMaxHostNameLen] = '\0';
    }
    if (provider->notifier != nullptr) {
      provider->notifier(provider->context, answer.code, answer.result, answer.cookie);
    }
  }
  return kOTNoError;
}

OSStatus OTInetStringToAddress(InetSvcRef ref, char* name, InetHostInfo* hostInfo) {
  auto provider = FindKind(ref, OTProvider::Kind::kInternet);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  if (name == nullptr || hostInfo == nullptr) {
    return kOTBadNameErr;
  }
  // The caller's buffer reads as empty until the answer is copied in at delivery.
  std::memset(hostInfo, 0, sizeof *hostInfo);
  InetRequest request;
  request.toAddress = true;
  // strnlen caps the query at 255 characters, so the input needs no terminator within that length.
  request.name.assign(name, strnlen(name, kMaxHostNameLen));
  request.cookie = hostInfo;
  request.resolver = CurrentInetResolver();
  std::lock_guard<std::mutex> guard(provider->worker->lock);
  provider->worker->requests.push_back(std::move(request));
  provider->worker->wake.notify_one();
  return kOTNoError;
}

OSStatus OTInetAddressToName(InetSvcRef ref, InetHost address, InetDomainName name) {
  auto provider = FindKind(ref, OTProvider::Kind::kInternet);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  if (name == nullptr) {
    return kOTBadNameErr;
  }
  // The buffer reads as an empty name until a successful answer is copied in at delivery.
  name[0] = '\0';
  InetRequest request;
  request.toAddress = false;
  request.host = address;
  request.cookie = name;
  request.resolver = CurrentInetResolver();
  std::lock_guard<std::mutex> guard(provider->worker->lock);
  provider->worker->requests.push_back(std::move(request));
  provider->worker->wake.notify_one();
  return kOTNoError;
}

// The requested address is ignored. The endpoint always reports the network's fOwnAddress, and a
// second bind fails with kOTOutStateErr.
OSStatus OTBind(EndpointRef ref, TBind*, TBind* returned) {
  auto provider = FindKind(ref, OTProvider::Kind::kEndpoint);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  if (provider->bound) {
    return kOTOutStateErr;
  }
  if (returned != nullptr && returned->addr.buf != nullptr) {
    if (returned->addr.maxlen < sizeof(DDPAddress)) {
      return kOTBufferOverflowErr;
    }
    std::memcpy(returned->addr.buf, &provider->network->fOwnAddress, sizeof(DDPAddress));
    returned->addr.len = sizeof(DDPAddress);
  }
  provider->bound = true;
  return kOTNoError;
}

OSStatus OTSndUData(EndpointRef ref, TUnitData* data) {
  auto provider = FindKind(ref, OTProvider::Kind::kEndpoint);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  if (!provider->bound) {
    return kOTOutStateErr;
  }
  // The destination must hold at least a full 8-byte DDPAddress; only those first 8 bytes are
  // used.
  if (data == nullptr || data->addr.buf == nullptr || data->addr.len < sizeof(DDPAddress) ||
      (data->udata.len > 0 && data->udata.buf == nullptr)) {
    return kOTBadAddressErr;
  }
  OTTesting::AppleTalkNetwork::Datagram datagram;
  std::memcpy(&datagram.address, data->addr.buf, sizeof(DDPAddress));
  datagram.bytes.assign(data->udata.buf, data->udata.buf + data->udata.len);
  // Sending only records the datagram in fSent for tests to inspect; nothing is delivered to other
  // endpoints.
  provider->network->fSent.push_back(std::move(datagram));
  return kOTNoError;
}

OSStatus OTRcvUData(EndpointRef ref, TUnitData* data, OTFlags* flags) {
  auto provider = FindKind(ref, OTProvider::Kind::kEndpoint);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  if (flags != nullptr) {
    *flags = 0;
  }
  if (provider->inbox.empty()) {
    return kOTNoDataErr;
  }
  // One datagram is removed per call, even when data is null, in which case it is discarded.
  const OTTesting::AppleTalkNetwork::Datagram datagram = std::move(provider->inbox.front());
  provider->inbox.pop_front();
  if (data == nullptr) {
    return kOTNoError;
  }
  if (data->addr.buf != nullptr && data->addr.maxlen >= sizeof(DDPAddress)) {
    std::memcpy(data->addr.buf, &datagram.address, sizeof(DDPAddress));
    data->addr.len = sizeof(DDPAddress);
  } else {
    data->addr.len = 0;
  }
  // Excess bytes are dropped without a flag. For example, a 10-byte datagram into a maxlen of 4
  // copies 4 bytes and sets len to 4. A null buffer reports len 0.
  const size_t count = std::min<size_t>(datagram.bytes.size(), data->udata.maxlen);
  if (count > 0 && data->udata.buf != nullptr) {
    std::memcpy(data->udata.buf, datagram.bytes.data(), count);
  }
  data->udata.len = data->udata.buf != nullptr ? OTByteCount(count) : 0;
  data->opt.len = 0;
  return kOTNoError;
}

OSStatus OTRcvUDErr(EndpointRef ref, TUDErr* error) {
  auto provider = FindKind(ref, OTProvider::Kind::kEndpoint);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  // Errors come out first in, first out, one per call.
  if (provider->errors.empty()) {
    return kOTNoUDErrErr;
  }
  const SInt32 value = provider->errors.front();
  provider->errors.pop_front();
  if (error != nullptr) {
    error->error = value;
    error->addr.len = 0;
    error->opt.len = 0;
  }
  return kOTNoError;
}

OSStatus OTLookupName(MapperRef ref, TLookupRequest* request, TLookupReply* reply) {
  auto provider = FindKind(ref, OTProvider::Kind::kMapper);
  if (!provider) {
    return kOTBadReferenceErr;
  }
  if (request == nullptr || reply == nullptr || request->name.buf == nullptr ||
      request->name.len < 2) {
    return kOTBadNameErr;
  }
  // Skips the 2-byte family prefix of the address form without checking it, so "A:B@*" is what
  // fLookup receives.
  const std::string entity(reinterpret_cast<const char*>(request->name.buf) + 2,
                           request->name.len - 2);
  OTPendingEvent event;
  event.code = T_LKUPNAMECOMPLETE;
  event.cookie = reply;
  DDPAddress found{};
  std::string foundEntity;
  // The answer is computed now, but the caller only sees it as a T_LKUPNAMECOMPLETE event at the
  // next delivery.
  event.result = provider->network->fLookup ? provider->network->fLookup(entity, found, foundEntity)
                                            : kOTBadNameErr;
  if (event.result == kOTNoError) {
    // The reply holds a u16 address length (8), a u16 name length, the 8-byte big-endian address,
    // and then the name. For example, "A:B@*" gives 4 + 8 + 5 = 17 bytes. A name longer than
    // 0xFFFF is cut to fit the length field.
    const UInt16 nameLength = UInt16(std::min<size_t>(foundEntity.size(), 0xFFFF));
    event.reply = {0,
                   UInt8(sizeof(DDPAddress)),
                   UInt8(nameLength >> 8),
                   UInt8(nameLength),
                   UInt8(found.fAddressType >> 8),
                   UInt8(found.fAddressType),
                   UInt8(found.fNetwork >> 8),
                   UInt8(found.fNetwork),
                   found.fNodeID,
                   found.fSocket,
                   found.fDDPType,
                   found.fPad};
    event.reply.insert(event.reply.end(), foundEntity.begin(), foundEntity.begin() + nameLength);
    // A test's raw bytes replace the built reply, but only for a successful lookup.
    if (!provider->network->fRawReply.empty()) {
      event.reply = provider->network->fRawReply;
    }
  }
  provider->events.push_back(std::move(event));
  return kOTNoError;
}

namespace OTTesting {

void SetInetResolver(std::shared_ptr<InetResolver> resolver) {
  std::lock_guard<std::mutex> guard(gSettingsLock);
  gInetResolver = std::move(resolver);
}

void SetAppleTalkNetwork(std::shared_ptr<AppleTalkNetwork> network) {
  std::lock_guard<std::mutex> guard(gSettingsLock);
  gAppleTalk = std::move(network);
}

// Reaches only open endpoints bound to this very network object, and each gets its own copy of the
// bytes. T_DATA is queued only when the inbox was empty, so further arrivals add no events until
// the reader drains it.
void AppleTalkNetwork::Receive(const DDPAddress& from, const std::vector<UInt8>& bytes) {
  for (const auto& provider : OpenProviders()) {
    if (provider->kind != OTProvider::Kind::kEndpoint || provider->network.get() != this) {
      continue;
    }
    if (provider->inbox.empty()) {
      OTPendingEvent event;
      event.code = T_DATA;
      provider->events.push_back(std::move(event));
    }
    provider->inbox.push_back({from, bytes});
  }
}

// Unlike Receive, every error queues its own T_UDERR.
void AppleTalkNetwork::ReceiveError(SInt32 error) {
  for (const auto& provider : OpenProviders()) {
    if (provider->kind != OTProvider::Kind::kEndpoint || provider->network.get() != this) {
      continue;
    }
    provider->errors.push_back(error);
    OTPendingEvent event;
    event.code = T_UDERR;
    provider->events.push_back(std::move(event));
  }
}

// Queues the event only; the providers stay registered and open until OTCloseProvider is called.
void CloseOpenProviders() {
  for (const auto& provider : OpenProviders()) {
    OTPendingEvent event;
    event.code = kOTProviderWillClose;
    provider->events.push_back(std::move(event));
  }
}

int CountOpenProviders() { return int(OpenProviders().size()); }

}  // namespace OTTesting
