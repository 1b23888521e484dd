// The host clipboard as flavours: the text (UTF-8) and blocks of bytes under MIME types.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host {

struct ClipboardContents {
  bool hasText = false;
  std::string text;                                         // UTF-8, lines end in \n
  std::map<std::string, std::vector<std::uint8_t>> blocks;  // by MIME type
};

// Replaces the whole clipboard (empty contents clear it).
void SetClipboard(const ClipboardContents& contents);
// The text and the blocks whose MIME type starts with blockPrefix (empty: none).
ClipboardContents GetClipboard(const std::string& blockPrefix = "application/");
// Counts the clipboard's changes, by this process or another.
unsigned ClipboardChangeCount();

}  // namespace host
