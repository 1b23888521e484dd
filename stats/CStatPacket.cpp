#include "stats/CStatPacket.h"

#include "foundation/ULog4Cpp.h"
#include "stats/CEntityTable.h"

bool CStatPacket::ReadPacket(Value which, CMediaSpec& spec) const {
  switch (which) {
    case kProtocol: return mPacket.GetProtocol(spec);
    case kSrcPhysical: return mPacket.GetSrcPhysical(spec);
    case kDestPhysical: return mPacket.GetDestPhysical(spec);
    case kSrcLogical: return mPacket.GetSrcLogical(spec);
    case kDestLogical: return mPacket.GetDestLogical(spec);
    default: return false;
  }
}

void CStatPacket::Read(Value which) {
  mState[which] = ReadPacket(which, mSpec[which]) ? kRead : kAbsent;
}

bool CStatPacket::Intern(Value which, UInt32& index) {
  UInt8 type = 0;
  if (!Has(which, type)) {
    index = CEntityTable::kIndex_Invalid;
    return false;
  }
  if (mState[which] == kRead) {
    const SInt16 err = mEntities.EntityToIndex(mSpec[which], mIndex[which], true);
    if (err != CEntityTable::err_None && which != kProtocol) {
      SoftAssert_(err == CEntityTable::err_None);
    }
    mState[which] = kInterned;
  }
  index = mIndex[which];
  return true;
}
