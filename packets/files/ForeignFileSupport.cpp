#include "packets/files/ForeignFileSupport.h"

#include "platform/toolbox/DateTimeUtils.h"

SInt32 ForeignFile::LocalOffsetSeconds() {
  MachineLocation location{};
  ReadLocation(&location);
  SInt32 delta = GMTDeltaSeconds(location);
  if (location.u.dls.Delta < 0) {
    delta -= 3600;
  } else if (location.u.dls.Delta > 0) {
    delta += 3600;
  }
  return delta;
}
