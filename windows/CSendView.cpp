/*
 * Shows how fast the current adapter sends and turns the panel's buttons into send commands. The
 * constructor installs a Time Manager task, and SetContext primes it and starts idling. Each time
 * the task fires it only sets a flag; SpendTime then samples the adapter on the main thread
 * through UpdateSendValues and refreshes the packet, load and total panes. Baselines hold the
 * counters from the previous sample, so each sample shows what was sent since then. DoCleanup,
 * also run by the destructor, detaches and removes the task and stops idling.
 */
#include "windows/CSendView.h"

#include <cmath>
#include <limits>

#include "app/IQuibSetup.h"
#include "capture/CInterface.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UStringUtils.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LControl.h"
#include "platform/resources/Resources.h"
#include "stats/CStatContext.h"
#include "ui/CBorderAttachment.h"

namespace {


// The counts since the previous sample. A count below its baseline was reset (or
// belongs to another adapter): all of it is new.
UInt64 Since(UInt64 inNow, UInt64 inBaseline) { return inNow >= inBaseline ? inNow - inBaseline : inNow; }

}  // namespace

CSendView::CSendView(LStream* inStream) : LView(inStream) {
  // mView lets TimerProc get from the task back to the view.
  mTimerTask.mTask.tmAddr = &CSendView::TimerProc;
  mTimerTask.mView = this;
  // The task is installed here but does not run until SetContext primes it. mTaskInstalled records
  // whether installation succeeded.
  mTaskInstalled = InsTime(&mTimerTask.mTask) == noErr;
}

CSendView::~CSendView() { DoCleanup(); }

void CSendView::FinishCreateSelf() {
  LView* super = GetSuperView();
  // The enclosing view's pane ID serves as the resource ID whose controls are linked to this
  // listener; without a superview, kLayoutID is used.
  UReanimator::LinkListenerToBroadcasters(this, this, super != nullptr ? ResIDT(super->GetPaneID()) : kLayoutID);
  LPane* frame = FindPaneByID(kFramePane);
  if (frame == nullptr) {
    ULog4Cpp::Signal("!(p != 0)", PP_FAIL_WHERE__);
  } else {
    // The frame gets a one-pixel black border and a 3D attachment. A missing frame pane is only
    // signalled.
    PenState pen{};
    pen.pnSize = Point{1, 1};
    pen.pnMode = 0;  // srcCopy
    GetQDGlobalsBlack(&pen.pnPat);
    frame->AddAttachment(new CBorderAttachment(&pen));
    frame->AddAttachment(new C3DAttachment(false));
  }
  if (LCommander* super = GetSuperCommander()) {
    // Makes this panel the latent subcommander of its super commander.
    super->SetLatentSub(this);
  }
}

CInterface* CSendView::Adapter() const { return mSetup != nullptr ? mSetup->GetInterface() : nullptr; }

void CSendView::SetContext(CStatContext*, IQuibSetup* inSetup) {
  // A null setup keeps the previous one and does nothing else.
  if (inSetup == nullptr) {
    ULog4Cpp::Signal("!(inSetup != 0)", PP_FAIL_WHERE__);
    return;
  }
  mSetup = inSetup;
  // The button title, fields and button states are refreshed before the adapter check, so they
  // also show the no-adapter state.
  SendToggled();
  UpdateButtons();
  CInterface* adapter = Adapter();
  if (adapter == nullptr) {
    return;
  }
  UInt32 period = 0;
  UInt32 count = 0;
  adapter->GetSendInterval(period, count);
  SetValueForPaneID(kPeriodField, SInt32(period));
  SetValueForPaneID(kCountField, SInt32(count));
  // The baselines start at the current counters, so the first sample shows only what is sent after
  // this point.
  mByteBaseline = adapter->GetSentBytes();
  mPacketBaseline = adapter->GetSentPackets();
  if (mTaskInstalled) {
    // The first sample falls due one second later.
    PrimeTime(TMTaskAsQElem(&mTimerTask.mTask), kSampleMilliseconds);
  }
  StartIdling();
}

void CSendView::TimerProc(TMTask* inTask) {
  // This cast works because mTask is the first member of SendTimerTask, so the task's address is
  // the struct's address.
  auto* task = reinterpret_cast<SendTimerTask*>(inTask);
  if (task->mView != nullptr) {
    // The adapter belongs to the main thread (the hub may replace it at any time): the
    // sample is taken there, at the next idle time.
    task->mView->mSampleDue = true;
  }
  // The task is re-primed on every firing, giving one sample request per second.
  PrimeTime(TMTaskAsQElem(inTask), kSampleMilliseconds);
}

void CSendView::UpdateSendValues() {
  CInterface* adapter = Adapter();
  if (adapter == nullptr) {
    return;
  }
  const UInt64 bytes = adapter->GetSentBytes();
  const UInt64 packets = adapter->GetSentPackets();
  // For example, baseline 1000 and now 1500 give 500; a counter reset to 200 gives 200.
  mBytesLastPeriod = Since(bytes, mByteBaseline);
  mPacketsLastPeriod = Since(packets, mPacketBaseline);
  mByteBaseline = bytes;
  mPacketBaseline = packets;
  // The panes are redrawn at the next SpendTime.
  mUpdatePending = true;
}

SInt32 CSendView::LoadPercent(UInt64 inBytes, UInt32 inMaxBytesPerSecond) {
  if (inMaxBytesPerSecond == 0) {
    return 0;
  }
  // For example, 250000 bytes against 1000000 per second give 25, and 9999 against 10000 truncates
  // to 99. Results too large for SInt32 are clamped.
  const double percent = std::trunc(100.0 * double(inBytes) / double(inMaxBytesPerSecond));
  return percent >= double(std::numeric_limits<SInt32>::max()) ? std::numeric_limits<SInt32>::max() : SInt32(percent);
}

