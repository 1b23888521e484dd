/*
 * Converts the times of foreign captures into the program's time base and reads the machine's
 * offset from GMT.
 */
#include "packets/files/ForeignFileSupport.h"

#include "foundation/TimeStamp.h"
#include "platform/toolbox/DateTimeUtils.h"

SInt32 ForeignFile::LocalOffsetSeconds() {
  MachineLocation location{};
  ReadLocation(&location);
  SInt32 delta = GMTDeltaSeconds(location);
  // An hour is added when the daylight delta is positive and taken off when it is negative.
  if (location.u.dls.Delta < 0) {
    delta -= 3600;
  } else if (location.u.dls.Delta > 0) {
    delta += 3600;
  }
  return delta;
}

UInt64 ForeignFile::UnixTimeStamp(UInt32 seconds, UInt32 micros) {
  return CTimeStamp::GMTSeconds1970ToTimeStamp(seconds) + micros;
}

UInt64 ForeignFile::DosTimeStamp(UInt16 date, UInt16 time) {
  DateTimeRec fields{};
  fields.year = SInt16(1980 + (date >> 9));
  fields.month = SInt16((date >> 5) & 0x0F);
  fields.day = SInt16(date & 0x1F);
  // Hour, minute and second take 5, 6 and 5 bits: the time word 21455 gives 10:30:15.
  fields.hour = SInt16(time >> 11);
  fields.minute = SInt16((time >> 5) & 0x3F);
  fields.second = SInt16(time & 0x1F);
  UInt32 seconds = 0;
  DateToSeconds(&fields, &seconds);
  return UInt64(seconds) * 1000000;
}
