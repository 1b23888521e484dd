// The layers of a packet found from its raw bytes, media type and physical medium alone,
// without a packet record; and the byte-order swaps of the foreign file readers.
#pragma once

#include "platform/toolbox/MacTypes.h"

// Each takes the bytes available at inData in *ioLength and returns a pointer into them,
// with *ioLength set to the bytes from there to the end; null (ioLength unchanged) when
// the layer is absent or the bytes are too short.
class PacketLayerUtils {
 public:
  static const UInt8* GetPhysicalLayer(UInt8 mediaType, UInt8 physMedium, const UInt8* inData,
                                       UInt16* ioLength);
  static const UInt8* GetLinkLayer(UInt8 mediaType, UInt8 physMedium, const UInt8* inData,
                                   UInt16* ioLength);
  static const UInt8* GetNetworkLayer(UInt8 mediaType, UInt8 physMedium, const UInt8* inData,
                                      UInt16* ioLength);
  static const UInt8* GetIPHeaderStart(UInt8 mediaType, UInt8 physMedium, const UInt8* inData,
                                       UInt16* ioLength);
  static const UInt8* GetIPDataStart(UInt8 mediaType, UInt8 physMedium, const UInt8* inData,
                                     UInt16* ioLength);
  static const UInt8* GetTCPHeaderStart(UInt8 mediaType, UInt8 physMedium, const UInt8* inData,
                                        UInt16* ioLength);
  static const UInt8* GetUDPHeaderStart(UInt8 mediaType, UInt8 physMedium, const UInt8* inData,
                                        UInt16* ioLength);
  static const UInt8* GetICMPHeaderStart(UInt8 mediaType, UInt8 physMedium, const UInt8* inData,
                                         UInt16* ioLength);
  static const UInt8* GetTCPDataStart(UInt8 mediaType, UInt8 physMedium, const UInt8* inData,
                                      UInt16* ioLength);
  static const UInt8* GetUDPDataStart(UInt8 mediaType, UInt8 physMedium, const UInt8* inData,
                                      UInt16* ioLength);
};

UInt16 SwapWord(UInt16 value);
UInt32 SwapLong(UInt32 value);
