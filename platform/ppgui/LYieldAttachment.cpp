/*
 * Each msg_Event the host executes hands control to other threads.
 */
#include "platform/ppgui/LYieldAttachment.h"

#include "platform/ppgui/LThread.h"

LYieldAttachment::LYieldAttachment(SInt32) : LAttachment(msg_Event, true) {}

void LYieldAttachment::ExecuteSelf(MessageT, void*) { LThread::Yield(); }
