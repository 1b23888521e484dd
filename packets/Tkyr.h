// Tierkey protocol identification: the protocol tree, names, descriptions and colours
// loaded from the application's resources 'Tkyc', 'Tkyn' and 'Tkyd' 128, and the
// classification of packets by the byte tests stored in the tree's nodes.
#pragma once

#include <memory>

#include "platform/toolbox/MacTypes.h"

struct TierkeyLevel;

// One node of the protocol tree. The match data are the record's bytes from its offset 12
// on: an operation and its 2-byte offset (0 0 0 for none), a group count, then the groups
// (3 bytes, a term count, 4 bytes per term).
struct TierkeyTreeNode {
  UInt16 fTierkey = 0;
  TierkeyTreeNode* fChild = nullptr;
  TierkeyTreeNode* fSibling = nullptr;
  const UInt8* fMatch = nullptr;
  UInt16 fMatchLength = 0;
  // Set when the tree is loaded: the node's children compiled for classification. Cleared
  // when a child is linked later; the children are then tried from their match data.
  const TierkeyLevel* fLevel = nullptr;
};

class UTierkeyUtils {
 public:
  // Name buffers hold kMaxNameLength characters and the NUL; longer names are cut.
  static constexpr UInt32 kMaxNameLength = 255;
  // Description buffers hold kMaxDescriptionLength characters and the NUL.
  static constexpr UInt32 kMaxDescriptionLength = 1023;
  static constexpr UInt16 kNoIndex = 0xFFFF;
  static constexpr UInt16 kBucketCount = 257;

  // Loads the three resources; true on success. The argument is not used.
  static bool InitTierkeyUtils(void* unused = nullptr);
  static void CleanupTierkeyUtils();
  static bool IsInitialised() { return sInitialised; }
  // Changes whenever the tree is loaded or cleared: what was derived from the IDs' parents
  // before is stale.
  static UInt32 GetGeneration() { return sGeneration; }

  // The Tierkey ID of a packet's bytes; 0 when nothing matches.
  static UInt16 GetPacketTierkey(UInt8 mediaType, UInt8 physMedium, UInt8 unused,
                                 const UInt8* data, UInt16 length);
  static UInt16 GetPacketTierkey(UInt8 mediaType, UInt8 physMedium, const UInt8* data,
                                 UInt16 length) {
    return GetPacketTierkey(mediaType, physMedium, 0, data, length);
  }
  // The start of the innermost network header that classification followed into a
  // tunnel (counted from data); false when the frame's path enters none.
  static bool GetTunnelledNetwork(UInt8 mediaType, UInt8 physMedium, const UInt8* data,
                                  UInt16 length, UInt16& outOffset);

  static bool GetParentID(UInt16 id, UInt16& outParent);
  static UInt16 GetParentID(UInt16 id);
  static bool GetNameID(UInt16 id, UInt16& outNameID);
  static UInt16 GetNameID(UInt16 id);
  static bool GetDescriptionID(UInt16 id, UInt16& outDescriptionID);
  static UInt16 GetDescriptionID(UInt16 id);

  static bool GetShortName(UInt16 id, char* out);
  static bool GetHierarchicalName(UInt16 id, char* out);
  static bool GetLongName(UInt16 id, char* out);
  // The description of the ID or of its nearest ancestor that has one.
  static bool GetDescription(UInt16 id, char* out);
  // 0x00BBGGRR of the ID or of its nearest coloured ancestor.
  static UInt32 GetColor(UInt16 id);
  static UInt16 GetDepth(UInt16 id);
  static bool IsDescendentOf(UInt16 id, UInt16 ancestor);
  // A 0-terminated list of IDs: the first of id and its ancestors that is in the list.
  static UInt16 IsDescendentOfAny(UInt32 id, ...);
  // Index of the first array entry met walking from id upward; -1 when none.
  static SInt16 IsDescendentOfAnyArray(UInt16 id, const UInt16* array, SInt16 count);

  static const TierkeyTreeNode* GetEType2RootNode() { return sEType2Root; }
  static const TierkeyTreeNode* GetIEEE8023RootNode() { return sIEEE8023Root; }
  static const TierkeyTreeNode* GetChild(const TierkeyTreeNode* node) {
    return node != nullptr ? node->fChild : nullptr;
  }
  static const TierkeyTreeNode* GetSibling(const TierkeyTreeNode* node) {
    return node != nullptr ? node->fSibling : nullptr;
  }
  static void DumpHashTable() {}

  // The colour palette, 0x00BBGGRR.
  static const UInt32 s_ColorTable[24];

  // ---- internal: the resource parsers and the tree, public for the self-tests ----
  static bool InitTierkeys(const UInt8* data, UInt32 size);
  static bool InitTierkeyNames(const UInt8* data, UInt32 size);
  static bool InitTierkeyDescriptions(const UInt8* data, UInt32 size);
  // Links node under the first node of parentID (depth first from the tree root), after
  // its last child; without such a node, into the top level right after the root.
  static void InsertTreeNode(TierkeyTreeNode* node, UInt16 parentID);
  static TierkeyTreeNode* FindParentNode(TierkeyTreeNode* start, UInt16 id);
  static bool ArraySearch(const UInt16* array, UInt16 count, UInt16 key, UInt16& index);
  static UInt16 SearchHash(UInt16 id);

  static TierkeyTreeNode* sTreeRootNode;
  static TierkeyTreeNode* sEType2Root;
  static TierkeyTreeNode* sIEEE8023Root;
  // Not designated by the tables: packets of these media classify as 0 while null.
  static TierkeyTreeNode* sTokenRingRoot;
  static TierkeyTreeNode* s80211Root;

 private:
  struct HashEntry {
    UInt16 fNext;
    UInt16 fTierkey;
    UInt16 fParent;
    UInt16 fNameID;
    UInt16 fDescriptionID;
    UInt8 fFlagBits;
    UInt8 fColorIndex;
  };

  static bool GetName(UInt16 id, int which, char* out);
  static UInt16 Classify(UInt8 mediaType, UInt8 physMedium, const UInt8* data, UInt16 length,
                         UInt32* outNetwork);

  static bool sInitialised;
  static UInt32 sGeneration;
  static UInt32 sVersion;
  static UInt16 sCount;
  static std::unique_ptr<UInt16[]> sIDs;
  static std::unique_ptr<TierkeyTreeNode[]> sNodes;
  static std::unique_ptr<UInt8[]> sMatchData;
  static UInt16 sBuckets[kBucketCount];
  static std::unique_ptr<HashEntry[]> sHash;
  // The entry of each ID (the first one loaded when an ID repeats), kNoIndex for IDs
  // the tree lacks: one load per lookup on the per-packet paths (parents, families).
  static std::unique_ptr<UInt16[]> sEntryOfID;
  static std::unique_ptr<TierkeyLevel[]> sLevels;
  static void BuildLevels();

  static std::unique_ptr<UInt8[]> sNameData;
  static UInt32 sNameDataSize;
  static UInt16 sNameCount;
  static std::unique_ptr<UInt16[]> sNameIDs;
  static std::unique_ptr<UInt32[]> sNamePositions;

  static UInt16 sDescriptionCount;
  static std::unique_ptr<UInt16[]> sDescriptionIDs;
  static std::unique_ptr<UInt32[]> sDescriptionPositions;
};
