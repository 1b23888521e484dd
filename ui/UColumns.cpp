/*
 * Builds each standard column the first time it is asked for and keeps it in the singleton's slot,
 * so every later call returns the same pointer. The singleton is allocated once and never deleted,
 * so the columns stay valid until the process ends.
 */
#include "ui/UColumns.h"

#include "ui/CColumnIcon.h"
#include "ui/CColumnStackedPercentages.h"
#include "ui/CColumnStackedStrings.h"
#include "ui/CColumnString.h"

namespace {
constexpr UInt32 kFlags = 0x60000;  // movable and sortable, not part of the selection
constexpr UInt16 kNoLimit = 0xFFFF;

// T is constructed only while the slot is empty. Later calls ignore their arguments, so the
// arguments of the first call decide the column for the rest of the run.
template <class T, class... Args>
IColumn* Lazy(std::unique_ptr<IColumn>& ioSlot, Args&&... inArgs) {
  if (ioSlot == nullptr) ioSlot = std::make_unique<T>(std::forward<Args>(inArgs)...);
  return ioSlot.get();
}
}  // namespace

UColumns& UColumns::GetInstance() {
  // This is a heap object that is never deleted rather than a static object, so no destructor runs
  // at exit and tables holding column pointers are never left dangling.
  static UColumns* instance = new UColumns;
  return *instance;
}

IColumn* UColumns::Name() {
  return Lazy<CColumnString>(mName, FOUR_CHAR_CODE("name"), "Name", 0, 80, kNoLimit, 150, 0, kFlags, false);
}
IColumn* UColumns::Node() {
  return Lazy<CColumnString>(mNode, FOUR_CHAR_CODE("node"), "Node", 0, 80, kNoLimit, 150, 0, kFlags, true);
}
IColumn* UColumns::ByteCountStacked() {
  // ByteCountStacked and UtilizationStacked pass the same two codes, 'oubc' and 'inbc'. The
  // utilization column adds 'ttbc' as a third code.
  return Lazy<CColumnStackedStrings>(mByteCountStacked, FOUR_CHAR_CODE("oubc"), FOUR_CHAR_CODE("inbc"), "Bytes", -1,
                                     80, kNoLimit, 150, 0, kFlags);
}
IColumn* UColumns::PacketCountStacked() {
  return Lazy<CColumnStackedStrings>(mPacketCountStacked, FOUR_CHAR_CODE("oupc"), FOUR_CHAR_CODE("inpc"), "Packets",
                                     -1, 80, kNoLimit, 150, 0, kFlags);
}
IColumn* UColumns::UtilizationStacked() {
  return Lazy<CColumnStackedPercentages>(mUtilizationStacked, FOUR_CHAR_CODE("oubc"), FOUR_CHAR_CODE("inbc"),
                                         FOUR_CHAR_CODE("ttbc"), "Percentage", 1, 80, kNoLimit, 150, 0, kFlags);
}
// The icon column has an empty title and passes 30 where the other columns pass 80, kNoLimit and
// 150, 80 or 180. It takes no trailing bool.
IColumn* UColumns::Icon() { return Lazy<CColumnIcon>(mIcon, FOUR_CHAR_CODE("icon"), "", 0, 30, 30, 30, 0, kFlags); }
IColumn* UColumns::Date() {
  return Lazy<CColumnString>(mDate, FOUR_CHAR_CODE("date"), "Date", 0, 80, kNoLimit, 80, 0, kFlags, true);
}
IColumn* UColumns::Time() {
  return Lazy<CColumnString>(mTime, FOUR_CHAR_CODE("time"), "Time", 0, 80, kNoLimit, 80, 0, kFlags, true);
}
IColumn* UColumns::Message() {
  return Lazy<CColumnString>(mMessage, FOUR_CHAR_CODE("mess"), "Message", 0, 80, kNoLimit, 180, 0, kFlags, true);
}
