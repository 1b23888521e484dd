/*
 * Opens and shows a packet file in its own window, or makes a new untitled window. The constructor
 * makes the window with the setup hub as its commander, finds the packet-buffer view in it and
 * takes ownership of a file stream when a file is given. MakeDocument then either names and shows
 * the new window or calls DoOpen, which calls OpenFile and shows the window only on success.
 * OpenFile checks the file's format, builds the file buffer over the stream, hands it to the view
 * and the plug-in manager, and titles the window. When the window is removed, the document drops
 * its pointers and idles, and its next SpendTime deletes it.
 */
#include "windows/CPacketDocument.h"

#include <cstring>
#include <string>

#include "app/IQuibSetup.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "packets/files/CSkelvarFileBuffer.h"
#include "platform/files/Files.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/powerplant/LFileStream.h"
#include "platform/ppgui/LWindow.h"
#include "platform/resources/Resources.h"
#include "plugins/CPluginManager.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"
#include "windows/CPacketBufferView.h"
#include "windows/UWindowPlacement.h"

namespace {

log4cpp::Category& PacketDocumentLog() { return log4cpp::Category::getInstance("CPacketDocument"); }

constexpr UInt32 kCacheSize = 0x40000;

// The title in UTF-8: a file's own name, whole, whatever its length or characters.
void SetTitle(LWindow& window, const std::string& title) { window.SetTitleUTF8(title); }

}  // namespace

// Under the hub, so that the hub's commands reach it from the document's window and the
// hub deletes the document while the services its views use still exist.
CPacketDocument::CPacketDocument(IQuibSetup* inSetup, FSSpec* inFile)
    : LCommander(inSetup != nullptr ? static_cast<LCommander*>(inSetup) : LCommander::GetTopCommander()),
      mSetup(inSetup) {
  // With a null setup the base commander was already given the top commander; this throw ends
  // construction before any window is made.
  if (inSetup == nullptr) ULog4Cpp::ThrowNull("inSetup", PP_FAIL_WHERE__);
  mWindow = LWindow::CreateWindow(kWindowID, this);
  if (mWindow == nullptr) ULog4Cpp::ThrowNull("mWindow", PP_FAIL_WHERE__);
  UKitchenSink::DuckTheDock(*mWindow);
  UWindowPlacement::Stagger(*mWindow);
  // Null when pane 14 is missing or is not a packet-buffer view; OpenFile checks for that before
  // using it.
  mPacketBufferView = dynamic_cast<CPacketBufferView*>(mWindow->FindPaneByID(kPacketBufferViewPane));
  if (inFile != nullptr) SetFile(new LFileStream(*inFile));
}

CPacketDocument::~CPacketDocument() {
  // SpendTime may delete this, so the periodical must stop before the members go.
  StopIdling();
  // The window and its views go before the buffer they show.
  delete mWindow;
  mWindow = nullptr;
  mPacketBuffer.reset();
}

LModelObject* CPacketDocument::MakeDocument(IQuibSetup* inSetup, FSSpec* inFile) {
  // Held by a unique_ptr so that a throw or a failed open deletes the document, and its unshown
  // window with it.
  auto document = std::make_unique<CPacketDocument>(inSetup, inFile);
  if (inFile == nullptr) {
    document->NameNewDoc();
    document->mWindow->Show();
    return document.release();
  }
  if (!document->DoOpen()) return nullptr;
  return document.release();
}

LFile* CPacketDocument::GetFile() const { return mFile.get(); }

void CPacketDocument::SetFile(LFile* inFile) { mFile.reset(inFile); }

bool CPacketDocument::DoOpen() {
  if (!OpenFile()) return false;
  mWindow->Show();
  return true;
}

