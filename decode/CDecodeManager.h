// The application's side of the decoder library: one manager per process holds the
// library handle and the user's decode options (kept in the preferences store), answers
// the library's name-lookup and choose-decoder callbacks, and turns packets into tag
// streams and text. Everything is reached through static functions; without a manager
// the decoding functions answer -1 and the options read as none. Main thread only.
#pragma once

#include "decode/DecodeLib.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/toolbox/MacTypes.h"

class CNameTable;
class CPacket;
struct FSSpec;

// What the manager needs of the setup hub: its name table, asked at every lookup (null
// while there is none), and the user's choice among decoders, asked whenever the library
// cannot tell which decoder fits (the 0-based index picked, -1 for none; the default
// picks none). The hub's interface derives from it.
class IDecodeSetup {
 public:
  virtual CNameTable* GetNameTable() = 0;
  virtual SInt16 ChooseDecoder(SInt16 /*inCount*/, const char* /*inNames*/, SInt16 /*inDefaultRow*/) { return -1; }

 protected:
  ~IDecodeSetup() = default;
};

class CDecodeManager : public LBroadcaster {
 public:
  // Broadcast with no data whenever the options change.
  static constexpr MessageT msg_OptionsChanged = FOUR_CHAR_CODE("PktO");
  // The stored options: 'pref' 1100, 12 bytes.
  static constexpr ResType kOptionsPrefType = FOUR_CHAR_CODE("pref");
  static constexpr SInt16 kOptionsPrefID = 1100;
  static constexpr UInt32 kOptionsRecordSize = 12;
  static constexpr UInt8 kOptionsRecordVersion = 1;
  // The choose-decoder dialog: a list of the decoders (pane 4) and its OK button (pane 1).
  static constexpr ResIDT kChooseDecoderDialogID = 1200;
  static constexpr PaneIDT kChooseDecoderListPane = 4;
  static constexpr PaneIDT kChooseDecoderOKPane = 1;
  // One list row: the name's length byte, the name and a NUL.
  static constexpr UInt32 kChooseDecoderCellSize = 255;

  // Becomes the process's manager over a loaded library that it does not own (may be
  // null, in which case every decode answers the library's bad-argument code).
  explicit CDecodeManager(CDecodeLibRef* inLibrary, UInt32 inOptions = 0);
  ~CDecodeManager() override;
  CDecodeManager(const CDecodeManager&) = delete;
  CDecodeManager& operator=(const CDecodeManager&) = delete;

  // Makes the manager and loads the decoders of the folder, then answers the library's
  // name lookups and decoder choices; the library's result (0 on success). With a
  // manager already there, 0 at once.
  static SInt32 Init(const FSSpec& inDecodersFolder);
  // Saves the options, unloads the library and deletes the manager Init made (one made
  // otherwise belongs to its maker).
  static void Kill();
  static CDecodeManager* GetDecodeManager() { return s_DecodeManager; }
  // The hub that gives the name table; loads the stored options.
  static void SetContext(IDecodeSetup* inSetup);
  // The library handle (null when it could not be loaded); throws without a manager.
  static CDecodeLibRef* GetDecodeLibRef();

  // Decodes the packet into outStream; 0 on success, -1 without a manager, the
  // library's code otherwise. The caller frees the stream with FreeTagStream.
  static SInt32 PacketToTagStream(const CPacket& inPacket, DECODE_TAG_STREAM* outStream, UInt32 inOptions);
  static SInt32 PacketToTagStream(const DECODE_PACKET* inPacket, DECODE_TAG_STREAM* outStream, UInt32 inOptions);
  // Decodes the packet and renders the decode as text of the format into outStream;
  // 0 on success, -1 without a manager, the library's code otherwise. The caller frees
  // the stream with FreeTextStream whatever the result.
  static SInt32 PacketToText(const CPacket& inPacket, UInt8 inFormat, DECODE_TEXT_STREAM* outStream,
                             UInt32 inOptions);
  static SInt32 PacketToText(const DECODE_PACKET* inPacket, UInt8 inFormat, DECODE_TEXT_STREAM* outStream,
                             UInt32 inOptions);
  static SInt32 FreeTagStream(DECODE_TAG_STREAM* ioStream);
  static SInt32 FreeTextStream(DECODE_TEXT_STREAM* ioStream);

  static void MakeDecodePacket(const CPacket& inPacket, DECODE_PACKET* outPacket);

  // The current option bits; 0 without a manager.
  static UInt32 GetOptions();
  // Set, clear or flip option bits and broadcast msg_OptionsChanged; nothing without a
  // manager.
  static void SetOptions(UInt32 inBits);
  static void ClearOptions(UInt32 inBits);
  static void ToggleOptions(UInt32 inBits);
  // True when any of the bits is set.
  static bool TestOptions(UInt32 inBits);

  // The library's callbacks. NameLookup answers the name the hub's name table holds for
  // a protocol, address or port field; ChooseDecoder has the hub ask the user to pick one
  // of count NUL-separated names, row inDefaultRow (from 1) selected, and gives the
  // 0-based index picked, or -1 (also without a hub).
  static UInt8 NameLookup(UInt8 inTagClass, UInt8 inTagType, const UInt8* inBytes, UInt32* outColour,
                          char* outName);
  static SInt16 ChooseDecoder(SInt16 inCount, const char* inNames, SInt16 inDefaultRow);

  // Reads and writes the stored options. Failures are logged; the options stay.
  void LoadOptions();
  void SaveOptions();

  // The second stored setting; kept and stored, read by nothing else.
  UInt8 GetOptionByte() const { return m_OptionByte; }

 private:
  void ChangeOptions(UInt32 inOptions);

  static CDecodeManager* s_DecodeManager;

  CDecodeLibRef* m_LibRef;
  bool m_OwnsLibrary = false;
  UInt32 m_Options;
  IDecodeSetup* m_Setup = nullptr;
  UInt8 m_OptionByte = 1;
};
