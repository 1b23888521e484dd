/*
 * Ends a capture in one order. The destructor takes the handler off the setup's current adapter.
 * If the window still exists and takes a buffer, it then has the window drop both. Last it frees
 * handler and buffer, and the window too unless SpareWindow was called.
 */
#include "app/CCaptureSession.h"

#include "app/HubWindows.h"
#include "app/IQuibSetup.h"
#include "capture/CInterface.h"
#include "packets/CPacketBuffer.h"
#include "packets/sink/PacketHandler.h"
#include "platform/ppgui/LWindow.h"

CCaptureSession::CCaptureSession(IQuibSetup& inSetup, std::unique_ptr<CPacketBuffer> inBuffer,
                                 std::unique_ptr<CPacketHandler> inHandler)
    : mSetup(inSetup), mBuffer(std::move(inBuffer)), mHandler(std::move(inHandler)) {}

CCaptureSession::~CCaptureSession() {
  if (CInterface* adapter = mSetup.GetInterface(); adapter != nullptr && mHandler != nullptr) {
    adapter->RemovePacketHandler(mHandler.get());
  }
  // Read before Reset: once the handle is reset, this raw pointer is the only way left to delete
  // the window.
  LWindow* window = mWindow.Get();
  if (auto* user = dynamic_cast<ICaptureBufferUser*>(window)) {
    user->SetBufferAndHandler(nullptr, nullptr);
  }
  mHandler.reset();
  mBuffer.reset();
  mWindow.Reset();
  if (!mWindowSpared) {
    delete window;
  }
}

void CCaptureSession::SetWindow(LWindow* inWindow) {
  mWindow.Reset(inWindow);
  mWindowSpared = false;
}
