// The active resolver: host names to addresses and back by asking the network, IP names
// through the internet name services and AppleTalk names through NBP. Requests become
// query records that a sub-resolver per protocol family runs at idle time; answers reach
// the registered listeners on the main thread. Two synchronous forms wait for one answer
// under a modal progress dialog (INameTableUI::WaitForLookup).
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "foundation/ArrayEx.h"
#include "names/SNameTableEntry.h"
#include "packets/MediaSpec.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/toolbox/MacTypes.h"

class CActiveResolver;
class CATResolver;
class CIPResolver;

// The receiver of answers.
class CActiveResolverListener {
 public:
  CActiveResolverListener() = default;
  CActiveResolverListener(const CActiveResolverListener&) = delete;
  CActiveResolverListener& operator=(const CActiveResolverListener&) = delete;
  // Leaves its resolver.
  virtual ~CActiveResolverListener();

  // address: the address asked about (address to name), the address found (name to
  // address), or the type alone (a failed name lookup); second: handed back from the
  // request; name: the host or NBP object name, or the name asked for; error: 0 or the
  // Open Transport error.
  virtual void ReceiveLookupResult(const CMediaSpec& address, const CMediaSpec& second,
                                   const char* name, CActiveResolverListener* listener,
                                   const void* ref, long error) = 0;

  CActiveResolver* GetResolver() const { return m_pResolver; }

 private:
  friend class CActiveResolver;
  CActiveResolver* m_pResolver = nullptr;
};

// The query engine shared by both sub-resolvers: three first-in first-out lists (waiting,
// processing, done) worked off at idle time.
class CSubResolver : public LPeriodical {
 public:
  enum : UInt8 { kQuery_NameToAddress = 1, kQuery_AddressToName = 2 };

  struct SQueryLink {
    virtual ~SQueryLink() = default;
    SQueryLink* m_pNext = nullptr;
    bool m_bDone = false;
    long m_Error = 0;
    const void* m_pRef = nullptr;
    const void* m_pListener = nullptr;
    TMediaSpec m_Second{};
    UInt8 m_Kind = 0;
  };

  explicit CSubResolver(CActiveResolver& owner);
  // Frees every record unreported and tells the owner it is going away.
  ~CSubResolver() override;

  CSubResolver(const CSubResolver&) = delete;
  CSubResolver& operator=(const CSubResolver&) = delete;

  void SpendTime(const EventRecord& inMacEvent) override;

  virtual void NameToSpec(const char* name, const void* listener, const void* ref) = 0;
  virtual void SpecToName(const CMediaSpec& address, const void* listener, const void* ref);
  virtual void SpecToName(const CMediaSpec& address, const CMediaSpec& second, const void* listener,
                          const void* ref) = 0;
  // Every waiting and processing record is done with kOTCanceledErr.
  virtual void FailAll();

  bool IsClosed() const { return m_bClosed; }
  // Records in each list, for inspection.
  int CountWaiting() const { return Count(m_pWaiting); }
  int CountProcessing() const { return Count(m_pProcessing); }
  int CountDone() const { return Count(m_pDone); }

 protected:
  virtual void StartProcessing(SQueryLink* link) = 0;
  // Reports the record through PostResult and frees it.
  virtual void HandleDone(SQueryLink* link) = 0;

  // The idle pipeline; false when the sub-resolver deleted itself.
  bool RunPipeline();

  void AddLinkToWaiting(SQueryLink* link);
  void AddLinkToProcessing(SQueryLink* link);
  void AddLinkToDone(SQueryLink* link);
  void RemoveLinkFromWaiting(SQueryLink* link);
  void RemoveLinkFromProcessing(SQueryLink* link);
  void RemoveLinkFromDone(SQueryLink* link);

  void PostResult(const char* name, const CMediaSpec& address, const void* listener,
                  const void* ref, long error);
  void PostResult(const char* name, const CMediaSpec& address, const CMediaSpec& second,
                  const void* listener, const void* ref, long error);

  SQueryLink* m_pWaiting = nullptr;
  SQueryLink* m_pProcessing = nullptr;
  SQueryLink* m_pDone = nullptr;
  // Set by a notifier when its provider closes.
  bool m_bClosed = false;
  CActiveResolver& m_Resolver;

 private:
  void Append(SQueryLink*& head, SQueryLink* link);
  static bool Unlink(SQueryLink*& head, SQueryLink* link);
  static void FreeList(SQueryLink*& head);
  static int Count(const SQueryLink* head);
};

class CActiveResolver {
 public:
  CActiveResolver();
  ~CActiveResolver();

  CActiveResolver(const CActiveResolver&) = delete;
  CActiveResolver& operator=(const CActiveResolver&) = delete;

  // The current instance, made when there is none.
  static CActiveResolver* GetResolver();

  // Types 20 (AppleTalk) and 21 (IP); false for others or when no lookup could start.
  bool NameToAddress(char* name, UInt8 type, CActiveResolverListener* listener, const void* ref);
  bool AddressToName(CMediaSpec& address, CActiveResolverListener* listener, const void* ref);
  bool AddressToName(CMediaSpec& address, CMediaSpec& second, CActiveResolverListener* listener,
                     const void* ref);

  // Wait for the first answer; false on error, cancel, or when no lookup could start.
  bool NameToAddressSynch(char* name, UInt8 type, CMediaSpec& address);
  // name receives at most 63 characters and the NUL.
  bool AddressToNameSynch(CMediaSpec& address, char* name);
  void ShowModalProgressDialog(bool& cancelled) const;

  // From the sub-resolvers, once per answer.
  void ReceiveResult(const CMediaSpec& address, const CMediaSpec& second, const char* name,
                     const void* listener, const void* ref, long error);
  void ReceiveProviderClosed(CSubResolver* sub);

  void AddListener(CActiveResolverListener* listener);
  void RemoveListener(CActiveResolverListener* listener);
  UInt32 CountListeners() const { return m_Listeners.GetCount(); }

  CIPResolver* GetIPResolver() const { return m_pIPResolver; }
  CATResolver* GetATResolver() const { return m_pATResolver; }

 private:
  // The sub-resolver of an address type, reopened after asking the user when it is
  // absent; null when there is none.
  CSubResolver* SubResolverFor(UInt8 type);
  // A reference value no caller can hold: it marks the answers of one synchronous call.
  const void* NewSynchRef();
  bool IsSynchRef(const void* ref) const { return m_SynchRefs.count(ref) != 0; }

  CIPResolver* m_pIPResolver = nullptr;
  CATResolver* m_pATResolver = nullptr;
  CMediaSpec m_SynchSpec;
  char m_SynchName[kNameFieldSize] = {};
  long m_SynchError = 0;
  bool m_bSynchDone = false;
  const void* m_pSynchRef = reinterpret_cast<const void*>(~uintptr_t(0));
  CArrayEx m_Listeners;
  // Every reference of a synchronous call so far: their late answers are absorbed.
  std::vector<std::unique_ptr<char>> m_SynchRefStore;
  std::set<const void*> m_SynchRefs;

  static CActiveResolver* s_pResolver;
};