void CSendView::SpendTime(const EventRecord&) {
  // exchange reads and clears the flag in one step, so a request the task sets after this point
  // waits for the next idle call.
  if (mSampleDue.exchange(false)) {
    UpdateSendValues();
  }
  CInterface* adapter = Adapter();
  if (mUpdatePending) {
    mUpdatePending = false;
    // Only the low 32 bits of the period's packet count are shown.
    SetValueForPaneID(kPacketsPane, SInt32(UInt32(mPacketsLastPeriod)));
    CStatContext* context = mSetup != nullptr ? mSetup->GetStatContext() : nullptr;
    const UInt32 capacity = context != nullptr ? context->GetMaxBytesPerSecond() : 0;
    // The load is 0 without a statistics context or a known capacity.
    SetValueForPaneID(kLoadPane, LoadPercent(mBytesLastPeriod, capacity));
    if (LPane* total = FindPaneByID(kTotalPane)) {
      Str255 text;
      ULongNumToString(adapter != nullptr ? adapter->GetSentPackets() : 0, text);
      total->SetDescriptor(text);
    }
    SendToggled();
    UpdateButtons();
  }
  // Catches an adapter that stopped sending on its own, so the button title returns to its start
  // state.
  if (adapter != nullptr && !adapter->IsSending() && mWasSending) {
    SendToggled();
  }
}

void CSendView::SendToggled() {
  CInterface* adapter = Adapter();
  const bool sending = adapter != nullptr && adapter->IsSending();
  Str255 title;
  // The start/stop button shows the stop title while sending and the start title otherwise.
  GetIndString(title, kTitlesStringList, sending ? kStopTitle : kStartTitle);
  if (LPane* button = FindPaneByID(kStartStopButton)) {
    button->SetDescriptor(title);
  }
  for (PaneIDT id : {kPeriodField, kCountField}) {
    if (LPane* field = FindPaneByID(id)) {
      // The rate fields are locked while sending and editable otherwise.
      if (sending) {
        field->Disable();
      } else {
        field->Enable();
      }
    }
  }
  // Remembered for the stop check in SpendTime.
  mWasSending = sending;
}

void CSendView::GetSendSettings(UInt32& outPeriodMilliseconds, UInt32& outPerPeriodCount) const {
  // The defaults are written back into the fields, hence the const_cast.
  auto* self = const_cast<CSendView*>(this);
  SInt32 period = self->GetValueForPaneID(kPeriodField);
  // Zero or negative values become the defaults, 1000 ms and 5 packets.
  if (period <= 0) {
    period = SInt32(kDefaultPeriod);
    self->SetValueForPaneID(kPeriodField, period);
  }
  SInt32 count = self->GetValueForPaneID(kCountField);
  if (count <= 0) {
    count = SInt32(kDefaultCount);
    self->SetValueForPaneID(kCountField, count);
  }
  outPeriodMilliseconds = UInt32(period);
  outPerPeriodCount = UInt32(count);
}

void CSendView::ListenToMessage(MessageT inMessage, void*) {
  // Buttons become commands sent to the current target, or to this panel when there is none, so
  // the command chain decides who handles them.
  LCommander* target = LCommander::GetTarget();
  if (target == nullptr) {
    target = this;
  }
  switch (inMessage) {
    case msg_SendOne:
      target->ProcessCommand(cmd_TransmitOne, nullptr);
      break;
    case msg_StartStop:
      target->ProcessCommand(cmd_StartStop, nullptr);
      break;
    case msg_Edit:
      target->ProcessCommand(cmd_EditSendPacket, nullptr);
      break;
    case msg_Reset:
      if (CInterface* adapter = Adapter()) {
        adapter->ResetSendCounts();
        // After the reset the baselines restart at 0, so the next sample counts from the cleared
        // counters.
        mByteBaseline = 0;
        mPacketBaseline = 0;
      }
      break;
    default:
      break;
  }
}

void CSendView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                  Str255 outName) {
  // The base class decides whether the command is enabled, and the matching button only mirrors
  // that. Other commands return right after the base call.
  LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  PaneIDT pane = 0;
  switch (inCommand) {
    case cmd_StartStop: pane = kStartStopButton; break;
    case cmd_TransmitOne: pane = kSendOneButton; break;
    case cmd_EditSendPacket: pane = kEditButton; break;
    default: return;
  }
  if (LPane* button = FindPaneByID(pane)) {
    if (outEnabled) {
      button->Enable();
    } else {
      button->Disable();
    }
  }
}

// The buttons follow their commands' status also when no menu asks for it.
void CSendView::UpdateButtons() {
  // The status values are discarded; the call is made for FindCommandStatus's effect on the
  // buttons.
  for (CommandT command : {cmd_StartStop, cmd_TransmitOne, cmd_EditSendPacket}) {
    Boolean enabled = false;
    Boolean usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    FindCommandStatus(command, enabled, usesMark, mark, name);
  }
}

void CSendView::DoCleanup() {
  // Cleared first, so a task that fires meanwhile no longer touches the view.
  mTimerTask.mView = nullptr;
  // The flag keeps removal to one time, since DoCleanup also runs from the destructor.
  if (mTaskInstalled) {
    mTaskInstalled = false;
    RmvTime(TMTaskAsQElem(&mTimerTask.mTask));
  }
  StopIdling();
}
