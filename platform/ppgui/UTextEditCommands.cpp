/*
 * Carries out the standard edit commands on a text editor object by pairing its selection with the
 * clipboard's text. FindStatus decides from the editable and selectable flags, the selection and
 * the clipboard whether a command can run now. Obey asks FindStatus first, so a command that is
 * disabled or is not an edit command does nothing and returns false. Cut, Clear and Paste all
 * replace the current selection, and an empty string removes it.
 */
#include "platform/ppgui/UTextEditCommands.h"

#include <string>

#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/toolbox/MacMemory.h"

namespace UTextEditCommands {

namespace {

// A bare caret has end equal to start, so it counts as no selection.
bool HasSelection(TXNObject inText) {
  TXNOffset start = 0;
  TXNOffset end = 0;
  TXNGetSelection(inText, &start, &end);
  return end > start;
}

void CopySelection(TXNObject inText) {
  TXNOffset start = 0;
  TXNOffset end = 0;
  TXNGetSelection(inText, &start, &end);
  Handle text = nullptr;
  // When the data cannot be read, nothing reaches the clipboard; the handle is disposed only after
  // its bytes have been handed over.
  if (TXNGetDataEncoded(inText, start, end, &text, kTXNTextData) != noErr || text == nullptr) return;
  LClipboard::PutText(*text, SInt32(GetHandleSize(text)));
  DisposeHandle(text);
}

void ReplaceSelection(TXNObject inText, const std::string& inMacRoman) {
  TXNSetData(inText, kTXNTextData, inMacRoman.data(), ByteCount(inMacRoman.size()), kTXNUseCurrentSelection,
             kTXNUseCurrentSelection);
}

}  // namespace

bool FindStatus(TXNObject inText, CommandT inCommand, bool inEditable, bool inSelectable, Boolean& outEnabled) {
  switch (inCommand) {
    case cmd_Cut:
    case cmd_Clear: outEnabled = inEditable && HasSelection(inText); return true;
    case cmd_Copy: outEnabled = inSelectable && HasSelection(inText); return true;
    case cmd_Paste: {
      std::string text;
      // Paste is enabled only when the clipboard yields text; the string read here is thrown away
      // and read again in Obey.
      outEnabled = inEditable && LClipboard::GetText(text);
      return true;
    }
    case cmd_SelectAll: outEnabled = inSelectable; return true;
    default: return false;
  }
}

bool Obey(TXNObject inText, CommandT inCommand, bool inEditable, bool inSelectable, bool& outChanged) {
  outChanged = false;
  Boolean enabled = false;
  // A false return leaves outChanged false, so the caller can pass the command on to another
  // handler.
  if (!FindStatus(inText, inCommand, inEditable, inSelectable, enabled) || !enabled) return false;
  switch (inCommand) {
    case cmd_Copy: CopySelection(inText); break;
    case cmd_Cut:
      CopySelection(inText);
      ReplaceSelection(inText, std::string());
      outChanged = true;
      break;
    case cmd_Clear:
      ReplaceSelection(inText, std::string());
      outChanged = true;
      break;
    case cmd_Paste: {
      std::string text;
      LClipboard::GetText(text);
      ReplaceSelection(inText, text);
      outChanged = true;
      break;
    }
    case cmd_SelectAll: TXNSelectAll(inText); break;
    default: return false;
  }
  return true;
}

}  // namespace UTextEditCommands
