/*
 * Starts a decode cursor at offset zero over the given packet.
 */
#include "decode/CDecodeState.h"

CDecodeState::CDecodeState(UInt32 options, const DECODE_PACKET* packet)
    : m_nOptions(options), m_pPacket(packet) {}
