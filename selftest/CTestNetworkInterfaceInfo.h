// Self-test doubles of the adapter chooser's services: an adapter description whose
// answers are fixed at construction and which records what it was asked, and a
// preferences store that counts reads and writes per key.
#pragma once

#include <map>
#include <string>

#include "app/CPrefsFile.h"
#include "capture/INetworkInterfaceInfo.h"
#include "platform/hitoolbox/MacWindows.h"

// Adapter description for tests. The four strings and the ask result are fixed at construction,
// and the authorization state starts at kNoAuthorizationNeeded.
class CTestNetworkInterfaceInfo : public INetworkInterfaceInfo {
 public:
  CTestNetworkInterfaceInfo(const char* inDescription, const char* inType, const char* inSlot, const char* inName,
                            AdditionalInfoResult inAskResult);
  ~CTestNetworkInterfaceInfo() override = default;
  CTestNetworkInterfaceInfo(const CTestNetworkInterfaceInfo&) = default;
  CTestNetworkInterfaceInfo& operator=(const CTestNetworkInterfaceInfo&) = default;

  std::string GetDescription() const override { return mDescription; }
  std::string GetTypeString() const override { return mType; }
  std::string GetSlotString() const override { return mSlot; }
  std::string GetNameString() const override { return mName; }
  AdditionalInfoResult AskAdditionalInfo(WindowRef inParentWindow) override;
  AuthorizationState GetAuthorizationState() override;
  void SetAuthorizationState(AuthorizationState inNewState) override;
  bool equals(const INetworkInterfaceInfo& inOther) const override;
  // Stream, class ID and factory are stubs: saving writes nothing, the class ID is 0 and no
  // interface is made.
  void ToStream(LStream&) const override {}
  ClassIDT GetClassID() const override { return 0; }
  CInterface* InterfaceFactory(const NetworkInterfaceInfoPtr&) override { return nullptr; }

  // Set by AskAdditionalInfo, so a test can see whether it was asked, and clear the flag between
  // steps.
  bool GetDidAsk() const { return mDidAsk; }
  void ClearDidAsk() { mDidAsk = false; }

 private:
  std::string mDescription;
  std::string mType;
  std::string mSlot;
  std::string mName;
  AdditionalInfoResult mAskResult;
  bool mDidAsk = false;
  AuthorizationState mAuthorizationState = kNoAuthorizationNeeded;
};

// Preferences store that counts every read and write, in total and per key, while still storing
// through CPrefsFile.
class CTestPrefs : public CPrefsFile {
 public:
  CTestPrefs() = default;
  ~CTestPrefs() override = default;

  using CPrefsFile::GetValueByKey;
  using CPrefsFile::SetValueByKey;
  // The using declarations above keep CPrefsFile's other overloads of these names callable.
  // Without them, these overrides would hide those overloads.
  void SetValueByKey(const char* inKey, unsigned long inSize, const void* inData) override;
  bool GetValueByKey(const char* inKey, unsigned long& outSize, const void*& outData) const override;

  // Clears the counts; the stored values stay.
  void Reset();

  // Read counts are mutable because GetValueByKey is const.
  mutable UInt32 mReadCount = 0;
  mutable std::map<std::string, UInt32> mKeyReadCounts;
  // Write counts; Reset clears these together with the read counts.
  UInt32 mWriteCount = 0;
  std::map<std::string, UInt32> mKeyWriteCounts;
};
