/*
 * Connects the application to the decode library through one CDecodeManager registered in
 * s_DecodeManager. Init loads the decoders into a library the manager owns and installs NameLookup
 * and ChooseDecoder as callbacks. SetContext then supplies the IDecodeSetup those callbacks use
 * and reads the saved options. Kill saves the options and deletes the manager, which unloads the
 * library. The static decoding calls turn a CPacket into a DECODE_PACKET, pass it to the library,
 * and return -1 while no manager exists; options are a bit mask stored with one extra byte in a
 * preferences record.
 */
#include "decode/CDecodeManager.h"

#include <algorithm>
#include <cstring>

#include <log4cpp/Category.hh>

#include "decode/CDecodeTag.h"
#include "decode/IDecodePrefsStore.h"
#include "foundation/ULog4Cpp.h"
#include "names/CNameTable.h"
#include "packets/CPacket.h"
#include "packets/MediaSpec.h"
#include "platform/toolbox/MacMemory.h"

namespace {

log4cpp::Category* gDecodeManagerLog = &log4cpp::Category::getInstance("CDecodeManager");

// The stored record: u8 version, 3 reserved, u32 options, u8 option byte, 3 reserved.
constexpr size_t kRecordVersionAt = 0;
constexpr size_t kRecordOptionsAt = 4;
constexpr size_t kRecordOptionByteAt = 8;

// The CMediaSpec class and type a name lookup asks for; false for a tag that
// has no name.
bool TagToSpecType(UInt8 inTagClass, UInt8 inTagType, UInt8& outClass, UInt8& outType) {
  switch (inTagClass) {
    case DECODE_TAG_CLASS_PROTOCOL:
      outClass = kMediaSpecClass_Protocol;
      switch (inTagType) {
        case DECODE_TAG_TYPE_PROTO_ETHERNET: outType = kMediaSpecType_EthernetProto; return true;
        case DECODE_TAG_TYPE_PROTO_LSAP: outType = kMediaSpecType_LSAP; return true;
        case DECODE_TAG_TYPE_PROTO_SNAP: outType = kMediaSpecType_SNAP; return true;
        default: return false;
      }
    case DECODE_TAG_CLASS_ADDRESS:
      outClass = kMediaSpecClass_Address;
      switch (inTagType) {
        case DECODE_TAG_TYPE_ADDR_ETHERNET:
        // Token Ring addresses are looked up as Ethernet addresses: both map to
        // kMediaSpecType_EthernetAddr.
        case DECODE_TAG_TYPE_ADDR_TOKENRING: outType = kMediaSpecType_EthernetAddr; return true;
        case DECODE_TAG_TYPE_ADDR_IPV4: outType = kMediaSpecType_IPAddr; return true;
        case DECODE_TAG_TYPE_ADDR_IPV6: outType = kMediaSpecType_IPv6Addr; return true;
        case DECODE_TAG_TYPE_ADDR_ATALK2: outType = kMediaSpecType_AppleTalkAddr; return true;
        default: return false;
      }
    case DECODE_TAG_CLASS_PORT:
      outClass = kMediaSpecClass_Port;
      switch (inTagType) {
        case DECODE_TAG_TYPE_IPPORT: outType = kMediaSpecType_IPPort; return true;
        case DECODE_TAG_TYPE_NWPORT: outType = kMediaSpecType_NWPort; return true;
        default: return false;
      }
    default:
      return false;
  }
}

}  // namespace

CDecodeManager* CDecodeManager::s_DecodeManager = nullptr;

CDecodeManager::CDecodeManager(CDecodeLibRef* inLibrary, UInt32 inOptions)
    : m_LibRef(inLibrary), m_Options(inOptions) {
  // A second manager is signalled but still replaces the registered one.
  SoftAssert_(s_DecodeManager == nullptr);
  s_DecodeManager = this;
}

CDecodeManager::~CDecodeManager() {
  // Only a manager made by Init unloads its library; one built around a caller's library leaves it
  // loaded.
  if (m_OwnsLibrary && m_LibRef != nullptr) {
    DcodUnloadDecoders(m_LibRef);
    m_LibRef = nullptr;
  }
  // The registration is cleared only while it still names this manager.
  if (s_DecodeManager == this) {
    s_DecodeManager = nullptr;
  }
}

// ---- Life ----

