/*
 * Acts on its host's key presses. Home and End scroll to the top and bottom of the view's image
 * while keeping the horizontal position, and Page Up and Page Down scroll by a page, all pinned to
 * the image. mExecuteHost is cleared only for these four keys, so every other key still reaches
 * the host.
 */
#include "platform/ppgui/LKeyScrollAttachment.h"

#include <algorithm>

#include "platform/ppgui/LView.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/PPKeyCodes.h"

LKeyScrollAttachment::LKeyScrollAttachment(LView* inViewToScroll)
    : LAttachment(msg_KeyPress, true), mViewToScroll(inViewToScroll) {}

LKeyScrollAttachment::LKeyScrollAttachment(LStream* inStream)
    : LAttachment(inStream), mViewToScroll(LPane::GetDefaultView()) {
  mMessage = msg_KeyPress;
}

void LKeyScrollAttachment::ExecuteSelf(MessageT, void* ioParam) {
  mExecuteHost = true;
  if (mViewToScroll == nullptr || ioParam == nullptr) {
    return;
  }
  const auto* event = static_cast<const EventRecord*>(ioParam);
  SDimension16 frame;
  SDimension32 image;
  SPoint32 unit, position;
  mViewToScroll->GetFrameSize(frame);
  mViewToScroll->GetImageSize(image);
  mViewToScroll->GetScrollUnit(unit);
  mViewToScroll->GetScrollPosition(position);
  // A frame 200 high with a 16-pixel unit pages by 184; a frame shorter than two units still pages
  // by one unit.
  const SInt32 page = std::max<SInt32>(frame.height - unit.v, unit.v);
  switch (UInt8(event->message & 0xFF)) {
    case char_Home:
      mViewToScroll->ScrollPinnedImageTo(position.h, 0, true);
      break;
    case char_End:
      mViewToScroll->ScrollPinnedImageTo(position.h, image.height - frame.height, true);
      break;
    case char_PageUp:
      mViewToScroll->ScrollPinnedImageBy(0, -page, true);
      break;
    case char_PageDown:
      mViewToScroll->ScrollPinnedImageBy(0, page, true);
      break;
    default:
      return;
  }
  mExecuteHost = false;
}
