// The frames of the send pipe from the application to the capture tool: u32 L (the byte
// count of what follows), u32 command, L - 4 bytes of payload; words in the machine's
// byte order.
#pragma once

#include "platform/toolbox/MacTypes.h"

namespace NSendToolComm {

enum Command : UInt32 {
  Command_None = '\?\?\?\?',      // placeholder before a command word is read; never sent
  Command_SendOne = 'one!',      // payload: the frame to send once
  Command_Start = 'strt',        // payload: StartParam, then the frame to send periodically
  Command_Stop = 'stop',         // stop periodic sending
  Command_Promiscuous = 'prom',  // close and reopen the capture device
};

struct StartParam {
  StartParam() : mPeriodMilliseconds(0), mPeriodSendCount(0) {}
  StartParam(UInt32 inPeriodMilliseconds, UInt32 inPeriodSendCount)
      : mPeriodMilliseconds(inPeriodMilliseconds), mPeriodSendCount(inPeriodSendCount) {}

  UInt32 mPeriodMilliseconds;
  UInt32 mPeriodSendCount;
};
static_assert(sizeof(StartParam) == 8);

// The largest L the tool reads; longer frames are read and thrown away.
constexpr UInt32 kMaxCommandByteCount = 10240;

}  // namespace NSendToolComm
