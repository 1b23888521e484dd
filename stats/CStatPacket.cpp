/*
 * Interns one packet value into the entity table once, keeping its index.
 */
#include "stats/CStatPacket.h"

#include "foundation/ULog4Cpp.h"
#include "stats/CEntityTable.h"

bool CStatPacket::Intern(Value which, UInt32& index) {
  UInt8 type = 0;
  if (!Has(which, type)) {
    index = CEntityTable::kIndex_Invalid;
    return false;
  }
  if (mState[which] == kRead) {
    const SInt16 err = mEntities.EntityToIndex(mSpec[which], mIndex[which], true);
    // A refused protocol is not asserted on; any other refusal is.
    if (err != CEntityTable::err_None && which != kProtocol) {
      SoftAssert_(err == CEntityTable::err_None);
    }
    mState[which] = kInterned;
  }
  index = mIndex[which];
  return true;
}
