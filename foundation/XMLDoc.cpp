/*
 * Holds an XML tree in memory. Elements keep attributes and children in realloc-grown pointer
 * arrays; they always delete their attributes and delete children only when they own them. Each
 * element stores its name as an ID into one global XXMLDictionary. The dictionary keeps words in
 * insertion order, the ID being the index, plus a list of IDs sorted by word for binary search;
 * XXMLDictComparator lets that array order IDs by the words they name. XXMLDoc hands its root to
 * the parser and to the builder.
 */
#include "foundation/XMLDoc.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/XMLBuilder.h"
#include "foundation/XMLParser.h"

namespace {

// -1 seen as an unsigned ID: the name ID of an unnamed element.
constexpr UInt32 kNoName = UInt32(CArrayEx::kArrayIndex_Invalid);

// Appends to a pointer array; false (array unchanged) when memory runs out. The array
// grows by half its size at a time, so that a long list of children is not copied over
// and over.
template <class T>
bool AppendPointer(T**& ioArray, SInt32& ioCount, SInt32& ioCapacity, T* inItem) {
  if (ioCount == ioCapacity) {
    // Capacities go 4, 6, 9, 13, 19: start at 4, then add half the current size, rounded down.
    SInt32 capacity = ioCapacity < 4 ? 4 : ioCapacity + ioCapacity / 2;
    // realloc of a null array allocates, so the first append needs no special case; on failure the
    // old block stays valid and in place.
    void* grown = std::realloc(ioArray, std::size_t(capacity) * sizeof(T*));
    if (grown == nullptr) {
      return false;
    }
    ioArray = static_cast<T**>(grown);
    ioCapacity = capacity;
  }
  ioArray[ioCount++] = inItem;
  return true;
}

}  // namespace

// ---- XXMLAttribute ----

XXMLAttribute::XXMLAttribute() = default;

XXMLAttribute::XXMLAttribute(const XString& inName, const XString& inValue, bool inCDATA)
    : m_strName(inName), m_strValue(inValue), m_bCDATA(inCDATA) {}

XXMLAttribute::~XXMLAttribute() = default;

// ---- XXMLElement ----

XXMLElement::XXMLElement() : m_nIDName(kNoName) {}

XXMLElement::XXMLElement(const XString& inName, bool inOwnsChildren)
    : m_nIDName(UInt32(XXMLDoc::GetGlobalDictionary().AddWord(inName))),
      m_bOwnsChildren(inOwnsChildren) {
  // A failed AddWord is only signalled; the element is still made, unnamed.
  if (m_nIDName == kNoName) {
    ULog4Cpp::Signal("!(m_nIDName != CArrayEx::kArrayIndex_Invalid)", __func__,
                     UDebugging::FileName(__FILE__), __LINE__);
  }
}

XXMLElement::~XXMLElement() { DeleteContents(); }

void XXMLElement::DeleteContents() {
  for (SInt32 i = 0; i < m_nAttributeCount; ++i) {
    // Attributes are always deleted; children only when the element owns them.
    delete m_ppAttributes[i];
  }
  if (m_bOwnsChildren) {
    for (SInt32 i = 0; i < m_nChildCount; ++i) {
      delete m_ppChildren[i];
    }
  }
  // free matches the realloc in AppendPointer; counts and capacities are zeroed so the element can
  // be filled again after Reset.
  std::free(m_ppAttributes);
  std::free(m_ppChildren);
  m_ppAttributes = nullptr;
  m_ppChildren = nullptr;
  m_nAttributeCount = 0;
  m_nChildCount = 0;
  m_nAttributeCapacity = 0;
  m_nChildCapacity = 0;
}

XString XXMLElement::GetName() const { return XXMLDoc::GetGlobalDictionary().GetWord(m_nIDName); }

void XXMLElement::SetName(const char* inName) {
  // The word is added if new; the previous name's word stays in the dictionary.
  m_nIDName = UInt32(XXMLDoc::GetGlobalDictionary().AddWord(inName));
}

