// One capture: the window, the packet buffer it shows and the handler that fills the
// buffer from the hub's adapter. The session owns the three and ends them in one order:
// the handler leaves the adapter, the window lets go of buffer and handler, then the
// handler, the buffer and the window are deleted. The window is held by a weak handle:
// a window that went first is left alone.
#pragma once

#include <memory>

#include "app/CWindowHandle.h"

class CPacketBuffer;
class CPacketHandler;
class IQuibSetup;
class LWindow;

class CCaptureSession {
 public:
  // inSetup's current adapter is the one the handler leaves at the end; the setup
  // outlives the session.
  CCaptureSession(IQuibSetup& inSetup, std::unique_ptr<CPacketBuffer> inBuffer,
                  std::unique_ptr<CPacketHandler> inHandler);
  ~CCaptureSession();
  CCaptureSession(const CCaptureSession&) = delete;
  CCaptureSession& operator=(const CCaptureSession&) = delete;

  CPacketBuffer* GetBuffer() const { return mBuffer.get(); }
  CPacketHandler* GetHandler() const { return mHandler.get(); }
  // Null before SetWindow and once the window went.
  LWindow* GetWindow() const { return mWindow.Get(); }
  // The window that shows the buffer; the session's end deletes it.
  void SetWindow(LWindow* inWindow);
  // The window is being closed by whoever closes it: the session's end still has it let
  // go of buffer and handler, and leaves deleting it to the closer.
  void SpareWindow() { mWindowSpared = true; }

 private:
  IQuibSetup& mSetup;
  std::unique_ptr<CPacketBuffer> mBuffer;
  std::unique_ptr<CPacketHandler> mHandler;
  CWindowHandle mWindow;
  bool mWindowSpared = false;
};