SInt32 CDecodeManager::Init(const FSSpec& inDecodersFolder) {
  gDecodeManagerLog->debug("Init");
  // A second Init does nothing and reports success.
  if (s_DecodeManager != nullptr) {
    return 0;
  }
  CDecodeManager* manager = new CDecodeManager(nullptr);
  manager->m_OwnsLibrary = true;
  CDecodeLibRef* library = nullptr;
  const DECODE_RESULT result = DcodLoadDecoders(&inDecodersFolder, &library);
  if (result != kDecodeNoErr) {
    gDecodeManagerLog->errorStream() << "decoders not loaded: result 0x" << std::hex << result;
    return SInt32(result);
  }
  manager->m_LibRef = library;
  // The current callbacks are read first, so only the name and decoder-choice procs are replaced
  // and any other callback already set stays.
  DECODE_CALLBACKS callbacks{};
  DcodGetCallbacks(library, &callbacks);
  callbacks.pNameLookupProc = NameLookup;
  callbacks.pChooseDecoderProc = ChooseDecoder;
  DcodSetCallbacks(library, &callbacks);
  return 0;
}

void CDecodeManager::Kill() {
  gDecodeManagerLog->debug("Kill");
  CDecodeManager* manager = s_DecodeManager;
  if (manager == nullptr) {
    return;
  }
  // The options are saved even when the manager is then not deleted.
  manager->SaveOptions();
  if (!manager->m_OwnsLibrary) {
    // A manager not made by Init stays registered and alive.
    SignalText_("Kill: the manager was not made by Init");
    return;
  }
  delete manager;  // unloads the library and clears s_DecodeManager
}

void CDecodeManager::SetContext(IDecodeSetup* inSetup) {
  gDecodeManagerLog->debug("SetContext");
  if (s_DecodeManager == nullptr) {
    return;
  }
  s_DecodeManager->m_Setup = inSetup;
  // Each call reads the saved options into the manager.
  s_DecodeManager->LoadOptions();
}

CDecodeLibRef* CDecodeManager::GetDecodeLibRef() {
  ThrowIfNull_(s_DecodeManager);
  return s_DecodeManager->m_LibRef;
}

// ---- Decoding ----

void CDecodeManager::MakeDecodePacket(const CPacket& inPacket, DECODE_PACKET* outPacket) {
  if (outPacket == nullptr) {
    SignalText_("outPacket is null");
    return;
  }
  // The whole struct is zeroed, so media types other than Token Ring and Ethernet get 0. An
  // invalid packet comes back with only the media type and time format set.
  std::memset(outPacket, 0, sizeof(*outPacket));
  switch (inPacket.GetMediaType()) {
    case kMediaType_TokenRing:
      outPacket->nMediaType = kDecodeMediaTokenRing;
      break;
    case kMediaType_Ethernet:
      outPacket->nMediaType = kDecodeMediaEthernet;
      break;
    default:
      outPacket->nMediaType = 0;
      break;
  }
  outPacket->nTimeFormat = kDecodeTimeFormatMicroseconds1904;
  if (!inPacket.IsValid()) {
    return;
  }
  outPacket->nFlags = inPacket.GetFlags();
  outPacket->nStatus = inPacket.GetStatus();
  outPacket->nPacketLength = inPacket.GetPacketLength();
  outPacket->nActualLength = inPacket.GetActualLength();
  outPacket->nTimeStamp = inPacket.GetTimeStamp();
  outPacket->pData = inPacket.GetPacketData();
}

SInt32 CDecodeManager::PacketToTagStream(const CPacket& inPacket, DECODE_TAG_STREAM* outStream, UInt32 inOptions) {
  gDecodeManagerLog->debug("PacketToTagStream");
  DECODE_PACKET packet;
  MakeDecodePacket(inPacket, &packet);
  // Goes through the pointer overload, which checks for a manager and for null arguments.
  return PacketToTagStream(&packet, outStream, inOptions);
}

SInt32 CDecodeManager::PacketToTagStream(const DECODE_PACKET* inPacket, DECODE_TAG_STREAM* outStream,
                                         UInt32 inOptions) {
  // -1 means there is no manager, distinct from kDecodeErrBadArgument for null arguments.
  if (s_DecodeManager == nullptr) {
    return -1;
  }
  if (inPacket == nullptr || outStream == nullptr) {
    SignalText_("PacketToTagStream: null packet or stream");
    return SInt32(kDecodeErrBadArgument);
  }
  return SInt32(DcodPacketToTagStream(s_DecodeManager->m_LibRef, inPacket, inOptions, outStream));
}