void XXMLElement::AddValue(const XString& inText, bool inCDATA) {
  m_strValue += inText;
  m_bCDATA = inCDATA;
}

// The CDATA flag is left as it is.
void XXMLElement::AddValue(char inChar) { m_strValue += inChar; }

long XXMLElement::CountChildren() const { return m_nChildCount; }

long XXMLElement::CountAttributes() const { return m_nAttributeCount; }

XXMLElement* XXMLElement::GetChild(long inIndex) const {
  if (inIndex < 0 || inIndex >= m_nChildCount) {
    return nullptr;
  }
  return m_ppChildren[inIndex];
}

XXMLElement* XXMLElement::GetNamedChild(const char* inChildName, long n) const {
  SoftAssert_(inChildName != 0);
  if (inChildName == nullptr) {
    return nullptr;
  }
  // Find, not Add: a name never seen has no ID, so no child can bear it, and lookups never grow
  // the dictionary.
  SInt32 id = XXMLDoc::GetGlobalDictionary().FindWord(inChildName);
  if (id == CArrayEx::kArrayIndex_Invalid || n < 0) {
    return nullptr;
  }
  long count = CountChildren();
  for (long i = 0; i < count; ++i) {
    XXMLElement* child = GetChild(i);
    // n counts down only on matching children. With n = 1 the first match turns n to 0 and the
    // second match is returned.
    if (child != nullptr && child->GetNameID() == id && n-- == 0) {
      return child;
    }
  }
  return nullptr;
}

bool XXMLElement::GetNamedChildValue(const char* inChildName, XString& outValue, long n) const {
  SoftAssert_(inChildName != 0);
  if (inChildName == nullptr) {
    return false;
  }
  XXMLElement* child = GetNamedChild(inChildName, n);
  if (child == nullptr) {
    return false;
  }
  outValue = child->GetValue();
  return true;
}

long XXMLElement::GetNamedChildCount(const char* inChildName) const {
  SoftAssert_(inChildName != 0);
  if (inChildName == nullptr) {
    return 0;
  }
  SInt32 id = XXMLDoc::GetGlobalDictionary().FindWord(inChildName);
  if (id == CArrayEx::kArrayIndex_Invalid) {
    return 0;
  }
  long found = 0;
  long count = CountChildren();
  for (long i = 0; i < count; ++i) {
    XXMLElement* child = GetChild(i);
    if (child != nullptr && child->GetNameID() == id) {
      ++found;
    }
  }
  return found;
}

XXMLAttribute* XXMLElement::GetAttribute(long inIndex) const {
  if (inIndex < 0 || inIndex >= m_nAttributeCount) {
    return nullptr;
  }
  return m_ppAttributes[inIndex];
}

XXMLAttribute* XXMLElement::GetNamedAttribute(const char* inAttributeName) const {
  SoftAssert_(inAttributeName != 0);
  if (inAttributeName == nullptr) {
    return nullptr;
  }
  long count = CountAttributes();
  for (long i = 0; i < count; ++i) {
    XXMLAttribute* attribute = GetAttribute(i);
    // Attribute names are held as text, not dictionary IDs, so they are compared as text.
    if (attribute != nullptr && attribute->GetName() == inAttributeName) {
      return attribute;
    }
  }
  return nullptr;
}

bool XXMLElement::GetNamedAttributeValue(const char* inAttributeName, XString& outValue) const {
  SoftAssert_(inAttributeName != 0);
  if (inAttributeName == nullptr) {
    return false;
  }
  XXMLAttribute* attribute = GetNamedAttribute(inAttributeName);
  if (attribute == nullptr) {
    return false;
  }
  outValue = attribute->GetValue();
  return true;
}

bool XXMLElement::AddChild(XXMLElement* inChild) {
  SoftAssert_(inChild != 0);
  if (inChild == nullptr) {
    return false;
  }
  // Running out of memory throws the int -1; false is returned only for a null argument.
  if (!AppendPointer(m_ppChildren, m_nChildCount, m_nChildCapacity, inChild)) {
    throw -1;
  }
  return true;
}

