/*
 * Builds the pane's Mac control as an icon control sized to the pane's local frame. It shows the
 * icon read from the package root. Any failure throws its error code.
 */
#include "ui/CIconControl.h"

#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/Icons.h"

namespace {
log4cpp::Category* gIconControlLog = &log4cpp::Category::getInstance("CIconControl");
}

CIconControl::CIconControl(LStream* inStream) : CControlPane(inStream) {}

CIconControl::~CIconControl() = default;

ControlRef CIconControl::MakeMacControl() {
  gIconControlLog->debug("CIconControl::MakeMacControl() this=%p", static_cast<void*>(this));
  const FSSpec bundle = UFileLocator::PackageRoot();
  IconRef icon = nullptr;
  // The icon is taken from the package root's file-system spec.
  const OSErr iconErr = GetIconRefFromFile(&bundle, &icon, nullptr);
  if (iconErr != noErr) ThrowCode_(iconErr);
  Rect frame;
  CalcLocalFrameRect(frame);
  ControlButtonContentInfo content{};
  content.contentType = kControlContentIconRef;
  content.u.iconRef = icon;
  ControlRef control = nullptr;
  const OSStatus status = CreateIconControl(GetMacWindow(), &frame, &content, true, &control);
  // The control holds its own reference.
  ReleaseIconRef(icon);
  // The icon reference is released before the status check, so a failed creation also gives it
  // back.
  if (status != noErr) ThrowCode_(status);
  return control;
}
