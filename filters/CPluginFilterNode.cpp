/*
 * Keeps a plug-in name as an owned, NUL-terminated copy, or no name at all, and copies, compares,
 * shows and streams it. In the stream it is a 16-bit count followed by that many bytes. WriteData
 * counts and writes the terminating NUL as the last byte, while the stream constructor reads count
 * bytes and then adds a terminator of its own.
 */
#include "filters/CPluginFilterNode.h"

#include <cstring>

#include "filters/FilterStreamIO.h"
#include "foundation/ULog4Cpp.h"

namespace {

// A null name gives null, so copying or setting keeps "no name". Otherwise the terminator is
// copied with the text.
std::unique_ptr<char[]> CopyName(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  const std::size_t n = std::strlen(name);
  std::unique_ptr<char[]> copy(new char[n + 1]);
  std::memcpy(copy.get(), name, n + 1);
  return copy;
}

}  // namespace

CPluginFilterNode::CPluginFilterNode(const CPluginFilterNode& other)
    : CFilterNode(other), m_pPluginName(CopyName(other.m_pPluginName.get())) {}

CPluginFilterNode::CPluginFilterNode(const CByteStream& in) : CFilterNode(in) {
  UInt16 n = 0;
  // A missing count or a count of 0 leaves the node without a name.
  if (!FilterStreamIO::ReadU16(in, n) || n == 0) {
    return;
  }
  std::unique_ptr<char[]> name(new char[std::size_t(n) + 1]);
  // The name is stored only after all n bytes were read. With a count of 3 written for "ab", the
  // buffer holds 'a', 'b', 0 and the added 0.
  if (in.ReadBytes(name.get(), n)) {
    name[n] = '\0';
    m_pPluginName = std::move(name);
  }
}

CPluginFilterNode::~CPluginFilterNode() = default;

std::unique_ptr<CFilterNode> CPluginFilterNode::Clone() const { return std::make_unique<CPluginFilterNode>(*this); }

bool CPluginFilterNode::operator==(const CFilterNode& other) const {
  if (other.GetType() != GetType()) {
    return false;
  }
  const auto* pOtherNode = dynamic_cast<const CPluginFilterNode*>(&other);
  if (pOtherNode == nullptr) {
    return false;
  }
  // Two names compare by text, two missing names go on to the base comparison, and one missing
  // name makes the nodes differ.
  if (m_pPluginName != nullptr && pOtherNode->m_pPluginName != nullptr) {
    if (std::strcmp(m_pPluginName.get(), pOtherNode->m_pPluginName.get()) != 0) {
      return false;
    }
  } else if (m_pPluginName == nullptr && pOtherNode->m_pPluginName == nullptr) {
    SoftAssert_(m_pPluginName != pOtherNode->m_pPluginName);
  } else {
    return false;
  }
  return CFilterNode::operator==(other);
}

void CPluginFilterNode::GetShortDescriptor(char* outText) const {
  if (outText == nullptr) {
    return;
  }
  const char* text = m_pPluginName != nullptr ? m_pPluginName.get() : "<none>";
  std::size_t n = std::strlen(text);
  // Names longer than kMaxDescriptorLength are cut, so outText needs room for 256 bytes including
  // the terminator.
  if (n > kMaxDescriptorLength) {
    n = kMaxDescriptorLength;
  }
  std::memcpy(outText, text, n);
  outText[n] = '\0';
}

void CPluginFilterNode::WriteData(CByteStream& out) const {
  // No name is written as a bare count of 0, which the stream constructor reads back as no name.
  if (m_pPluginName == nullptr) {
    FilterStreamIO::WriteU16(out, 0);
    return;
  }
  // The count includes the NUL and must fit 16 bits; a longer name is cut.
  std::size_t n = std::strlen(m_pPluginName.get()) + 1;
  if (n > 0xFFFF) {
    n = 0xFFFF;
  }
  FilterStreamIO::WriteU16(out, UInt16(n));
  // An empty name has count 1 and writes only the NUL below. "ab" writes count 3, then 'a', 'b',
  // then 0.
  if (n > 1) {
    out.WriteBytes(m_pPluginName.get(), UInt32(n - 1));
  }
  FilterStreamIO::WriteU8(out, 0);
}

void CPluginFilterNode::SetData(const char* name) { m_pPluginName = CopyName(name); }