bool XXMLElement::AddChild(const char* inElementName, const char* inElementValue) {
  SoftAssert_(inElementName != 0);
  SoftAssert_(inElementValue != 0);
  if (inElementName == nullptr || inElementValue == nullptr) {
    return false;
  }
  // The unique_ptr deletes the new element if AddChild throws.
  std::unique_ptr<XXMLElement> pNewElement(new XXMLElement(XString(inElementName), true));
  pNewElement->AddValue(XString(inElementValue), false);
  if (!AddChild(pNewElement.get())) {
    return false;
  }
  // Owned now by this element when it owns its children; otherwise by whoever holds it
  // through the child list, as with any child added by pointer.
  pNewElement.release();
  return true;
}

bool XXMLElement::AddAttribute(XXMLAttribute* inAttribute) {
  SoftAssert_(inAttribute != 0);
  if (inAttribute == nullptr) {
    return false;
  }
  if (!AppendPointer(m_ppAttributes, m_nAttributeCount, m_nAttributeCapacity, inAttribute)) {
    throw -1;
  }
  return true;
}

bool XXMLElement::AddAttribute(const char* inAttributeName, const char* inAttributeValue) {
  SoftAssert_(inAttributeName != 0);
  SoftAssert_(inAttributeValue != 0);
  if (inAttributeName == nullptr || inAttributeValue == nullptr) {
    return false;
  }
  std::unique_ptr<XXMLAttribute> attribute(
      new XXMLAttribute(XString(inAttributeName), XString(inAttributeValue), false));
  if (!AddAttribute(attribute.get())) {
    return false;
  }
  // Released only after the append has succeeded; from here the element deletes the attribute.
  attribute.release();
  return true;
}

void XXMLElement::Reset() {
  DeleteContents();
  // The name goes back to unnamed and the text is emptied.
  m_nIDName = kNoName;
  m_strValue.Empty();
}

// ---- XXMLDictComparator ----

XXMLDictComparator::~XXMLDictComparator() {
  m_pWords = nullptr;
  m_pIDs = nullptr;
}

void XXMLDictComparator::SetArrays(TObjArrayEx<XString>* inWords, TArrayEx<UInt32>* inIDs) {
  m_pWords = inWords;
  m_pIDs = inIDs;
}

SInt32 XXMLDictComparator::Compare(const void* a, const void* b, UInt32, UInt32) const {
  UInt32 idA = 0;
  UInt32 idB = 0;
  // memcpy reads each UInt32 ID from an untyped item pointer without relying on its alignment.
  std::memcpy(&idA, a, sizeof idA);
  std::memcpy(&idB, b, sizeof idB);
  XString* wordA = nullptr;
  XString* wordB = nullptr;
  m_pWords->GetItem(SInt32(idA), wordA);
  m_pWords->GetItem(SInt32(idB), wordB);
  if (wordA == nullptr || wordB == nullptr) {
    // An ID with no word sorts before any real word, and two such IDs compare equal: wordA null
    // and wordB present give 0 - 1 = -1.
    return (wordA != nullptr) - (wordB != nullptr);
  }
  return wordA->Compare(*wordB);
}

