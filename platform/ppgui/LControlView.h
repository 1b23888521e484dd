// A view that is also a control: a Control Manager control (made by the subclass in
// MakeMacControl) fills its frame and is drawn first, and the view's sub-panes lie over
// it (a tabs control holds its panels this way). Value, range, value message and data
// tags are the control's; its value message is broadcast to the view's listeners.
#pragma once

#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LControlPane.h"
#include "platform/ppgui/LView.h"

class LControlImp;

class LControlView : public LView, public LBroadcaster, public LListener {
 public:
  LControlView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, const SControlInfo& inControlInfo,
               ResIDT inTextTraitsID = 0);
  // The pane record and the control record; the image is the frame's size.
  explicit LControlView(LStream* inStream);

  LControlPane* GetControlSubPane() const { return mControlSubPane; }
  LControlImp* GetControlImp() const { return mControlSubPane->GetControlImp(); }
  ControlRef GetMacControl() const { return mControlSubPane->GetMacControl(); }

  SInt32 GetValue() const override { return mControlSubPane->GetValue(); }
  void SetValue(SInt32 inValue) override { mControlSubPane->SetValue(inValue); }
  SInt32 GetMinValue() const { return mControlSubPane->GetMinValue(); }
  SInt32 GetMaxValue() const { return mControlSubPane->GetMaxValue(); }
  void SetMinValue(SInt32 inMinValue) { mControlSubPane->SetMinValue(inMinValue); }
  void SetMaxValue(SInt32 inMaxValue) { mControlSubPane->SetMaxValue(inMaxValue); }
  MessageT GetValueMessage() const { return mControlSubPane->GetValueMessage(); }
  void SetValueMessage(MessageT inMessage) { mControlSubPane->SetValueMessage(inMessage); }
  StringPtr GetDescriptor(Str255 outDescriptor) const override { return mControlSubPane->GetDescriptor(outDescriptor); }
  void SetDescriptor(ConstStringPtr inDescriptor) override { mControlSubPane->SetDescriptor(inDescriptor); }
  void SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize, void* inDataPtr) {
    mControlSubPane->SetDataTag(inPartCode, inTag, inDataSize, inDataPtr);
  }
  void GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* outDataPtr,
                  Size* outDataSize = nullptr) {
    mControlSubPane->GetDataTag(inPartCode, inTag, inBufferSize, outDataPtr, outDataSize);
  }

  // Passes the control's messages on.
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

 protected:
  virtual ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds);
  // Subclasses call it at the end of their constructors.
  void CreateControl();

  // The control record as given (the control may keep another range).
  SControlInfo mControlInfo{};

 private:
  class SubPane;
  struct StreamInfo {
    SPaneInfo pane;
    SViewInfo view;
    SControlInfo control;
  };
  static StreamInfo ReadStreamInfo(LStream* inStream);
  explicit LControlView(const StreamInfo& inInfo);
  void MakeSubPane(const SControlInfo& inControlInfo, ResIDT inTextTraitsID);

  LControlPane* mControlSubPane = nullptr;
};
