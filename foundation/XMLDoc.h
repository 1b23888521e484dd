// An XML document in memory: XXMLDoc (root, version, encoding), XXMLElement (name, text
// value, attributes, children) and XXMLAttribute. Element names live once in the
// program-wide XXMLDictionary; an element keeps only the word ID of its name.
#pragma once

#include "foundation/ArrayEx.h"
#include "foundation/XObject.h"
#include "foundation/XString.h"
#include "platform/toolbox/MacTypes.h"

class CByteStream;

class XXMLAttribute : public XObject {
 public:
  XXMLAttribute();
  XXMLAttribute(const XString& inName, const XString& inValue, bool inCDATA);
  ~XXMLAttribute() override;

  const XString& GetName() const { return m_strName; }
  const XString& GetValue() const { return m_strValue; }
  bool IsCDATA() const { return m_bCDATA; }

 private:
  XString m_strName;
  XString m_strValue;
  bool m_bCDATA = false;
};

class XXMLElement : public XObject {
 public:
  // Unnamed (ID -1), owns its children; a reusable buffer for the pull reader.
  XXMLElement();
  XXMLElement(const XString& inName, bool inOwnsChildren);
  ~XXMLElement() override;

  XXMLElement(const XXMLElement&) = delete;
  XXMLElement& operator=(const XXMLElement&) = delete;

  // The name's word in the global dictionary; empty (signalled) for an unnamed element.
  XString GetName() const;
  void SetName(const char* inName);
  // The word ID of the name, -1 when unnamed.
  SInt32 GetNameID() const { return SInt32(m_nIDName); }

  const XString& GetValue() const { return m_strValue; }
  // Appends the text; the CDATA flag takes the given value (the last call decides).
  void AddValue(const XString& inText, bool inCDATA);
  void AddValue(char inChar);
  bool IsCDATA() const { return m_bCDATA; }
  bool OwnsChildren() const { return m_bOwnsChildren; }

  virtual long CountChildren() const;
  virtual long CountAttributes() const;
  // 0-based; null when the index is out of range.
  virtual XXMLElement* GetChild(long inIndex) const;
  // The n-th (from 0) child bearing exactly that name, in insertion order.
  virtual XXMLElement* GetNamedChild(const char* inChildName, long n = 0) const;
  virtual bool GetNamedChildValue(const char* inChildName, XString& outValue, long n = 0) const;
  virtual long GetNamedChildCount(const char* inChildName) const;
  virtual XXMLAttribute* GetAttribute(long inIndex) const;
  virtual XXMLAttribute* GetNamedAttribute(const char* inAttributeName) const;
  virtual bool GetNamedAttributeValue(const char* inAttributeName, XString& outValue) const;
  // Appends; an element that owns its children deletes them.
  virtual bool AddChild(XXMLElement* inChild);
  virtual bool AddChild(const char* inElementName, const char* inElementValue);
  // Appends and takes ownership.
  virtual bool AddAttribute(XXMLAttribute* inAttribute);
  virtual bool AddAttribute(const char* inAttributeName, const char* inAttributeValue);
  // Empties the element for reuse; the CDATA and owns-children flags stay.
  void Reset() override;

 private:
  void DeleteContents();

  UInt32 m_nIDName;
  XString m_strValue;
  SInt32 m_nAttributeCount = 0;
  SInt32 m_nChildCount = 0;
  XXMLAttribute** m_ppAttributes = nullptr;
  XXMLElement** m_ppChildren = nullptr;
  SInt32 m_nAttributeCapacity = 0;
  SInt32 m_nChildCapacity = 0;
  bool m_bOwnsChildren = true;
  bool m_bCDATA = false;
};

class XXMLDictComparator : public CComparator {
 public:
  XXMLDictComparator() = default;
  ~XXMLDictComparator() override;

  void SetArrays(TObjArrayEx<XString>* inWords, TArrayEx<UInt32>* inIDs);

  // The two items are word IDs; their words compare byte-wise.
  SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;
  bool IsEqualTo(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;

 private:
  TObjArrayEx<XString>* m_pWords = nullptr;
  TArrayEx<UInt32>* m_pIDs = nullptr;
};

class XXMLDictionary {
 public:
  XXMLDictionary();
  virtual ~XXMLDictionary();

  XXMLDictionary(const XXMLDictionary&) = delete;
  XXMLDictionary& operator=(const XXMLDictionary&) = delete;

  // The word's ID, or -1.
  SInt32 FindWord(const char* inWord) const;
  // The word's ID, adding it (with the next free ID) when absent.
  SInt32 AddWord(const char* inWord);
  // An unknown ID is signalled and gives the empty text.
  const XString& GetWord(UInt32 inID) const;
  void Reset();

  // Iteration in word order: the first position is 0 (-1 when empty); GetNextWord
  // returns the word there and advances, to -1 after the last.
  SInt32 GetFirstWordID() const;
  const XString& GetNextWord(SInt32& ioPosition) const;

  UInt32 CountWords() const { return m_aWords.GetCount(); }

 private:
  TObjArrayEx<XString> m_aWords;
  TArrayEx<UInt32> m_aSortedIDs;
  XXMLDictComparator m_Comparator;
};

class XXMLDoc : public XObject {
 public:
  XXMLDoc();
  ~XXMLDoc() override;

  XXMLDoc(const XXMLDoc&) = delete;
  XXMLDoc& operator=(const XXMLDoc&) = delete;

  XXMLElement* GetRootElement() const { return m_pRootElement; }
  // Does not delete a previous root; the document owns what it is given.
  void SetRootElement(XXMLElement* inRoot) { m_pRootElement = inRoot; }
  const XString& GetEncoding() const { return m_strEncoding; }
  const XString& GetVersion() const { return m_strVersion; }

  // Parses the whole stream into a new root. Malformed text throws XParseException and
  // leaves the root unchanged.
  void ParseStream(const CByteStream& inStream);
  // Writes the declaration and the tree at the stream's marker; false without a root.
  bool BuildStream(CByteStream& outStream);

  static XXMLDictionary& GetGlobalDictionary();

 private:
  XXMLElement* m_pRootElement = nullptr;
  XString m_strEncoding;
  XString m_strVersion;
};
