/*
 * The plug-in call interface of Skelvar, API version 5.
 *
 * A plug-in is a bundle folder Name.svp/Contents/ holding Info.plist (package type
 * 'SVxm', creator 'zkSV', CFBundleExecutable, CFBundleVersion) and MacOS/Name, a shared
 * object exporting the C function PlugInMain. The host calls PlugInMain with a message
 * number and a parameter block; every block is valid only during that call. See
 * QuibPlugin.md beside this header for the rules of each message and callback.
 *
 * The structures use the natural layout of the platform (LP64 on Linux): the field
 * order and integer widths are fixed; pointers take 8 bytes and align to 8. The packet
 * record is big-endian, as the host keeps it; read its fields with the helpers below.
 *
 * This header is C and C++. In C++ its types live in namespace QuibPlugin.
 */
#ifndef SKELVAR_PLUGINS_QUIBPLUGIN_H
#define SKELVAR_PLUGINS_QUIBPLUGIN_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#endif

/* The host's event record; only passed through (callback mEventDispatchProc). */
struct EventRecord;

#ifdef __cplusplus
#define QUIBPLUGIN_NS(name) QuibPlugin::name
namespace QuibPlugin {
#else
#define QUIBPLUGIN_NS(name) name
#endif

enum { kPluginAPIVersion = 5 };

/* Messages (Message 5 is never sent). */
enum {
  kPluginMessage_Load = 0,
  kPluginMessage_Unload = 1,
  kPluginMessage_ReadPrefs = 2,
  kPluginMessage_WritePrefs = 3,
  kPluginMessage_CreateContext = 4,
  kPluginMessage_ProcessPacket = 6,
  kPluginMessage_GetPacketString = 7,
  kPluginMessage_Apply = 8,
  kPluginMessage_Select = 9,
  kPluginMessage_Reset = 10,
  kPluginMessage_StartCapture = 11,
  kPluginMessage_StopCapture = 12,
  kPluginMessage_PacketsLoaded = 13,
  kPluginMessage_About = 14,
  kPluginMessage_Options = 15,
  kPluginMessage_Summary = 16,
  kPluginMessage_FilterPacket = 17
};

/* Phases of messages 8 and 9. */
enum { kPluginPhase_Begin = 0, kPluginPhase_End = 1, kPluginPhase_Packet = 2 };

/* Attribute bits: what the plug-in can do. */
enum {
  kPluginAttr_Statistics = 0x01,  /* message 6 */
  kPluginAttr_PacketText = 0x02,  /* message 7, and the packet phase of message 8 */
  kPluginAttr_Select = 0x04,      /* message 9 */
  kPluginAttr_Summary = 0x08,     /* message 16 */
  kPluginAttr_Options = 0x10,     /* message 15 */
  kPluginAttr_Filter = 0x20,      /* message 17; offered in the filter editor */
  kPluginAttr_ErrorPackets = 0x40 /* also hand over packets with an error flag */
};

/* Action bits: supported, default and enabled actions. */
enum {
  kPluginAction_Column = 0x01, /* the packet list shows the plug-in's packet texts */
  kPluginAction_Notify = 0x02  /* the plug-in's notifications reach the host */
};

/* Name types of PluginNameTableEntry (only the low byte of fType counts). */
enum {
  kPluginNameType_Ethernet = 0,  /* 6 address bytes */
  kPluginNameType_AppleTalk = 1, /* 3 */
  kPluginNameType_IP = 2,        /* 4 */
  kPluginNameType_DECnet = 3,    /* 2 */
  kPluginNameType_IPv6 = 4,      /* 16 */
  kPluginNameType_IPPort = 5,    /* 2 */
  kPluginNameType_Tierkey = 6,   /* 2 */
  kPluginNameType_NWPort = 7     /* 2 */
};

/* Flags of mAddNameEntryProc. */
enum {
  kPluginAddName_AddNew = 0x01,
  kPluginAddName_AllowDuplicateName = 0x10,
  kPluginAddName_ReplaceSameName = 0x20,
  kPluginAddName_ReplaceSameAddress = 0x200
};

/* Layer numbers of mPacketGetLayerProc. */
enum {
  kPluginLayer_Physical = 0,
  kPluginLayer_IPHeader = 1,
  kPluginLayer_UDPHeader = 2,
  kPluginLayer_TCPHeader = 3,
  kPluginLayer_ICMPHeader = 4,
  kPluginLayer_Network = 0x80,
  kPluginLayer_IPData = 0x81,
  kPluginLayer_UDPData = 0x82,
  kPluginLayer_TCPData = 0x83,
  kPluginLayer_ICMPData = 0x84
};

/* The 16-byte packet record, big-endian, byte-aligned (it may lie at any even address). */
typedef struct PluginPacket {
  uint8_t fTierkey[2];      /* protocol ID; 0 when unclassified */
  uint8_t fPacketLength[2]; /* length on the wire, frame check sequence included */
  uint8_t fSliceLength[2];  /* bytes kept when the packet was cut; 0 = whole packet */
  uint8_t fFlags;           /* 0x02 CRC, 0x04 frame, 0x10 oversize, 0x20 runt error */
  uint8_t fStatus;
  uint8_t fTimeStamp[8]; /* microseconds since 1904-01-01, local time */
} PluginPacket;

static inline uint16_t QuibPluginGetU16(const uint8_t* bytes) {
  return (uint16_t)(((unsigned)bytes[0] << 8) | bytes[1]);
}

static inline uint64_t QuibPluginGetU64(const uint8_t* bytes) {
  uint64_t value = 0;
  int i;
  for (i = 0; i < 8; ++i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

/* Name entry of callbacks 7, 8 and 9. */
typedef struct PluginNameTableEntry {
  uint8_t* fAddress;  /* as many bytes as the name type's address has */
  char* fName;        /* NUL-terminated; for callback 7 an output of at least 64 bytes */
  const char* fGroup; /* NUL-terminated group name, "" for none; read by callback 9 only */
  uint32_t fReserved; /* not read by the host */
  uint16_t fType;     /* name type; only the low byte counts */
} PluginNameTableEntry;

/* The host's functions. Results: 0 done, -1 refused, unless stated otherwise. */
typedef struct QuibPlugCallbacks {
  int16_t (*mGetProtocolNameProc)(uint16_t tierkey, char* text);
  int16_t (*mGetProtocolLongNameProc)(uint16_t tierkey, char* text);
  int16_t (*mGetProtocolHierNameProc)(uint16_t tierkey, char* text);
  int16_t (*mGetProtocolParentProc)(uint16_t tierkey, uint16_t* parent);
  int16_t (*mGetProtocolColorProc)(uint16_t tierkey, uint32_t* colour);
  /* index into list of the first entry met walking from tierkey up, or -1 */
  int16_t (*mIsDescendentOfProc)(uint16_t tierkey, const uint16_t* list, int16_t count);
  int16_t (*mNotifyProc)(void* unused1, void* unused2, uint64_t unused3, uint8_t severity,
                         const char* shortText, const char* longText);
  int16_t (*mLookupNameProc)(PluginNameTableEntry* entry);
  int16_t (*mLookupEntryProc)(PluginNameTableEntry* entry);
  int16_t (*mAddNameEntryProc)(const PluginNameTableEntry* entry, uint16_t flags);
  int16_t (*mSendPacketProc)(const uint8_t* bytes, uint16_t length);
  /* 1 found, 0 not found or no client */
  int16_t (*mSummaryGetEntryProc)(void* unused1, void* unused2, const char* label,
                                  const char* group, uint32_t* type, void** value, uint8_t* extra);
  int16_t (*mSummaryModifyEntryProc)(void* unused1, void* unused2, const char* label,
                                     const char* group, uint32_t type, void* value);
  /* pointer into bytes at the layer's first byte, or null; *length gets the bytes left */
  const uint8_t* (*mPacketGetLayerProc)(uint8_t layer, uint8_t mediaType, uint8_t physMedium,
                                        const PluginPacket* packet, const uint8_t* bytes,
                                        uint16_t* length);
  /* *size: in, the capacity of value (ignored when value is null); out, the stored size */
  int16_t (*mPrefsGetValueProc)(void* unused1, void* unused2, const char* key, void* value,
                                uint32_t* size);
  int16_t (*mPrefsSetValueProc)(void* unused1, void* unused2, const char* key, const void* value,
                                uint32_t size);
  int16_t (*mInsertPacketProc)(void* unused1, void* unused2, const PluginPacket* packet,
                               const uint8_t* bytes, uint8_t mediaType, uint8_t physMedium,
                               uint32_t unused3);
  int16_t (*mSelectPacketsProc)(void* unused1, void* unused2, uint32_t count, uint64_t* packets,
                                uint32_t unused3);
  void (*mEventDispatchProc)(const struct EventRecord* event);
} QuibPlugCallbacks;

/* Messages 10, 11, 12, 13 and 16. */
typedef struct PluginContextParam {
  void* fContext; /* what message 4 returned for this client (may be null) */
} PluginContextParam;

/* Message 4. */
typedef struct PluginCreateContextParam {
  void** fContextOut; /* starts null; store the new context through it */
} PluginCreateContextParam;

/* Message 6. The packet fields are null in the begin and end phases of 8 and 9. */
typedef struct PluginPacketParam {
  const PluginPacket* fPacket;
  const uint8_t* fPacketData;
  uint32_t fReserved1;
  uint32_t fReserved2;
  uint8_t fMediaType;  /* 0 Ethernet, 1 Token Ring */
  uint8_t fPhysMedium; /* 0 native, 1 802.11 */
  uint16_t fTierkey;   /* the entry of the plug-in's list that matched, or 0 */
  void* fContext;
} PluginPacketParam;

/* Message 7. */
typedef struct PluginPacketStringParam {
  const PluginPacket* fPacket;
  const uint8_t* fPacketData;
  uint32_t fReserved1;
  uint32_t fReserved2;
  uint8_t fMediaType;
  uint8_t fPhysMedium;
  uint16_t fTierkey;
  char* fText; /* 256 bytes, first byte 0; write at most 255 characters and a NUL */
  uint32_t fReserved3;
  void* fContext;
} PluginPacketStringParam;

/* Messages 8 and 9. */
typedef struct PluginPhaseParam {
  const PluginPacket* fPacket;
  const uint8_t* fPacketData;
  uint32_t fReserved1;
  uint32_t fReserved2;
  uint8_t fMediaType;
  uint8_t fPhysMedium;
  uint16_t fTierkey;
  uint16_t fPhase; /* kPluginPhase_... */
  uint16_t fReserved3;
  uint32_t fCookie; /* in/out: 0 in the begin phase; handed back as described */
  void* fContext;
} PluginPhaseParam;

/* Message 17. */
typedef struct PluginFilterParam {
  const PluginPacket* fPacket;
  const uint8_t* fPacketData;
  uint8_t fMediaType;
  uint8_t fPhysMedium;
  uint16_t fTierkey;
  int16_t fLength; /* in: bytes present; out: slice length wanted, 0 = whole packet */
  uint16_t fReserved;
  void* fClientRef; /* identifies the host's client; not a context of message 4 */
} PluginFilterParam;

/* Message 0. */
typedef struct PluginLoadParam {
  uint32_t fAPIVersion; /* kPluginAPIVersion */
  uint32_t fReserved1;
  char* fName; /* 256 bytes: in, the current name ("z"); out, the plug-in's name */
  uint8_t fReserved2[16];
  uint16_t fAttributes;                /* out: kPluginAttr_... */
  uint16_t fSupportedActions;          /* out: kPluginAction_... */
  uint16_t fDefaultActions;            /* out: enabled until the user changes them */
  uint16_t fTierkeyCount;              /* out: 0 = every packet */
  const uint16_t* fTierkeys;           /* out: copied after PlugInMain returns 0 */
  const QuibPlugCallbacks* fCallbacks; /* in: valid during the call only; copy it */
  void* fPluginRef;                    /* out: the plug-in's own reference, kept by the host */
  const char* fAppPath;                /* in: absolute path of the application's executable */
} PluginLoadParam;

/* The block of every message; the host zeroes it before filling it in. Messages 1, 2, 3,
 * 14 and 15 pass a null block. */
typedef union PluginParamBlock {
  PluginLoadParam load;
  PluginContextParam context;
  PluginCreateContextParam createContext;
  PluginPacketParam packet;
  PluginPacketStringParam packetString;
  PluginPhaseParam phase;
  PluginFilterParam filter;
} PluginParamBlock;

#ifdef __cplusplus
} /* namespace QuibPlugin */
extern "C" {
#endif

#if defined(__GNUC__)
#define QUIBPLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define QUIBPLUGIN_EXPORT
#endif

/* The entry point: 0 for success or yes, any other value for failure or no. */
typedef int16_t (*PlugInMainProc)(int16_t message, QUIBPLUGIN_NS(PluginParamBlock) * block);

QUIBPLUGIN_EXPORT int16_t PlugInMain(int16_t message, QUIBPLUGIN_NS(PluginParamBlock) * block);

#ifdef __cplusplus
}
#endif

#endif /* SKELVAR_PLUGINS_QUIBPLUGIN_H */
