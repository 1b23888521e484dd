// The choose-decoder dialog the setup hub shows when the decoder library asks which
// decoder fits a packet.
#pragma once

#include "platform/toolbox/MacTypes.h"

class UDecoderChoice {
 public:
  // Dialog CDecodeManager::kChooseDecoderDialogID over the top commander: a list of the
  // count NUL-separated names (each cut to fit a row), row inDefaultRow (from 1; below 1
  // the first, past the end the last) selected, OK enabled while a row is selected. The
  // 0-based index picked on OK; -1 on Cancel or when the dialog cannot be built.
  static SInt16 ChooseDecoder(SInt16 inCount, const char* inNames, SInt16 inDefaultRow);
};
