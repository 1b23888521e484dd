// An application with documents: New (cmd_New) asks for a new document through a
// create-document request, Open (cmd_Open) lets the user choose files, and open and
// print requests reach OpenDocument and PrintDocument once per file.
#pragma once

#include "platform/ppgui/LApplication.h"

class LDocApplication : public LApplication {
 public:
  LDocApplication() = default;

  virtual void OpenDocument(FSSpec* inMacFSSpec) { (void)inMacFSSpec; }
  virtual void PrintDocument(FSSpec* inMacFSSpec) { (void)inMacFSSpec; }
  virtual LModelObject* MakeNewDocument() { return nullptr; }
  virtual void ChooseDocument() {}

  // Queue the request for the next turn of the loop.
  void SendAEOpenDoc(const FSSpec& inFileSpec);
  void SendAEOpenDocList(const std::vector<FSSpec>& inFileSpecs);
  void SendAEPrintDoc(const FSSpec& inFileSpec);
  void SendAECreateDocument();

  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;

 protected:
  void HandleRequest(const SRequest& inRequest) override;
  void OpenCommandLineDocuments(const std::vector<FSSpec>& inFiles) override;
};
