/*
 * Implements two test doubles: an adapter description whose answers come from constructor
 * arguments plus a settable authorization state, and a counting preferences store.
 * AskAdditionalInfo records that it was called and returns the preset result; equals compares only
 * the four strings. CTestPrefs logs each write as hex when debug logging is on, bumps its total
 * and per-key counters, then hands every read and write to CPrefsFile unchanged.
 */
#include "selftest/CTestNetworkInterfaceInfo.h"

#include <cstdio>

#include "foundation/ULog4Cpp.h"

CTestNetworkInterfaceInfo::CTestNetworkInterfaceInfo(const char* inDescription, const char* inType,
                                                     const char* inSlot, const char* inName,
                                                     AdditionalInfoResult inAskResult)
    : mDescription(inDescription), mType(inType), mSlot(inSlot), mName(inName), mAskResult(inAskResult) {}

// The parent window is ignored. mDidAsk stays set until ClearDidAsk.
INetworkInterfaceInfo::AdditionalInfoResult CTestNetworkInterfaceInfo::AskAdditionalInfo(WindowRef) {
  mDidAsk = true;
  return mAskResult;
}

INetworkInterfaceInfo::AuthorizationState CTestNetworkInterfaceInfo::GetAuthorizationState() {
  log4cpp::Category::getInstance("CTestNetworkInterfaceInfo").debug("GetAuthorizationState");
  return mAuthorizationState;
}

void CTestNetworkInterfaceInfo::SetAuthorizationState(AuthorizationState inNewState) {
  log4cpp::Category::getInstance("CTestNetworkInterfaceInfo")
      .debug(std::string("SetAuthorizationState") + " inNewState=" + std::to_string(int(inNewState)));
  mAuthorizationState = inNewState;
}

bool CTestNetworkInterfaceInfo::equals(const INetworkInterfaceInfo& inOther) const {
  // The ask result and authorization state are not compared, so descriptions with equal strings
  // match whatever they would answer.
  return inOther.GetDescription() == mDescription && inOther.GetTypeString() == mType &&
         inOther.GetSlotString() == mSlot && inOther.GetNameString() == mName;
}

void CTestPrefs::SetValueByKey(const char* inKey, unsigned long inSize, const void* inData) {
  log4cpp::Category& log = log4cpp::Category::getInstance("CSelectInterfaceDialogTest");
  if (log.isDebugEnabled()) {
    std::string dump;
    const auto* bytes = static_cast<const UInt8*>(inData);
    // Sixteen bytes a line: bytes 0 and 16 are preceded by a newline and the others by a space, so
    // 18 bytes give lines of 16 and 2.
    for (unsigned long i = 0; i < inSize; ++i) {
      char hex[4];
      // hex has room for two digits and the terminator.
      std::snprintf(hex, sizeof hex, "%02X", unsigned(bytes[i]));
      dump += (i % 16 == 0) ? "\n" : " ";
      dump += hex;
    }
    log.debug(std::string("SetValueByKey") + " inKey=" + inKey + " value=" + dump);
  }
  ++mWriteCount;
  // operator[] creates a key's count at zero on its first write.
  ++mKeyWriteCounts[inKey];
  CPrefsFile::SetValueByKey(inKey, inSize, inData);
}

bool CTestPrefs::GetValueByKey(const char* inKey, unsigned long& outSize, const void*& outData) const {
  // The counters are mutable so this const override can still count reads.
  ++mReadCount;
  ++mKeyReadCounts[inKey];
  return CPrefsFile::GetValueByKey(inKey, outSize, outData);
}

void CTestPrefs::Reset() {
  mReadCount = 0;
  mKeyReadCounts.clear();
  mWriteCount = 0;
  mKeyWriteCounts.clear();
}
