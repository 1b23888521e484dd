/*
 * Builds a plain-text support report and shows it in a read-only text pane that can be saved as a
 * file. The report gives the system (the kernel from uname and the distribution from an os-release
 * file), the application version, and each loaded decoder and plugin with its version.
 * FinishCreateSelf composes the text once into mSupportText, fills the pane and listens to the
 * Save button. DoSave writes that same stored string to a file the user picks. The static helpers
 * gather the parts from the sources passed to them, and ComposeSupportText joins them.
 */
#include "app/CSupportWindow.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <sstream>

#include "decode/CDecodeManager.h"
#include "decode/DecodeLib.h"
#include "foundation/StringUtils.h"
#include "foundation/UFileAlerts.h"
#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/MacTextEditor.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LMLTEPane.h"
#include "platform/toolbox/TextUtils.h"
#include "plugins/CPluginManager.h"
#include "plugins/IPlugin.h"
#include "shared2/mac/UFileUtils.h"
#include "ui/UFileDialogs.h"
#include "ui/UKitchenSink.h"

namespace {

log4cpp::Category* gSupportWindowLog = &log4cpp::Category::getInstance("CSupportWindow");

constexpr OSType kTextType = FOUR_CHAR_CODE("TEXT");
constexpr OSType kAnyCreator = FOUR_CHAR_CODE("????");
constexpr NavDialogOptionFlags kSaveDialogFlags = 0xE4;

// The decode manager's library; none without a manager.
CDecodeLibRef* DecodeLibrary() {
  // The library is asked for only when a manager exists; null makes GetDecoderList return no
  // decoder lines.
  return CDecodeManager::GetDecodeManager() != nullptr ? CDecodeManager::GetDecodeLibRef() : nullptr;
}

}  // namespace

CSupportWindow::CSupportWindow(LStream* inStream) : LDialogBox(inStream) {}

CSupportWindow::~CSupportWindow() {
  gSupportWindowLog->debug("__dt()");
  // Listeners are told the window is closing, with the window as parameter, before it goes.
  BroadcastMessage(msg_WindowClosing, this);
}

void CSupportWindow::FinishCreateSelf() {
  gSupportWindowLog->debug("FinishCreateSelf()");
  LDialogBox::FinishCreateSelf();
  // The text is made before the pane is filled and kept for the window's life; Save writes this
  // stored string, not what the pane shows.
  mSupportText = CreateSupportText();

  LMLTEPane* mlte = dynamic_cast<LMLTEPane*>(FindPaneByID(kTextPane));
  ThrowIfNull_(mlte);
  mlte->SetTextPtr(mSupportText.data(), SInt32(mSupportText.size()));
  TXNObject text = mlte->GetTextObject();
  // The caret is placed at the start, so the window opens on the first line of the report.
  TXNSetSelection(text, kTXNStartOffset, kTXNStartOffset);
  TXNShowSelection(text, false);
  TXNMargins margins{};
  TXNControlTag marginTag[] = {kTXNMarginsTag};
  TXNControlData marginData[1];
  marginData[0].marginsPtr = &margins;
  // The left margin is widened by 3 only when the current margins could be read; otherwise the
  // margins stay as they are.
  if (TXNGetTXNObjectControls(text, 1, marginTag, marginData) == noErr) {
    margins.leftMargin = SInt16(margins.leftMargin + 3);
    TXNSetTXNObjectControls(text, false, 1, marginTag, marginData);
  }
  TXNControlTag readOnlyTag[] = {kTXNIOPrivilegesTag};
  TXNControlData readOnlyData[1];
  // Read-only is set after the text is in, so the report cannot be edited.
  readOnlyData[0].uValue = kTXNReadOnly;
  TXNSetTXNObjectControls(text, false, 1, readOnlyTag, readOnlyData);

  LControl* control = dynamic_cast<LControl*>(FindPaneByID(kSaveButton));
  // A missing pane or Save button throws, which makes creating the window fail.
  ThrowIfNull_(control);
  control->AddListener(this);
}

void CSupportWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
  gSupportWindowLog->debug("ListenToMessage() inMessage=" + std::to_string(inMessage) + " (" + char4(UInt32(inMessage)) + ")");
  if (inMessage == msg_Save) {
    DoSave();
    return;
  }
  LDialogBox::ListenToMessage(inMessage, ioParam);
}

void CSupportWindow::DoSave() {
  gSupportWindowLog->debug("DoSave()");
  FSSpec spec{};
  bool replacing = false;
  static const unsigned char kDefaultName[] = "\x0FSkelvar Support";
  // Nothing happens when the save dialog is cancelled.
  if (!UFileDialogs::AskSaveFile(kDefaultName, kTextType, spec, replacing, kSaveDialogFlags)) {
    return;
  }
  try {
    WriteTextFile(spec, mSupportText);
  } catch (const LException& e) {
    // A failed write becomes a save-failed alert carrying the error code, and the window stays
    // open.
    UFileAlerts::SaveFailed(spec, OSErr(e.GetErrorCode()));
  }
}

void CSupportWindow::WriteTextFile(const FSSpec& inSpec, const std::string& inText) {
  // Any error is thrown as its OSErr code, which DoSave turns into an alert.
  const OSErr err = FSpSaveFileSafely(&inSpec, kAnyCreator, kTextType, inText.data(), long(inText.size()));
  if (err != noErr) {
    ThrowCode_(err);
  }
}

// ---- the text ----

