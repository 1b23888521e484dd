/*
 * Lookup dispatcher and the queue base for its sub-resolvers. CActiveResolver is a lazily made
 * singleton owning an IP and an AppleTalk sub-resolver, chosen by media spec type and reopened on
 * demand after the user agrees. Each sub-resolver keeps three singly linked lists of query links,
 * waiting, processing and done; RunPipeline advances them on each SpendTime and hands done links
 * to HandleDone, which posts results back through ReceiveResult. ReceiveResult either completes
 * the pending synchronous call, when the ref came from NewSynchRef, or dispatches to registered
 * listeners. A closed sub-resolver fails its queries, deletes itself and clears the owner's
 * pointer.
 */
#include "names/ActiveResolver.h"

#include <cstring>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "names/ATResolver.h"
#include "names/INameTableUI.h"
#include "names/IPResolver.h"
#include "platform/resources/Resources.h"
#include "platform/system/OpenTransport.h"

namespace {

log4cpp::Category& sActiveResolverLog = log4cpp::Category::getInstance("CActiveResolver");

// Items of string list 1301.
enum : SInt16 {
  kReopenIPQuestion = 1,
  kReopenIPFailed = 2,
  kReopenATQuestion = 3,
  kReopenATFailed = 4,
  kSynchLookupFailed = 5,
};
constexpr SInt16 kResolverStrings = 1301;

// Reads one item of the string list as a Pascal string and converts it.
std::string ResolverString(SInt16 item) {
  Str255 text;
  GetIndString(text, kResolverStrings, item);
  return p2stdstring(text);
}

}  // namespace

CActiveResolver* CActiveResolver::s_pResolver = nullptr;

// ---- CActiveResolverListener ----

CActiveResolverListener::~CActiveResolverListener() {
  // Unregisters so the resolver never keeps a pointer to a destroyed listener.
  if (m_pResolver != nullptr) {
    m_pResolver->RemoveListener(this);
  }
}

// ---- CSubResolver ----

CSubResolver::CSubResolver(CActiveResolver& owner) : m_Resolver(owner) {}

CSubResolver::~CSubResolver() {
  // Frees links still queued, then clears the owner's pointer to this sub-resolver, whether
  // deleted by the owner or by RunPipeline.
  FreeList(m_pWaiting);
  FreeList(m_pProcessing);
  FreeList(m_pDone);
  m_Resolver.ReceiveProviderClosed(this);
}

void CSubResolver::SpendTime(const EventRecord&) { RunPipeline(); }

bool CSubResolver::RunPipeline() {
  // Nothing queued and not closed: nothing to do.
  if (m_pWaiting == nullptr && m_pProcessing == nullptr && m_pDone == nullptr && !m_bClosed) {
    return true;
  }
  if (m_bClosed) {
    // Moves waiting and processing links straight to done with kOTCanceledErr, so each listener
    // still gets an answer.
    FailAll();
  }
  for (SQueryLink* link = m_pWaiting; link != nullptr;) {
    // next is saved first because StartProcessing moves the link to another list and resets its
    // m_pNext.
    SQueryLink* next = link->m_pNext;
    StartProcessing(link);
    link = next;
  }
  for (SQueryLink* link = m_pProcessing; link != nullptr;) {
    SQueryLink* next = link->m_pNext;
    if (link->m_bDone) {
      RemoveLinkFromProcessing(link);
      AddLinkToDone(link);
    }
    link = next;
  }
  // HandleDone deletes each link, so the head is unlinked before the call.
  while (m_pDone != nullptr) {
    SQueryLink* link = m_pDone;
    RemoveLinkFromDone(link);
    HandleDone(link);
  }
  if (m_bClosed) {
    // Returns false so callers such as CATResolver::SpendTime stop using the deleted object.
    delete this;
    return false;
  }
  return true;
}

