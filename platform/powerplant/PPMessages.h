// Message numbers of the class library: broadcast, attachment and dialog messages.
#pragma once

#include "platform/powerplant/PPTypes.h"

constexpr MessageT msg_Nothing = 0;
// An attachment with this message executes for every message.
constexpr MessageT msg_AnyMessage = -2;

// Messages a host sends to its attachments.
constexpr MessageT msg_Event = 810;          // param: EventRecord*
constexpr MessageT msg_DrawOrPrint = 811;    // param: Rect* (frame in local coordinates)
constexpr MessageT msg_Click = 812;          // param: mouse-down event
// param: the command-status record, whose first field points at the enabled flag
constexpr MessageT msg_CommandStatus = 815;
constexpr MessageT msg_MouseEntered = 817;
constexpr MessageT msg_MouseLeft = 818;
constexpr MessageT msg_MouseWithin = 819;

// Dialog buttons.
constexpr MessageT msg_OK = 900;
constexpr MessageT msg_Cancel = 901;