SInt32 CDecodeManager::PacketToText(const CPacket& inPacket, UInt8 inFormat, DECODE_TEXT_STREAM* outStream,
                                    UInt32 inOptions) {
  gDecodeManagerLog->debug("PacketToText");
  DECODE_PACKET packet;
  MakeDecodePacket(inPacket, &packet);
  return PacketToText(&packet, inFormat, outStream, inOptions);
}

SInt32 CDecodeManager::PacketToText(const DECODE_PACKET* inPacket, UInt8 inFormat, DECODE_TEXT_STREAM* outStream,
                                    UInt32 inOptions) {
  if (s_DecodeManager == nullptr) {
    return -1;
  }
  if (inPacket == nullptr || outStream == nullptr) {
    SignalText_("PacketToText: null packet or stream");
    return SInt32(kDecodeErrBadArgument);
  }
  // Text is made in two passes through a temporary tag stream. That stream is freed on the failure
  // path and after rendering alike, so the caller frees only the text stream.
  DECODE_TAG_STREAM tags{};
  const DECODE_RESULT decoded = DcodPacketToTagStream(s_DecodeManager->m_LibRef, inPacket, inOptions, &tags);
  if (decoded != kDecodeNoErr) {
    DcodFreeTagStream(&tags);
    return SInt32(decoded);
  }
  const DECODE_RESULT rendered =
      DcodInterpretTagStream(s_DecodeManager->m_LibRef, inFormat, inPacket, inOptions, &tags, outStream);
  DcodFreeTagStream(&tags);
  return SInt32(rendered);
}

SInt32 CDecodeManager::FreeTagStream(DECODE_TAG_STREAM* ioStream) {
  if (s_DecodeManager == nullptr) {
    return -1;
  }
  if (ioStream == nullptr) {
    SignalText_("FreeTagStream: null stream");
    return SInt32(kDecodeErrBadArgument);
  }
  return SInt32(DcodFreeTagStream(ioStream));
}

SInt32 CDecodeManager::FreeTextStream(DECODE_TEXT_STREAM* ioStream) {
  if (s_DecodeManager == nullptr) {
    return -1;
  }
  if (ioStream == nullptr) {
    SignalText_("FreeTextStream: null stream");
    return SInt32(kDecodeErrBadArgument);
  }
  return SInt32(DcodFreeTextStream(ioStream));
}

// ---- Options ----

UInt32 CDecodeManager::GetOptions() { return s_DecodeManager != nullptr ? s_DecodeManager->m_Options : 0; }

void CDecodeManager::SetOptions(UInt32 inBits) {
  gDecodeManagerLog->debug("SetOptions");
  if (s_DecodeManager != nullptr) {
    // Set, clear and toggle build the new mask with OR, AND NOT and XOR; for example, toggling
    // 0b0011 on 0b0101 gives 0b0110.
    s_DecodeManager->ChangeOptions(s_DecodeManager->m_Options | inBits);
  }
}

void CDecodeManager::ClearOptions(UInt32 inBits) {
  gDecodeManagerLog->debug("ClearOptions");
  if (s_DecodeManager != nullptr) {
    s_DecodeManager->ChangeOptions(s_DecodeManager->m_Options & ~inBits);
  }
}

void CDecodeManager::ToggleOptions(UInt32 inBits) {
  gDecodeManagerLog->debug("ToggleOptions");
  if (s_DecodeManager != nullptr) {
    s_DecodeManager->ChangeOptions(s_DecodeManager->m_Options ^ inBits);
  }
}

bool CDecodeManager::TestOptions(UInt32 inBits) {
  // True when any of the given bits is set, not only when all are, so with options 0b0100,
  // TestOptions(0b0110) is true.
  return s_DecodeManager != nullptr && (s_DecodeManager->m_Options & inBits) != 0;
}

void CDecodeManager::ChangeOptions(UInt32 inOptions) {
  m_Options = inOptions;
  // The message is broadcast even when the mask did not change.
  BroadcastMessage(msg_OptionsChanged, nullptr);
}

