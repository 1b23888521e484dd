/*
 * Each filter draws an ID from a run-wide counter, owns a NUL-terminated copy of its name, and
 * holds a raw pointer to a node tree that it deletes when destroyed. Copying and stream reading
 * always take a fresh ID, while assignment keeps the target's ID. The stream form is the name,
 * then the colour, then the tree. Reading stops at the first part that is missing and leaves the
 * defaults for the rest.
 */
#include "filters/CFilter.h"

#include <cstring>

#include "filters/CFilterNode.h"
#include "filters/FilterStreamIO.h"
#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"

FILTER_ID CFilter::s_NextID = 1;

namespace {

// Copies the text and its NUL into a new buffer; the text must not be null.
std::unique_ptr<char[]> CopyText(const char* text) {
  const std::size_t n = std::strlen(text);
  std::unique_ptr<char[]> copy(new char[n + 1]);
  std::memcpy(copy.get(), text, n + 1);
  return copy;
}

}  // namespace

FILTER_ID CFilter::GetNextID() {
  const FILTER_ID id = s_NextID;
  ++s_NextID;
  // The counter is tested after each increment, so a reserved value is replaced by 1 before any
  // call can return it.
  if (s_NextID == kFilterID_NoMatch || s_NextID == kFilterID_Invalid) {
    s_NextID = 1;
  }
  return id;
}

CFilter::CFilter() : mID(GetNextID()), mName(CopyText("Untitled Filter")) {}

CFilter::CFilter(const CFilter& other) : mID(GetNextID()), mColor(other.mColor) {
  if (other.mName != nullptr) {
    mName = CopyText(other.mName.get());
  }
  mRoot = CFilterNode::DuplicateFilterTree(other.mRoot);
}

CFilter::CFilter(const CByteStream& in) : mID(GetNextID()) {
  const char* name = in.ReadString();
  // With no name in the stream, the filter has no name, colour 0 and no tree; GetName(char*, int)
  // then reports false.
  if (name == nullptr) {
    return;
  }
  mName = CopyText(name);
  UInt32 color = 0;
  // A stream that ends inside the colour keeps the name but leaves the colour at 0 and the tree
  // empty.
  if (!FilterStreamIO::ReadU32(in, color)) {
    return;
  }
  mColor = color;
  // A filter with no conditions is written as name and colour only, so an exhausted stream here
  // means an empty tree.
  if (!in.AtEnd()) {
    mRoot = CFilterNode::FilterNodeFromStream(in);
  }
}

CFilter::~CFilter() {
  if (mRoot != nullptr) {
    mRoot->DeleteNodeTree(true);
  }
}

CFilter& CFilter::operator=(const CFilter& other) {
  if (this == &other) {
    return *this;
  }
  // The copy is made first, so a failure leaves this filter as it was.
  CFilterNode* root = CFilterNode::DuplicateFilterTree(other.mRoot);
  std::unique_ptr<char[]> name = other.mName != nullptr ? CopyText(other.mName.get()) : nullptr;
  mName = std::move(name);
  mColor = other.mColor;
  // The old tree is deleted only after the new tree and name are in place.
  if (mRoot != nullptr) {
    mRoot->DeleteNodeTree(true);
  }
  mRoot = root;
  return *this;
}

bool CFilter::operator==(const CFilter& other) const {
  if ((mName == nullptr) != (other.mName == nullptr)) {
    return false;
  }
  if (mName != nullptr && std::strcmp(mName.get(), other.mName.get()) != 0) {
    return false;
  }
  if (mColor != other.mColor) {
    return false;
  }
  // Two empty trees compare equal, and an empty tree never equals a present one.
  if (mRoot == nullptr || other.mRoot == nullptr) {
    return mRoot == other.mRoot;
  }
  return *mRoot == *other.mRoot;
}

void CFilter::WriteToStream(CByteStream& out) const {
  // A nameless filter is written with an empty name, so reading it back gives the name "" rather
  // than no name.
  const char* name = mName != nullptr ? mName.get() : "";
  out.WriteBytes(name, UInt32(std::strlen(name) + 1));
  FilterStreamIO::WriteU32(out, mColor);
  if (mRoot != nullptr) {
    mRoot->WriteToStream(out);
  }
}

bool CFilter::GetName(char* outName, int inMaxCount) const {
  if (outName == nullptr) {
    SoftAssert_(outName != 0);
    return false;
  }
  if (inMaxCount <= 0) {
    SoftAssert_(inMaxCount > 0);
    return false;
  }
  if (mName == nullptr) {
    return false;
  }
  std::size_t n = std::strlen(mName.get());
  // For example, a 70-character name with inMaxCount 64 copies 63 bytes followed by the NUL.
  if (n > std::size_t(inMaxCount - 1)) {
    n = std::size_t(inMaxCount - 1);
  }
  std::memcpy(outName, mName.get(), n);
  outName[n] = '\0';
  return true;
}

std::string CFilter::GetName() const { return mName != nullptr ? std::string(mName.get()) : std::string(); }

SInt16 CFilter::GetNameLength() const {
  return mName != nullptr ? SInt16(std::strlen(mName.get())) : SInt16(0);
}

void CFilter::SetName(const char* inName) {
  if (inName == nullptr) {
    SoftAssert_(inName != 0);
    return;
  }
  mName = CopyText(inName);
}