void CSubResolver::SpecToName(const CMediaSpec& address, const void* listener, const void* ref) {
  CMediaSpec none;
  none.Clear();
  SpecToName(address, none, listener, ref);
}

void CSubResolver::FailAll() {
  // Empties waiting, then processing, keeping their order in the done list.
  for (SQueryLink** list : {&m_pWaiting, &m_pProcessing}) {
    while (*list != nullptr) {
      SQueryLink* link = *list;
      Unlink(*list, link);
      link->m_bDone = true;
      link->m_Error = kOTCanceledErr;
      AddLinkToDone(link);
    }
  }
}

void CSubResolver::Append(SQueryLink*& head, SQueryLink* link) {
  link->m_pNext = nullptr;
  const bool wasEmpty = head == nullptr;
  SQueryLink** tail = &head;
  // Walks to the tail so each list stays first in, first out.
  while (*tail != nullptr) {
    tail = &(*tail)->m_pNext;
  }
  *tail = link;
  // StartIdling is called each time any of the three lists goes from empty to one link.
  if (wasEmpty) {
    StartIdling();
  }
}

bool CSubResolver::Unlink(SQueryLink*& head, SQueryLink* link) {
  // Pointer-to-pointer so removing the head needs no special case; false when the link is not in
  // the list.
  for (SQueryLink** at = &head; *at != nullptr; at = &(*at)->m_pNext) {
    if (*at == link) {
      *at = link->m_pNext;
      link->m_pNext = nullptr;
      return true;
    }
  }
  return false;
}

void CSubResolver::FreeList(SQueryLink*& head) {
  while (head != nullptr) {
    SQueryLink* next = head->m_pNext;
    // Deletion goes through the link's virtual destructor, which frees its own buffers.
    delete head;
    head = next;
  }
}

int CSubResolver::Count(const SQueryLink* head) {
  int count = 0;
  for (; head != nullptr; head = head->m_pNext) {
    ++count;
  }
  return count;
}

void CSubResolver::AddLinkToWaiting(SQueryLink* link) {
  // Cleared so a reused link is not taken as already finished.
  link->m_bDone = false;
  Append(m_pWaiting, link);
}

void CSubResolver::AddLinkToProcessing(SQueryLink* link) { Append(m_pProcessing, link); }
void CSubResolver::AddLinkToDone(SQueryLink* link) { Append(m_pDone, link); }
void CSubResolver::RemoveLinkFromWaiting(SQueryLink* link) { Unlink(m_pWaiting, link); }
void CSubResolver::RemoveLinkFromProcessing(SQueryLink* link) { Unlink(m_pProcessing, link); }
void CSubResolver::RemoveLinkFromDone(SQueryLink* link) { Unlink(m_pDone, link); }

void CSubResolver::PostResult(const char* name, const CMediaSpec& address, const void* listener,
                              const void* ref, long error) {
  // Posts with a cleared second spec.
  CMediaSpec none;
  none.Clear();
  m_Resolver.ReceiveResult(address, none, name, listener, ref, error);
}

void CSubResolver::PostResult(const char* name, const CMediaSpec& address, const CMediaSpec& second,
                              const void* listener, const void* ref, long error) {
  m_Resolver.ReceiveResult(address, second, name, listener, ref, error);
}

// ---- CActiveResolver ----

CActiveResolver::CActiveResolver() : m_Listeners(sizeof(CActiveResolverListener*), nullptr, false) {
  m_SynchSpec.Clear();
  try {
    // Each sub-resolver is tried separately; a failure leaves it null until SubResolverFor offers
    // to reopen it.
    m_pIPResolver = new CIPResolver(*this);
  } catch (...) {
    m_pIPResolver = nullptr;
  }
  try {
    m_pATResolver = new CATResolver(*this);
  } catch (...) {
    m_pATResolver = nullptr;
  }
  s_pResolver = this;
}

