// A filter: a named, coloured condition over packets, identified within a run by its
// FILTER_ID. The filter owns its name and its condition tree.
#pragma once

#include <memory>
#include <string>

#include "filters/FilterTypes.h"
#include "platform/toolbox/MacTypes.h"

class CByteStream;
class CFilterNode;

class CFilter {
 public:
  // A new ID, the name "Untitled Filter", colour 0, no conditions.
  CFilter();
  // A new ID and copies of the other's name, colour and tree.
  CFilter(const CFilter& other);
  // A new ID, then the stream form (WriteToStream) read from the marker.
  explicit CFilter(const CByteStream& in);
  ~CFilter();

  // Name, colour and a copy of the tree; the ID stays.
  CFilter& operator=(const CFilter& other);
  // Names, colours and trees equal (the IDs are not compared).
  bool operator==(const CFilter& other) const;
  bool operator!=(const CFilter& other) const { return !(*this == other); }

  // The name with its NUL, the colour (u32), then the tree in node stream form.
  void WriteToStream(CByteStream& out) const;

  FILTER_ID GetID() const { return mID; }
  CFilterNode* GetRootNode() const { return mRoot; }
  // Takes the new tree over; the previous one is left to the caller.
  void SetRootNode(CFilterNode* root) { mRoot = root; }
  UInt32 GetColor() const { return mColor; }
  void SetColor(UInt32 color) { mColor = color; }

  // At most maxCount - 1 bytes of the name and a NUL; false without a name or buffer.
  bool GetName(char* outName, int inMaxCount) const;
  std::string GetName() const;
  SInt16 GetNameLength() const;
  // A copy of the name; null is refused.
  void SetName(const char* inName);

  // The next ID of the run: 1, 2, ... 0xFFFE, then 1 again; 0 and 0xFFFF never.
  static FILTER_ID GetNextID();

 private:
  friend class CFilterManager;
  // The manager's editing copy carries the edited filter's ID.
  void SetID(FILTER_ID id) { mID = id; }

  FILTER_ID mID;
  std::unique_ptr<char[]> mName;
  UInt32 mColor = 0;
  CFilterNode* mRoot = nullptr;

  static FILTER_ID s_NextID;
};