bool CPacketDocument::OpenFile() {
  // Only a file stream can be read; a new document (no mFile) or another kind of LFile returns
  // false without an alert.
  auto* stream = dynamic_cast<LFileStream*>(mFile.get());
  if (stream == nullptr) {
    PacketDocumentLog().debug("!(fileStream != 0)");
    return false;
  }
  try {
    FSSpec spec;
    stream->GetSpecifier(spec);
    // The format is checked before the fork is opened; the alert is string 17 of list 2000 with
    // "^0" replaced by the file's name.
    if (!CSkelvarFileBuffer::IsSkelvarFile(spec)) {
      Str255 text;
      GetIndString(text, 2000, 17);
      UAlertUtils::Error(InsertName(p2stdstring(text), "^0", FSpGetDiskName(&spec)));
      return false;
    }
    // A refnum of zero means the data fork is not open yet; it is opened read-only.
    if (stream->GetDataForkRefNum() == 0) stream->OpenDataFork(fsRdPerm);
    // The buffer borrows the stream; mFile is declared before mPacketBuffer, so the stream
    // outlives the buffer.
    mPacketBuffer = std::make_unique<CSkelvarFileBuffer>(stream, 0, kCacheSize);
    if (!mPacketBuffer->OpenFile()) {
      // The reader has told the user why; its refusal is no failure to log again.
      PacketDocumentLog().debug("OpenFile() the reader refused the file");
      return false;
    }
    // A missing view throws here, after the file is read; the catch below logs it and OpenFile
    // returns false.
    if (mPacketBufferView == nullptr) ULog4Cpp::ThrowNull("mPacketBufferView", PP_FAIL_WHERE__);
    mPacketBufferView->SetContext(mPacketBuffer.get(), mSetup);
    if (CPluginManager* plugins = mSetup->GetPluginManager()) plugins->PacketsLoaded(mPacketBufferView);
    mPacketBufferView->SetTimeByFirstLastPacket(false);
    SetTitle(*mWindow, FSpGetDiskName(&spec));
    // Set only on this success path.
    mSpecified = true;
    return true;
  } catch (const std::exception& e) {
    PacketDocumentLog().info(std::string("OpenFile() failed: ") + e.what());
  } catch (...) {
    PacketDocumentLog().info("OpenFile() failed");
  }
  return false;
}

void CPacketDocument::NameNewDoc() {
  std::string name = "Untitled";
  // Tries "Untitled", then "Untitled 1", "Untitled 2" and so on. With windows "Untitled" and
  // "Untitled 1" open: n=1 finds "Untitled" used, n=2 finds "Untitled 1" used, n=3 finds "Untitled
  // 2" free.
  for (int n = 1; ; ++n) {
    bool used = false;
    for (WindowRef ref = GetWindowList(); ref != nullptr; ref = GetNextWindow(ref)) {
      LWindow* window = LWindow::FetchWindowObject(ref);
      // The document's own window and windows without a window object are not compared.
      if (window == nullptr || window == mWindow) continue;
      Str255 title;
      window->GetDescriptor(title);
      // The descriptor is a Pascal string: a length byte, then the characters; the match is exact.
      if (std::string(reinterpret_cast<const char*>(title + 1), title[0]) == name) used = true;
    }
    if (!used) break;
    name = "Untitled " + std::to_string(n);
  }
  SetTitle(*mWindow, name);
}

Boolean CPacketDocument::AllowSubRemoval(LCommander* inSub) {
  if (inSub == mWindow) {
    // The window closes by itself; the document follows at the next idle turn.
    mWindow = nullptr;
    mPacketBufferView = nullptr;
    StartIdling();
    return true;
  }
  return LCommander::AllowSubRemoval(inSub);
}

void CPacketDocument::SpendTime(const EventRecord&) {
  // Runs only after the window has been removed; nothing touches the document after the delete.
  if (mWindow == nullptr) delete this;
}

Boolean CPacketDocument::ObeyCommand(CommandT inCommand, void* ioParam) {
  PacketDocumentLog().debug("ObeyCommand() inCommand=" + std::to_string(inCommand));
  return LCommander::ObeyCommand(inCommand, ioParam);
}

void CPacketDocument::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                        UInt16& outMark, Str255 outName) {
  LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

void CPacketDocument::ListenToMessage(MessageT, void*) {}