CActiveResolver::~CActiveResolver() {
  // RemoveListener also clears each listener's back pointer, so none tries to unregister later.
  while (m_Listeners.GetCount() > 0) {
    CActiveResolverListener* listener = nullptr;
    m_Listeners.GetItem(0, &listener);
    RemoveListener(listener);
  }
  // Each deletion calls back ReceiveProviderClosed, which nulls the member.
  delete m_pIPResolver;
  delete m_pATResolver;
  if (s_pResolver == this) {
    s_pResolver = nullptr;
  }
}

CActiveResolver* CActiveResolver::GetResolver() {
  if (s_pResolver == nullptr) {
    new CActiveResolver;  // becomes s_pResolver
  }
  return s_pResolver;
}

// Only IP and AppleTalk types have a sub-resolver; others give null without asking.
CSubResolver* CActiveResolver::SubResolverFor(UInt8 type) {
  const bool ip = type == kMediaSpecType_IPAddr;
  if (!ip && type != kMediaSpecType_AppleTalkAddr) {
    return nullptr;
  }
  CSubResolver* sub = ip ? static_cast<CSubResolver*>(m_pIPResolver) : m_pATResolver;
  if (sub != nullptr) {
    return sub;
  }
  // The reopen step: ask, then try once.
  if (UReporter::Ask(UReporter::kOKCancelAlert, ResolverString(ip ? kReopenIPQuestion : kReopenATQuestion),
                     UReporter::kFirstChoice) != UReporter::kFirstChoice) {
    return nullptr;
  }
  // After the user agrees, one attempt; a failure is logged, reported and gives null.
  try {
    if (ip) {
      m_pIPResolver = new CIPResolver(*this);
      return m_pIPResolver;
    }
    m_pATResolver = new CATResolver(*this);
    return m_pATResolver;
  } catch (const std::exception& e) {
    sActiveResolverLog.warn("the %s resolver could not be opened: %s", ip ? "IP" : "AppleTalk", e.what());
  } catch (...) {
    sActiveResolverLog.warn("the %s resolver could not be opened", ip ? "IP" : "AppleTalk");
  }
  UReporter::Error(ResolverString(ip ? kReopenIPFailed : kReopenATFailed));
  return nullptr;
}

bool CActiveResolver::NameToAddress(char* name, UInt8 type, CActiveResolverListener* listener,
                                    const void* ref) {
  CSubResolver* sub = SubResolverFor(type);
  if (sub == nullptr) {
    return false;
  }
  // The listener travels as an opaque pointer and comes back in ReceiveResult.
  sub->NameToSpec(name, static_cast<const void*>(listener), ref);
  return true;
}

bool CActiveResolver::AddressToName(CMediaSpec& address, CActiveResolverListener* listener,
                                    const void* ref) {
  CMediaSpec none;
  none.Clear();
  return AddressToName(address, none, listener, ref);
}

bool CActiveResolver::AddressToName(CMediaSpec& address, CMediaSpec& second,
                                    CActiveResolverListener* listener, const void* ref) {
  CSubResolver* sub = SubResolverFor(address.fType);
  if (sub == nullptr) {
    return false;
  }
  sub->SpecToName(address, second, static_cast<const void*>(listener), ref);
  return true;
}

const void* CActiveResolver::NewSynchRef() {
  // Each call keeps a fresh allocation alive for the resolver's lifetime, so every synchronous
  // call gets a distinct ref and a late answer to an earlier call never matches the current one.
  m_SynchRefStore.push_back(std::make_unique<char>());
  const void* ref = m_SynchRefStore.back().get();
  m_SynchRefs.insert(ref);
  return ref;
}

bool CActiveResolver::NameToAddressSynch(char* name, UInt8 type, CMediaSpec& address) {
  m_bSynchDone = false;
  m_pSynchRef = NewSynchRef();
  // A null listener: only the synchronous fields receive the answer.
  if (!NameToAddress(name, type, nullptr, m_pSynchRef)) {
    UReporter::Error(ResolverString(kSynchLookupFailed));
    return false;
  }
  bool cancelled = false;
  ShowModalProgressDialog(cancelled);
  // On cancel or error, address is left unchanged.
  if (cancelled || m_SynchError != 0) {
    return false;
  }
  address = m_SynchSpec;
  return true;
}

