// Test helpers: decoders loaded from texts, packets built from bytes, and their decode
// as tags and as text.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/CDecodeGlobalState.h"
#include "decode/CDecodeTag.h"
#include "decode/DecodeFiles.h"
#include "decode/DecodeLib.h"
#include "platform/files/Files.h"

namespace decodetest {

using Bytes = std::vector<UInt8>;

// Bytes from hex text; spaces, line ends and '|' are ignored.
inline Bytes Hex(const std::string& text) {
  Bytes out;
  int nibble = -1;
  for (char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(UInt8(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

// A whole Ethernet frame record: the bytes present are the bytes on the wire.
inline DECODE_PACKET Packet(const Bytes& bytes, UInt8 media = kDecodeMediaEthernet) {
  DECODE_PACKET packet{};
  packet.nMediaType = media;
  packet.nTimeFormat = kDecodeTimeFormatMicroseconds1904;
  packet.nPacketLength = UInt16(bytes.size());
  packet.nActualLength = UInt16(bytes.size());
  packet.pData = bytes.data();
  return packet;
}

// Loads decoder texts (name, text) into a fresh library.
class Library {
 public:
  Library() = default;
  using Files = std::vector<std::pair<std::string, std::string>>;
  Library(std::initializer_list<std::pair<std::string, std::string>> files) { Load(Files(files)); }
  explicit Library(const Files& files) { Load(files); }
  ~Library() { Unload(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  void Load(const std::vector<std::pair<std::string, std::string>>& files) {
    Unload();
    UnloadDecodeFiles();
    for (const auto& file : files) {
      AddDecodeFileText(file.first.c_str(), file.second.data(), UInt32(file.second.size()));
    }
    ASSERT_EQ(DcodLoadDecoders(nullptr, &mLib), kDecodeNoErr);
  }

  // Loads every decoder file of a folder, as the application does.
  void LoadFolder(const std::string& path) {
    Unload();
    UnloadDecodeFiles();
    FSSpec folder{};
    Boolean isDirectory = false;
    ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &folder, &isDirectory), 0)
        << path;
    ASSERT_EQ(DcodLoadDecoders(&folder, &mLib), kDecodeNoErr);
  }

  void Unload() {
    if (mLib != nullptr) {
      DcodUnloadDecoders(mLib);
      mLib = nullptr;
    }
  }

  CDecodeLibRef* Get() const { return mLib; }

  // Decodes to tags; the result code in *result when given.
  std::vector<UInt8> Tags(const DECODE_PACKET& packet, UInt32 options = 0,
                          DECODE_RESULT* result = nullptr, std::string* chosen = nullptr) {
    DECODE_TAG_STREAM tags{};
    DECODE_RESULT r = DcodPacketToTagStream(mLib, &packet, options, &tags);
    if (result != nullptr) *result = r;
    std::vector<UInt8> out;
    if (r == kDecodeNoErr) {
      out.assign(tags.pData, tags.pData + tags.nLength);
      if (chosen != nullptr) *chosen = tags.szDecoderName;
      DcodFreeTagStream(&tags);
    }
    return out;
  }

  // The tags as text of the format (plain when 0); empty on a failed decode.
  std::string Text(const DECODE_PACKET& packet, UInt32 options = 0, UInt8 format = kDecodeTextPlain,
                   DECODE_RESULT* result = nullptr) {
    DECODE_TAG_STREAM tags{};
    DECODE_RESULT r = DcodPacketToTagStream(mLib, &packet, options, &tags);
    if (result != nullptr) *result = r;
    if (r != kDecodeNoErr) return "";
    std::string text = Render(packet, tags, options, format);
    DcodFreeTagStream(&tags);
    return text;
  }

  std::string Render(const DECODE_PACKET& packet, const DECODE_TAG_STREAM& tags, UInt32 options,
                     UInt8 format) {
    DECODE_TEXT_STREAM text{};
    EXPECT_EQ(DcodInterpretTagStream(mLib, format, &packet, options, &tags, &text), kDecodeNoErr);
    std::string out = text.pData != nullptr ? std::string(text.pData) : "";
    DcodFreeTextStream(&text);
    return out;
  }

 private:
  CDecodeLibRef* mLib = nullptr;
};

// One tag of a stream with its inline data.
struct Tag {
  DECODE_TAG m_Header;
  std::string m_Inline;
};

inline std::vector<Tag> ParseTags(const std::vector<UInt8>& stream) {
  std::vector<Tag> tags;
  CDecodeTagReader reader(stream.data(), UInt32(stream.size()));
  DECODE_TAG header{};
  const UInt8* inlineData = nullptr;
  while (reader.Next(header, inlineData)) {
    Tag tag{header, std::string()};
    if (inlineData != nullptr) {
      tag.m_Inline.assign(reinterpret_cast<const char*>(inlineData), header.nTagLength);
    }
    tags.push_back(tag);
  }
  return tags;
}

// A library whose "Ether Main" decoder is the given ops (and an empty "Ether Dump"
// unless the text has its own), plus any further sections.
inline std::string MainDecoder(const std::string& ops, const std::string& more = "") {
  std::string text = "dcod Ether Main;\n" + ops + "\n";
  if (more.find("Ether Dump") == std::string::npos) {
    text += "dcod Ether Dump;\n";
  }
  return text + more;
}

// CR line ends as LF, for readable expectations.
inline std::string Lines(std::string text) {
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  return text;
}

// The line stands whole in the text.
inline bool Contains(const std::string& text, const std::string& line) {
  return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}

}  // namespace decodetest