bool XXMLDictComparator::IsEqualTo(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const {
  return Compare(a, b, sizeA, sizeB) == 0;
}

// ---- XXMLDictionary ----

XXMLDictionary::XXMLDictionary() {
  // The comparator looks the words up in m_aWords, so it needs both arrays before the first ID is
  // added.
  m_Comparator.SetArrays(&m_aWords, &m_aSortedIDs);
  m_aSortedIDs.SetComparator(&m_Comparator, false);
  // FindWord's binary search needs m_aSortedIDs in word order, which these two calls are there to
  // keep.
  m_aSortedIDs.SetKeepSorted(true);
}

XXMLDictionary::~XXMLDictionary() { Reset(); }

SInt32 XXMLDictionary::FindWord(const char* inWord) const {
  if (inWord == nullptr) {
    SoftAssert_(inWord != 0);
    return CArrayEx::kArrayIndex_Invalid;
  }
  SInt32 low = 0;
  // An empty list gives high -1, so the loop is skipped and -1 returned.
  SInt32 high = SInt32(m_aSortedIDs.GetCount()) - 1;
  while (low <= high) {
    SInt32 middle = (low + high) / 2;
    UInt32 id = m_aSortedIDs[middle];
    // order < 0 means the middle word sorts before inWord, so the search goes on above it.
    // Example: words b, d, f and inWord d give low 0, high 2, and middle 1 matches.
    SInt16 order = GetWord(id).Compare(inWord);
    if (order == 0) {
      return SInt32(id);
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return CArrayEx::kArrayIndex_Invalid;
}

SInt32 XXMLDictionary::AddWord(const char* inWord) {
  SInt32 found = FindWord(inWord);
  // A null word finds -1 and returns it without adding anything.
  if (found != CArrayEx::kArrayIndex_Invalid || inWord == nullptr) {
    return found;
  }
  // An ID is the word's index, and the word array only grows, so an ID stays valid until Reset.
  UInt32 newID = m_aWords.GetCount();
  m_aWords.SetCount(newID + 1);
  XString* word = nullptr;
  m_aWords.GetItem(SInt32(newID), word);
  *word = inWord;
  // The ID list is kept sorted: the new ID goes to its place in word order.
  m_aSortedIDs.AddItem(newID);
  return SInt32(newID);
}

const XString& XXMLDictionary::GetWord(UInt32 inID) const {
  // Static, so the returned reference stays valid after the call.
  static const XString sNoWord;
  XString* word = nullptr;
  if (!m_aWords.GetItem(SInt32(inID), word) || word == nullptr) {
    ULog4Cpp::Signal("!(IsValidIndex(inIndex))", __func__, UDebugging::FileName(__FILE__),
                     __LINE__);
    return sNoWord;
  }
  return *word;
}

void XXMLDictionary::Reset() {
  m_aSortedIDs.RemoveAllItems();
  m_aWords.RemoveAllItems();
}

SInt32 XXMLDictionary::GetFirstWordID() const {
  // The result is a position in the sorted list, 0 whenever the list holds a word.
  return m_aSortedIDs.GetCount() == 0 ? CArrayEx::kArrayIndex_Invalid : 0;
}

const XString& XXMLDictionary::GetNextWord(SInt32& ioPosition) const {
  static const XString sNoWord;
  if (ioPosition < 0 || UInt32(ioPosition) >= m_aSortedIDs.GetCount()) {
    ioPosition = CArrayEx::kArrayIndex_Invalid;
    return sNoWord;
  }
  const XString& word = GetWord(m_aSortedIDs[ioPosition]);
  ++ioPosition;
  // The position becomes -1 right after the last word, so a loop can run until it is -1. With two
  // words, 0 gives the first and moves to 1, and 1 gives the second and moves to -1.
  if (UInt32(ioPosition) >= m_aSortedIDs.GetCount()) {
    ioPosition = CArrayEx::kArrayIndex_Invalid;
  }
  return word;
}

// ---- XXMLDoc ----

XXMLDoc::XXMLDoc() = default;

// Deleting the root also deletes the children the root owns.
XXMLDoc::~XXMLDoc() { delete m_pRootElement; }

void XXMLDoc::ParseStream(const CByteStream& inStream) {
  XXMLParser parser;
  XXMLElement* root = parser.DoParse(inStream);
  // The result is stored even when null; version and encoding change only when there is a root.
  m_pRootElement = root;
  if (root != nullptr) {
    m_strVersion = parser.GetXMLVersion();
    m_strEncoding = parser.GetEncoding();
  }
}

bool XXMLDoc::BuildStream(CByteStream& outStream) {
  XXMLBuilder builder;
  return builder.DoBuild(m_pRootElement, &outStream);
}

XXMLDictionary& XXMLDoc::GetGlobalDictionary() {
  // A function-local static: made on first use, so element constructors can reach it from any
  // point of the run, and shared by every document.
  static XXMLDictionary sGlobalDictionary;
  return sGlobalDictionary;
}
