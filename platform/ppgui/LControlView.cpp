/*
 * Builds a view whose control part is a private SubPane, an LControlPane covering the view's frame
 * whose MakeMacControl calls the view's own virtual MakeMacControl. The view's value, range, title
 * and data tag calls go to that sub-pane. The view listens to the sub-pane and passes each message
 * on to its own listeners. Subclasses call CreateControl at the end of their constructors, when
 * their MakeMacControl override is in place.
 */
#include "platform/ppgui/LControlView.h"

#include "platform/powerplant/LStream.h"

// The control part of the view: a control pane over the whole frame whose control the
// view makes.
class LControlView::SubPane : public LControlPane {
 public:
  SubPane(LControlView* inOwner, const SPaneInfo& inPaneInfo, const SControlInfo& inControlInfo,
          ResIDT inTextTraitsID)
      : LControlPane(inPaneInfo, inControlInfo, inTextTraitsID), mOwner(inOwner) {}
  using LControlPane::CreateControl;

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override {
    return mOwner->MakeMacControl(inWindow, inBounds);
  }

 private:
  LControlView* mOwner;
};

LControlView::LControlView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, const SControlInfo& inControlInfo,
                           ResIDT inTextTraitsID)
    : LView(inPaneInfo, inViewInfo), mControlInfo(inControlInfo) {
  MakeSubPane(inControlInfo, inTextTraitsID);
}

LControlView::StreamInfo LControlView::ReadStreamInfo(LStream* inStream) {
  StreamInfo info{};
  LPane::ReadPaneInfo(inStream, info.pane);
  LControl::ReadControlInfo(inStream, info.control);
  // The stream holds no view record: the image is the frame's size, unscrolled, with one-pixel
  // scroll units.
  info.view.imageSize = SDimension32{info.pane.width, info.pane.height};
  info.view.scrollPos = SPoint32{0, 0};
  info.view.scrollUnit = SPoint32{1, 1};
  info.view.reconcileOverhang = false;
  return info;
}

// Delegating lets the stream be read once, into StreamInfo, before LView is built from it.
LControlView::LControlView(LStream* inStream) : LControlView(ReadStreamInfo(inStream)) {}

LControlView::LControlView(const StreamInfo& inInfo) : LView(inInfo.pane, inInfo.view), mControlInfo(inInfo.control) {
  // The stream form has no text traits, so the ID is 0.
  MakeSubPane(inInfo.control, 0);
}

void LControlView::MakeSubPane(const SControlInfo& inControlInfo, ResIDT inTextTraitsID) {
  SPaneInfo info{};
  info.paneID = 0;
  info.width = mFrameSize.width;
  info.height = mFrameSize.height;
  info.visible = true;
  info.enabled = true;
  // Bound on all four sides at (0, 0) with the frame's size, the sub-pane keeps covering the frame
  // when it resizes.
  info.bindings = SBooleanRect{true, true, true, true};
  info.left = 0;
  info.top = 0;
  info.userCon = 0;
  info.superView = this;
  mControlSubPane = new SubPane(this, info, inControlInfo, inTextTraitsID);
  // Listening here is what relays the control's value message through ListenToMessage.
  mControlSubPane->AddListener(this);
}

ControlRef LControlView::MakeMacControl(WindowRef, const Rect&) { return nullptr; }

// The cast holds because MakeSubPane always makes a SubPane.
void LControlView::CreateControl() { static_cast<SubPane*>(mControlSubPane)->CreateControl(); }

void LControlView::ListenToMessage(MessageT inMessage, void* ioParam) { BroadcastMessage(inMessage, ioParam); }
