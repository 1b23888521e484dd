// The IP sub-resolver: host names to IPv4 addresses and back through the internet name
// services. Answers are collected on the main thread at the start of each idle call.
#pragma once

#include "names/ActiveResolver.h"
#include "platform/system/OpenTransport.h"

class CIPResolver : public CSubResolver {
 public:
  // Throws the Open Transport error when the services cannot be opened.
  explicit CIPResolver(CActiveResolver& owner);
  ~CIPResolver() override;

  void SpendTime(const EventRecord& inMacEvent) override;

  void NameToSpec(const char* name, const void* listener, const void* ref) override;
  using CSubResolver::SpecToName;
  void SpecToName(const CMediaSpec& address, const CMediaSpec& second, const void* listener,
                  const void* ref) override;

 protected:
  void StartProcessing(SQueryLink* link) override;
  void HandleDone(SQueryLink* link) override;

 private:
  struct SNameToAddress : SQueryLink {
    char m_Name[65] = {};
    InetHostInfo m_HostInfo{};
  };
  struct SAddressToName : SQueryLink {
    InetDomainName m_Name = {};
    CMediaSpec m_Address;
  };

  void DNSNotifyHandler(OTEventCode event, OTResult result, void* cookie);
  static void MyProcPtr(void* context, OTEventCode event, OTResult result, void* cookie);

  InetSvcRef m_Provider = nullptr;
};
