/*
 * Turns requests to open, print or create documents into posted requests and carries them out
 * later in HandleRequest, which calls the application's virtual OpenDocument, PrintDocument and
 * MakeNewDocument. New and Open are always enabled; New goes through a posted request, while Open
 * calls ChooseDocument directly.
 */
#include "platform/ppgui/LDocApplication.h"

#include <exception>
#include <string>

#include "platform/powerplant/LException.h"
#include "platform/ppgui/PPCommands.h"

void LDocApplication::SendAEOpenDoc(const FSSpec& inFileSpec) {
  PostRequest(SRequest{ERequest::OpenDocuments, {inFileSpec}});
}

void LDocApplication::SendAEOpenDocList(const std::vector<FSSpec>& inFileSpecs) {
  PostRequest(SRequest{ERequest::OpenDocuments, inFileSpecs});
}

void LDocApplication::SendAEPrintDoc(const FSSpec& inFileSpec) {
  PostRequest(SRequest{ERequest::PrintDocuments, {inFileSpec}});
}

void LDocApplication::SendAECreateDocument() { PostRequest(SRequest{ERequest::CreateDocument, {}}); }

// Files from the command line take the same path as an open request.
void LDocApplication::OpenCommandLineDocuments(const std::vector<FSSpec>& inFiles) { SendAEOpenDocList(inFiles); }

void LDocApplication::HandleRequest(const SRequest& inRequest) {
  switch (inRequest.kind) {
    case ERequest::OpenDocuments:
      // A file whose opening fails stops none of the others; its failure is told by its name.
      for (FSSpec spec : inRequest.files) {
        try {
          OpenDocument(&spec);
        } catch (const LException& e) {
          // Its own words when it has them, else its code.
          const ConstStringPtr words = e.GetErrorString();
          // The error string is a Pascal string; when it is empty the text is built from the code,
          // e.g. code 5 gives "error 5".
          ReportUnusableDocument(FSpGetDiskName(&spec), words[0] != 0 ? std::string(words + 1, words + 1 + words[0])
                                                                      : "error " + std::to_string(e.GetErrorCode()));
        } catch (const std::exception& e) {
          ReportUnusableDocument(FSpGetDiskName(&spec), e.what());
        }
      }
      break;
    case ERequest::PrintDocuments:
      // Printing failures are not caught here, so a throw stops the remaining files.
      for (FSSpec spec : inRequest.files) {
        PrintDocument(&spec);
      }
      break;
    case ERequest::CreateDocument:
      MakeNewDocument();
      break;
    default:
      // Other kinds are the application base's.
      LApplication::HandleRequest(inRequest);
      break;
  }
}

Boolean LDocApplication::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_New:
      SendAECreateDocument();
      return true;
    case cmd_Open:
      ChooseDocument();
      return true;
    default:
      // Other commands go to the application base.
      return LApplication::ObeyCommand(inCommand, ioParam);
  }
}

void LDocApplication::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                        UInt16& outMark, Str255 outName) {
  switch (inCommand) {
    case cmd_New:
    case cmd_Open:
      outEnabled = true;
      break;
    default:
      LApplication::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
      break;
  }
}
