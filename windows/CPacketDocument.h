// The document of a packet file of the program's own format: the file opened read-only,
// read by the packet-file reader, and shown in a window (layout 1400) whose packet-buffer
// view gives the packet list and statistics as a capture window's does, over the file.
// The document owns its window, its file stream and the file buffer; closing the window
// ends the document at the next idle turn.
#pragma once

#include <memory>

#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LModelObject.h"

struct FSSpec;
class CPacketBufferView;
class CSkelvarFileBuffer;
class IQuibSetup;
class LFile;
class LWindow;

class CPacketDocument : public LModelObject, public LCommander, public LListener, public LPeriodical {
 public:
  static constexpr ResIDT kWindowID = 1400;
  static constexpr PaneIDT kPacketBufferViewPane = 14;

  // A null setup is a null-pointer failure; the window is made but not shown.
  CPacketDocument(IQuibSetup* inSetup, FSSpec* inFile);
  ~CPacketDocument() override;

  // OpenFile, then the window is shown when it succeeded.
  bool DoOpen();
  // Reads the file; false (after an alert where the user should know why) when it
  // cannot be shown.
  bool OpenFile();
  // "Untitled", or "Untitled n" for the first free n.
  void NameNewDoc();

  LFile* GetFile() const;
  void SetFile(LFile* inFile);
  LWindow* GetWindow() const { return mWindow; }
  CPacketBufferView* GetPacketBufferView() const { return mPacketBufferView; }
  CSkelvarFileBuffer* GetPacketBuffer() const { return mPacketBuffer.get(); }
  bool IsSpecified() const { return mSpecified; }

  // The maker the setup hub and the application use: an opened document of the file
  // (null when it cannot be read), or a new document without a file.
  static LModelObject* MakeDocument(IQuibSetup* inSetup, FSSpec* inFile);

  Boolean AllowSubRemoval(LCommander* inSub) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void SpendTime(const EventRecord& inMacEvent) override;

 private:
  IQuibSetup* mSetup;
  LWindow* mWindow = nullptr;
  CPacketBufferView* mPacketBufferView = nullptr;
  std::unique_ptr<LFile> mFile;
  std::unique_ptr<CSkelvarFileBuffer> mPacketBuffer;
  bool mSpecified = false;
};
