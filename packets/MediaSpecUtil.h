// Text forms of media specifications, one per type, with '*' for a masked-out part, and
// the byte-order conversion of the stored record.
#pragma once

#include "packets/MediaSpec.h"
#include "platform/toolbox/MacTypes.h"

class UMediaSpecUtils {
 public:
  // Size of a buffer that holds every text form SpecToString writes: the longest form
  // (IPv6, 39 characters) or the longest Tierkey short name, and the NUL.
  static constexpr UInt32 kMaxSpecStringSize = 256;

  // The per-type texts, null when the entry is empty or the type is above 35.
  static const char* GetMediaTypeString(UInt8 type);
  static const char* GetMediaTypePrefix(UInt8 type);
  static const char* GetMediaTypeDefault(UInt8 type);
  // The first type whose type string equals the text ignoring case; 0 when none.
  static UInt8 GetMediaTypeFromString(const char* text);

  // Writes the text form into outString (kMaxSpecStringSize bytes); true on success.
  static bool SpecToString(const CMediaSpec& inSpec, char* outString);
  // Parses a text of the given type; on failure the specification is invalid.
  static bool StringToSpec(const char* inString, UInt8 type, CMediaSpec& outSpec);

  // Between the stored (big-endian) record and host order: the mask, and for type 9 the
  // Tierkey ID in the first two data bytes.
  static void NetworkToHostMediaSpec(TMediaSpec& spec);
  static void HostToNetworkMediaSpec(TMediaSpec& spec);

 private:
  static bool FormatEthernetProto(const CMediaSpec& inSpec, char* outString);
  static bool FormatLSAP(const CMediaSpec& inSpec, char* outString);
  static bool FormatSNAP(const CMediaSpec& inSpec, char* outString);
  static bool FormatHardware(const CMediaSpec& inSpec, char* outString);
  static bool FormatAppleTalk(const CMediaSpec& inSpec, char* outString);
  static bool FormatIP(const CMediaSpec& inSpec, char* outString);
  static bool FormatDECnet(const CMediaSpec& inSpec, char* outString);
  static bool FormatIPv6(const CMediaSpec& inSpec, char* outString);
  static bool FormatATPort(const CMediaSpec& inSpec, char* outString);
  static bool FormatIPPort(const CMediaSpec& inSpec, char* outString);
  static bool FormatNWPort(const CMediaSpec& inSpec, char* outString);

  static bool ParseHexGroups(const char* text, UInt8 type, UInt8 groups, CMediaSpec& spec);
  static bool ParseLSAP(const char* text, CMediaSpec& spec);
  static bool ParseHardware(const char* text, UInt8 type, CMediaSpec& spec);
  static bool ParseAppleTalk(const char* text, CMediaSpec& spec);
  static bool ParseIP(const char* text, CMediaSpec& spec);
  static bool ParseDECnet(const char* text, CMediaSpec& spec);
  static bool ParseIPv6(const char* text, CMediaSpec& spec);
  static bool ParseDecimalPort(const char* text, UInt8 type, UInt32 limit, CMediaSpec& spec);
  static bool ParseNWPort(const char* text, CMediaSpec& spec);
};
