// The AppleTalk sub-resolver: names to addresses through the NBP mapper, addresses to
// names by NBP lookup datagrams sent to the node's names information socket and matched
// against the replies. On this platform AppleTalk is not available, so construction
// fails unless a test network is installed.
#pragma once

#include "names/ActiveResolver.h"
#include "platform/system/OpenTransport.h"

class CATResolver : public CSubResolver {
 public:
  // NBP lookups wait this many ticks between sends and give up after kMaxSends.
  static constexpr UInt32 kResendTicks = 180;
  static constexpr UInt8 kMaxSends = 3;
  static constexpr UInt16 kReplyAreaSize = 117;
  static constexpr UInt16 kReceiveBufferSize = 610;

  // Throws the Open Transport error when a provider cannot be opened or set up.
  explicit CATResolver(CActiveResolver& owner);
  ~CATResolver() override;

  // The pipeline, then the resend pass.
  void SpendTime(const EventRecord& inMacEvent) override;

  void NameToSpec(const char* name, const void* listener, const void* ref) override;
  using CSubResolver::SpecToName;
  void SpecToName(const CMediaSpec& address, const CMediaSpec& second, const void* listener,
                  const void* ref) override;

  // A lookup reply datagram: completes the address-to-name queries it answers.
  void ReceiveNBPPacket(const UInt8* datagram, UInt16 length);
  // One NBP tuple: its length, or 0 when it does not fit within limit bytes.
  static UInt8 MyNBPExtract(const UInt8* tuple, UInt16 limit, char* object, char* type, char* zone,
                            UInt8* address);
  static SInt8 MyStrCmp(const char* a, const char* b);
  static void MyStrCpy(char* to, const char* from);

  UInt8 GetNextNBPID() const { return m_NextNBPID; }
  void SetNextNBPID(UInt8 id) { m_NextNBPID = id; }

 protected:
  void StartProcessing(SQueryLink* link) override;
  void HandleDone(SQueryLink* link) override;

 private:
  struct SNameToAddress : SQueryLink {
    TLookupRequest m_Request{};
    TLookupReply m_Reply{};
    UInt8 m_ReplyArea[kReplyAreaSize] = {};
    UInt8* m_NameBuffer = nullptr;
    ~SNameToAddress() override { delete[] m_NameBuffer; }
  };
  struct SATSpecToName : SQueryLink {
    UInt8 m_Sends = 0;
    UInt8 m_NBPID = 0;
    UInt32 m_LastSend = 0;
    char m_Name[kNameFieldSize] = {};
    UInt8 m_Target[3] = {};
  };

  void DoSendNBP(SATSpecToName* query);
  void ResendPass();
  void CloseProviders();
  void NotifyHandler(OTEventCode event, OTResult result, void* cookie);
  void NotifyNameToAddrHandler(OTEventCode event, OTResult result, void* cookie);
  static void MyAddrToNameProcPtr(void* context, OTEventCode event, OTResult result, void* cookie);
  static void MyNameToAddrProcPtr(void* context, OTEventCode event, OTResult result, void* cookie);

  EndpointRef m_Endpoint = nullptr;
  MapperRef m_Mapper = nullptr;
  DDPAddress m_OwnAddress{};
  UInt8 m_NextNBPID = 0;
};