void CDecodeManager::LoadOptions() {
  gDecodeManagerLog->debug("LoadOptions");
  try {
    IDecodePrefsStore* store = IDecodePrefsStore::GetPrefsFile();
    ThrowIfNull_(store);
    Handle data = nullptr;
    try {
      store->ReadPreferences(kOptionsPrefType, kOptionsPrefID, data);
    } catch (...) {
      data = nullptr;  // unreadable counts as missing
    }
    // A record cut short is taken for no record at all.
    if (data == nullptr || *data == nullptr || GetHandleSize(data) < Size(kOptionsRecordSize)) {
      if (data != nullptr) {
        DisposeHandle(data);
      }
      // A missing, empty or short record resets the manager to options 0 and option byte 1.
      m_Options = 0;
      m_OptionByte = 1;
      return;
    }
    const UInt8* record = reinterpret_cast<const UInt8*>(*data);
    if (record[kRecordVersionAt] == kOptionsRecordVersion) {
      // Bytes 4 to 7 hold the options high byte first, so 00 00 01 02 gives 0x00000102.
      m_Options = UInt32(record[kRecordOptionsAt]) << 24 | UInt32(record[kRecordOptionsAt + 1]) << 16 |
                  UInt32(record[kRecordOptionsAt + 2]) << 8 | UInt32(record[kRecordOptionsAt + 3]);
      m_OptionByte = record[kRecordOptionByteAt];
    } else {
      // A record of another version is not used, and the current options stay as they were.
      SignalText_("!(version == 1)");
    }
    // The handle is disposed in both version cases.
    DisposeHandle(data);
  }
  // SquelchExceptions_ supplies the handler for the try block above, given this log category and
  // ERROR priority.
  SquelchExceptions_(*gDecodeManagerLog, log4cpp::Priority::ERROR, "LoadOptions")
}

void CDecodeManager::SaveOptions() {
  gDecodeManagerLog->debug("SaveOptions");
  Handle data = nullptr;
  try {
    IDecodePrefsStore* store = IDecodePrefsStore::GetPrefsFile();
    if (store == nullptr) {
      ThrowCode_(FOUR_CHAR_CODE("asrt"));
    }
    // NewHandleClear zeroes the record, so the reserved bytes are written as 0.
    data = NewHandleClear(Size(kOptionsRecordSize));
    ThrowIfNull_(data);
    UInt8* record = reinterpret_cast<UInt8*>(*data);
    record[kRecordVersionAt] = kOptionsRecordVersion;
    // Written high byte first, the same layout LoadOptions reads back.
    record[kRecordOptionsAt] = UInt8(m_Options >> 24);
    record[kRecordOptionsAt + 1] = UInt8(m_Options >> 16);
    record[kRecordOptionsAt + 2] = UInt8(m_Options >> 8);
    record[kRecordOptionsAt + 3] = UInt8(m_Options);
    record[kRecordOptionByteAt] = m_OptionByte;
    store->WritePreferences(kOptionsPrefType, kOptionsPrefID, data);
  }
  SquelchExceptions_(*gDecodeManagerLog, log4cpp::Priority::ERROR, "SaveOptions")
  if (data != nullptr) {
    DisposeHandle(data);
  }
}

// ---- Library callbacks ----

UInt8 CDecodeManager::NameLookup(UInt8 inTagClass, UInt8 inTagType, const UInt8* inBytes, UInt32* outColour,
                                 char* outName) {
  if (inBytes == nullptr || outColour == nullptr || outName == nullptr) {
    SignalText_("NameLookup: null argument");
    return false;
  }
  // Clearing the name first means every false return after the argument check leaves an empty
  // string.
  outName[0] = 0;
  UInt8 specClass = 0, specType = 0;
  if (!TagToSpecType(inTagClass, inTagType, specClass, specType)) {
    return false;
  }
  // The name table is asked about a spec made from the tag's class, type and bytes; without a
  // setup or a table, no name is given.
  const CMediaSpec spec(specClass, specType, 0, inBytes);
  if (s_DecodeManager == nullptr || s_DecodeManager->m_Setup == nullptr) {
    return false;
  }
  CNameTable* names = s_DecodeManager->m_Setup->GetNameTable();
  if (names == nullptr) {
    return false;
  }
  // 1 when the table found a name, 0 otherwise.
  return names->SpecToName(spec, outName) ? 1 : 0;
}

SInt16 CDecodeManager::ChooseDecoder(SInt16 inCount, const char* inNames, SInt16 inDefaultRow) {
  gDecodeManagerLog->debug("ChooseDecoder");
  if (inCount <= 0 || inNames == nullptr) {
    SignalText_("!(inCount > 0 && inNames != nullptr)");
    return -1;
  }
  // -1 means no decoder was chosen, as with DefaultChooseDecoderProc.
  if (s_DecodeManager == nullptr || s_DecodeManager->m_Setup == nullptr) {
    return -1;
  }
  // The setup picks the row, and its result is returned unchanged.
  return s_DecodeManager->m_Setup->ChooseDecoder(inCount, inNames, inDefaultRow);
}
