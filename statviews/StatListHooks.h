// What the statistics lists ask of the program around them beyond the statistics: the
// protocol information dialog and the name entry dialog. The application installs them
// when it registers the classes; a command whose hook is missing stays disabled.
#pragma once

#include <vector>

#include "platform/toolbox/MacTypes.h"

class CMediaSpec;
class CNameTable;

struct SStatListHooks {
  // One protocol information dialog per Tierkey ID.
  using ProtocolInfo = void (*)(long inCount, unsigned short* inTierkeyIDs);
  // The name entry dialog of the list's name table for the media value, titled with item
  // inTitleItem of STR# 129; OK stores the name.
  using AddName = void (*)(CNameTable& ioTable, const CMediaSpec& inSpec, SInt16 inTitleItem);

  ProtocolInfo protocolInfo = nullptr;
  AddName addName = nullptr;
};

namespace StatListHooks {
SStatListHooks& Hooks();
}  // namespace StatListHooks
