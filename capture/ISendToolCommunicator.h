// ISendToolCommunicator: the application's client of the capture tool's send side.
#pragma once

#include <functional>
#include <string>

#include "platform/toolbox/MacTypes.h"

class CRingBufferContiguous;

class ISendToolCommunicator {
 public:
  ISendToolCommunicator() = default;
  ISendToolCommunicator(const ISendToolCommunicator&) {}
  ISendToolCommunicator& operator=(const ISendToolCommunicator&) { return *this; }
  virtual ~ISendToolCommunicator() = default;

  // The ring in which the tool answers (status records, capture/SToolStatus.h).
  virtual CRingBufferContiguous& GetFeedbackBuffer() = 0;
  // Sends the frame (without frame check sequence) once.
  virtual void SendOnePacket(const void* inPacketData, unsigned long inByteCount) = 0;
  // Sends the frame inPerPeriodCount times every inPeriodMilliseconds until StopSending.
  virtual void StartSending(const void* inPacketData, unsigned long inByteCount,
                            unsigned long inPeriodMilliseconds,
                            unsigned long inPerPeriodCount) = 0;
  virtual void StopSending() = 0;
  // Makes the tool close and reopen the capture device.
  virtual void ResetPromiscuousMode() = 0;

  // Called with the frame's byte count once a frame of SendOnePacket has been handed to
  // the tool (not when it was queued), on whatever thread hands it over.
  using SentFn = std::function<void(unsigned long inByteCount)>;
  virtual void SetSentHandler(SentFn inSent) { (void)inSent; }
  // Why nothing more is sent (the tool never took the frames, or went away); empty while
  // sending works.
  virtual std::string GetFailure() { return std::string(); }
};
