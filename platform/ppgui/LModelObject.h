// The base of objects that scripts could address (documents, windows, lists). Only the
// model kind is kept: this system has no scripting and records no Apple events.
#pragma once

#include "platform/toolbox/MacTypes.h"

using DescType = FourCharCode;
using AEEventClass = FourCharCode;
using AEEventID = FourCharCode;

class LModelObject {
 public:
  LModelObject() = default;
  virtual ~LModelObject() = default;

  DescType GetModelKind() const { return mModelKind; }
  void SetModelKind(DescType inKind) { mModelKind = inKind; }

  // Would send an Apple event to this object (and record it); there is no recording
  // here, so an event that is not to be executed changes nothing.
  void SendSelfAE(AEEventClass inEventClass, AEEventID inEventID, Boolean inExecute);

 private:
  DescType mModelKind = 0;
};