std::string CSupportWindow::CreateSupportText() {
  const std::string text =
      ComposeSupportText(SystemDescription(), UKitchenSink::GetVersionString(),
                         GetDecoderList(DecodeLibrary()),
                         GetPluginList(CPluginManager::GetPluginManager()));
  gSupportWindowLog->debug(" text:\n" + text);
  return text;
}

std::string CSupportWindow::ComposeSupportText(const std::string& inSystem, const std::string& inAppVersion,
                                               const std::vector<std::string>& inDecoders,
                                               const std::vector<std::string>& inPlugins) {
  // Sections are separated by blank lines; an empty decoder or plugin list leaves its heading with
  // nothing under it.
  std::string text = "Support information:\n\n";
  text += "OS Version: " + inSystem + "\n\n";
  text += "Application version: " + inAppVersion + "\n\n";
  text += "Decoders:\n";
  for (const std::string& line : inDecoders) {
    text += line + "\n";
  }
  text += "\nPlugins:\n";
  for (const std::string& line : inPlugins) {
    text += line + "\n";
  }
  text += "\n";
  return text;
}

std::string CSupportWindow::SystemDescription() {
  utsname names{};
  std::string kernel = "unknown system";
  // When uname fails, the kernel stays "unknown system".
  if (uname(&names) == 0) {
    kernel = std::string(names.sysname) + " " + names.release;
  }
  std::string distribution;
  // The first os-release file that opens is used, even when it holds no name; the second is read
  // only when the first cannot be opened. When neither opens, there is no distribution.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    if (!in) {
      continue;
    }
    std::ostringstream text;
    text << in.rdbuf();
    distribution = DistributionName(text.str());
    break;
  }
  std::string description;
  // The support text is Mac Roman, like every text of the windows.
  UTF8ToMacRoman(SystemDescription(kernel, distribution), description, '?');
  return description;
}

std::string CSupportWindow::SystemDescription(const std::string& inKernel, const std::string& inDistribution) {
  // For example, kernel "Linux R" with distribution "Debian" gives "Linux R (Debian)"; an empty
  // distribution gives the kernel alone.
  return inDistribution.empty() ? inKernel : inKernel + " (" + inDistribution + ")";
}

// PRETTY_NAME wins over NAME, and for a repeated key the last line wins; lines without '=' are
// skipped.
std::string CSupportWindow::DistributionName(const std::string& inOsRelease) {
  std::string pretty;
  std::string name;
  std::istringstream lines(inOsRelease);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    const std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    // Trailing carriage returns and spaces are trimmed before unquoting, so NAME="X" followed by "
    // \r" yields X.
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) {
      value.pop_back();
    }
    // Quotes are stripped only when the same quote character opens and closes the value; a lone
    // quote is kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (key == "PRETTY_NAME") {
      pretty = value;
    } else if (key == "NAME") {
      name = value;
    }
  }
  return pretty.empty() ? name : pretty;
}

std::string CSupportWindow::SystemVersion(SInt32 inBCDVersion) {
  std::ostringstream out;
  // For example, 0x1045 gives "10.4.5" and 0x1040 gives "10.4". The high byte is printed in hex,
  // so its two BCD digits read as decimal; a zero last digit is left out.
  out << std::hex << ((inBCDVersion >> 8) & 0xFF) << std::dec << "." << ((inBCDVersion >> 4) & 0xF);
  if ((inBCDVersion & 0xF) != 0) {
    out << "." << (inBCDVersion & 0xF);
  }
  return out.str();
}

std::string CSupportWindow::DecoderVersion(UInt32 inVersion) {
  return std::to_string((inVersion >> 24) & 0xFF) + "." + std::to_string((inVersion >> 16) & 0xFF) + "." +
         std::to_string((inVersion >> 8) & 0xFF) + "." + std::to_string(inVersion & 0xFF);
}

std::vector<std::string> CSupportWindow::GetDecoderList(CDecodeLibRef* inLibrary) {
  std::vector<std::string> lines;
  if (inLibrary == nullptr) {
    gSupportWindowLog->info("GetDecoderList() no decoders are loaded");
    return lines;
  }
  UInt32 count = 0;
  // Any nonzero result throws with its code, and a failure at one index abandons the whole list.
  if (const DECODE_RESULT result = DcodCountDecodeFiles(inLibrary, &count); result != 0) {
    UKitchenSink::ThrowRuntimeError("DcodCountDecodeFiles() DECODE_RESULT", long(result));
  }
  for (UInt32 index = 0; index < count; ++index) {
    DECODE_FILE_INFO info{};
    if (const DECODE_RESULT result = DcodGetDecodeFileInfo(inLibrary, index, &info); result != 0) {
      UKitchenSink::ThrowRuntimeError("DcodGetDecodeFileInfo() DECODE_RESULT", long(result));
    }
    // The name is cut at the field's last byte, so a name without a terminator cannot run past the
    // field.
    info.szName[sizeof info.szName - 1] = '\0';
    lines.push_back(std::string(info.szName) + " (version " + DecoderVersion(info.nVersion) + ")");
  }
  return lines;
}

std::vector<std::string> CSupportWindow::GetPluginList(const CPluginManager* inManager) {
  const CPluginManager* pluginManager = inManager;
  // A null manager or a null plugin throws; each plugin gives one line, "name (version v)".
  ThrowIfNull_(pluginManager);
  std::vector<std::string> lines;
  for (const IPluginPtr& plugin : pluginManager->GetPluginVector()) {
    if (plugin.get() == nullptr) {
      throw std::runtime_error("NULL plugin pointer");
    }
    lines.push_back(plugin->GetName() + " (version " + plugin->GetVersionString() + ")");
  }
  return lines;
}
