// The main thread's thread object, made once by the application before its threads.
// Deleting it waits (yielding) until every thread has finished and been deleted.
#pragma once

#include "platform/ppgui/LThread.h"

class UMainThread : public LThread {
 public:
  UMainThread();
  ~UMainThread() override;

 protected:
  void* Run() override { return nullptr; }
};
