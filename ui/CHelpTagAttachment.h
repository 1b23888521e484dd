// Gives its control host the system's help tag, with texts from a 'STR#' list, each
// time the mouse enters it.
#pragma once

#include "platform/powerplant/LAttachment.h"

class CHelpTagAttachment : public LAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("HeAt");

  // The attachment record, then s16 tag side, s16 'STR#' ID, u16 index of the tag text
  // and u16 index of the extended text (0: the tag text).
  explicit CHelpTagAttachment(LStream* inStream);
  ~CHelpTagAttachment() override;

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

 private:
  SInt16 mTagSide = 0;
  SInt16 mStringListID = 0;
  UInt16 mTagIndex = 0;
  UInt16 mExtendedIndex = 0;
};