bool CActiveResolver::AddressToNameSynch(CMediaSpec& address, char* name) {
  m_bSynchDone = false;
  m_pSynchRef = NewSynchRef();
  if (!AddressToName(address, nullptr, m_pSynchRef)) {
    UReporter::Error(ResolverString(kSynchLookupFailed));
    return false;
  }
  bool cancelled = false;
  ShowModalProgressDialog(cancelled);
  if (cancelled || m_SynchError != 0) {
    return false;
  }
  CopyNameField(name, m_SynchName);
  return true;
}

void CActiveResolver::ShowModalProgressDialog(bool& cancelled) const {
  // Runs until ReceiveResult sets m_bSynchDone; WaitForLookup's result is stored as the cancel
  // flag.
  cancelled = INameTableUI::Get().WaitForLookup([this] { return m_bSynchDone; });
}

void CActiveResolver::ReceiveResult(const CMediaSpec& address, const CMediaSpec& second,
                                    const char* name, const void* listener, const void* ref,
                                    long error) {
  if (IsSynchRef(ref)) {
    // Only the first answer of the current call counts; answers of earlier (finished or
    // cancelled) calls reach nobody.
    if (ref == m_pSynchRef && !m_bSynchDone) {
      m_SynchSpec = address;
      m_SynchError = error;
      if (error == 0) {
        CopyNameField(m_SynchName, name);
      }
      m_bSynchDone = true;
    }
    return;
  }
  // The count is fixed before dispatch; a failing GetItem ends the loop.
  const UInt32 count = m_Listeners.GetCount();
  for (UInt32 i = 0; i < count; ++i) {
    CActiveResolverListener* each = nullptr;
    if (!m_Listeners.GetItem(SInt32(i), &each)) {
      break;  // a listener left during the dispatch
    }
    // A null listener broadcasts to all; otherwise only the matching listener is called.
    if (listener == nullptr || listener == static_cast<const void*>(each)) {
      each->ReceiveLookupResult(address, second, name,
                                static_cast<CActiveResolverListener*>(const_cast<void*>(listener)),
                                ref, error);
    }
  }
}

void CActiveResolver::ReceiveProviderClosed(CSubResolver* sub) {
  // Only the matching member is cleared, so a reopened sub-resolver is kept.
  if (sub == static_cast<CSubResolver*>(m_pIPResolver)) {
    m_pIPResolver = nullptr;
  }
  if (sub == static_cast<CSubResolver*>(m_pATResolver)) {
    m_pATResolver = nullptr;
  }
}

void CActiveResolver::AddListener(CActiveResolverListener* listener) {
  if (listener == nullptr) {
    return;
  }
  // A listener belongs to one resolver; adding it again removes it first, so it appears once.
  if (listener->m_pResolver != nullptr) {
    listener->m_pResolver->RemoveListener(listener);
  }
  listener->m_pResolver = this;
  m_Listeners.AddItem(&listener, sizeof listener);
}

void CActiveResolver::RemoveListener(CActiveResolverListener* listener) {
  if (listener == nullptr) {
    return;
  }
  // A mismatch is signalled but removal still proceeds.
  if (listener->m_pResolver != this) {
    ULog4Cpp::Signal("!(inListener->m_pResolver == this)", "RemoveListener", "ActiveResolver.cpp",
                     __LINE__);
  }
  listener->m_pResolver = nullptr;
  const SInt32 index = m_Listeners.GetIndexOf(&listener, sizeof listener);
  if (index != CArrayEx::kArrayIndex_Invalid) {
    m_Listeners.RemoveItems(1, index);
  }
}
