/*
 * Loads and draws an icon chosen by resource type and ID. 'cicn' and 'ICON' icons are loaded into
 * mIconHandle, which the pane owns; ReleaseIcon frees it before each reload and in the destructor.
 * 'ICN#' icons keep no handle and are plotted by ID at draw time. Any other type draws a
 * light-grey framed placeholder. A missing resource makes construction or a setter throw.
 */
#include "ui/CIconPane.h"

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace {
constexpr UInt32 kColorIcon = FOUR_CHAR_CODE("cicn");
constexpr UInt32 kPlainIcon = FOUR_CHAR_CODE("ICON");
constexpr UInt32 kIconFamily = FOUR_CHAR_CODE("ICN#");

// Throws with the text of the failing call; each caller passes the text that matches its case.
[[noreturn]] void Fail(const char* inName) { ULog4Cpp::ThrowNull(inName, "LoadIcon", "CIconPane.cpp", __LINE__); }
}  // namespace

CIconPane::CIconPane() = default;

CIconPane::CIconPane(const SPaneInfo& inPaneInfo, UInt32 inGraphicsType, SInt16 inIconID, SInt16 inAlignment,
                     SInt16 inIconState, SInt16 inIconLabel)
    : LPane(inPaneInfo),
      mGraphicsType(inGraphicsType),
      mIconID(inIconID),
      mAlignment(inAlignment),
      mIconState(inIconState),
      mIconLabel(inIconLabel) {
  // Loading right away means a missing icon throws during construction.
  LoadIcon(mIconID, false);
}

CIconPane::CIconPane(LStream* inStream) : LPane(inStream) {
  *inStream >> mGraphicsType >> mIconID >> mAlignment >> mIconState >> mIconLabel;
  LoadIcon(mIconID, false);
}

CIconPane::~CIconPane() { ReleaseIcon(); }

CIconPane* CIconPane::CreateIconPaneStream(LStream* inStream) { return new CIconPane(inStream); }

void CIconPane::LoadIcon(SInt16 inIconID, bool inFromSetter) {
  if (mGraphicsType == kColorIcon) {
    // The colour icon handle is the pane's own and is freed with DisposeCIcon.
    mIconHandle = GetCIcon(inIconID);
    if (mIconHandle == nullptr) {
      Fail(inFromSetter ? "mIconHandle = (Handle)GetCIcon(inIconID)" : "mIconHandle = (Handle)GetCIcon(mIconID)");
    }
  } else if (mGraphicsType == kPlainIcon) {
    Handle icon = GetIcon(inIconID);
    if (icon == nullptr) {
      Fail(inFromSetter ? "mIconHandle = GetIcon(inIconID)" : "mIconHandle = GetIcon(mIconID)");
    }
    // Detaching makes the resource a plain handle owned by the pane, which ReleaseIcon frees with
    // DisposeHandle.
    DetachResource(icon);
    // ResError reports how the detach went; on error the handle is not stored.
    const OSErr err = ResError();
    if (err != noErr) ThrowCode_(err);
    mIconHandle = icon;
  }
}

void CIconPane::ReleaseIcon() {
  // With no handle there is nothing to release. This covers 'ICN#', other types, and a pane where
  // nothing is loaded yet.
  if (mIconHandle == nullptr) return;
  if (mGraphicsType == kColorIcon) {
    DisposeCIcon(static_cast<CIconHandle>(mIconHandle));
  } else if (mGraphicsType == kPlainIcon) {
    DisposeHandle(static_cast<Handle>(mIconHandle));
  }
  mIconHandle = nullptr;
}

void CIconPane::SetGraphicsType(UInt32 inGraphicsType) {
  // The old handle is released under the old type, before mGraphicsType changes, so the matching
  // dispose call is used.
  ReleaseIcon();
  mGraphicsType = inGraphicsType;
  LoadIcon(mIconID, false);
}

void CIconPane::SetIconID(SInt16 inIconID) {
  mIconID = inIconID;
  // For 'ICN#' and other types only the ID is stored, and it is read at draw time.
  if (mGraphicsType != kColorIcon && mGraphicsType != kPlainIcon) return;
  ReleaseIcon();
  LoadIcon(inIconID, true);
}

void CIconPane::DrawSelf() {
  const StColorPenState saver;
  // Normalize sets a plain pen and colours for the plot or placeholder; the saver restores the
  // caller's state afterwards.
  StColorPenState::Normalize();
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  if (mGraphicsType == kIconFamily) {
    // The transform passed is the state plus the label.
    PlotIconID(&frame, mAlignment, IconTransformType(mIconState + mIconLabel), mIconID);
    return;
  }
  if (mIconHandle != nullptr && mGraphicsType == kColorIcon) {
    PlotCIcon(&frame, static_cast<CIconHandle>(mIconHandle));
    return;
  }
  if (mIconHandle != nullptr && mGraphicsType == kPlainIcon) {
    PlotIcon(&frame, static_cast<Handle>(mIconHandle));
    return;
  }
  // This placeholder is reached for an unknown type or when no handle is loaded.
  Pattern lightGrey;
  GetQDGlobalsLightGray(&lightGrey);
  FillRect(&frame, &lightGrey);
  FrameRect(&frame);
}
