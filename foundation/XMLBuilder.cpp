/*
 * Writes an element tree depth first, one element per line: indent, start tag with attributes,
 * then either "/>" or ">" followed by any children on their own lines, the text and the end tag.
 * Every byte goes through BuildChar or BuildString to the stream set by DoBuild, which must run
 * before the other Build calls. Indentation comes from the static s_nDepth, raised by one while
 * each child is written. BuildElement fails only for a null element or a failed attribute; the
 * results of single writes do not stop it.
 */
#include "foundation/XMLBuilder.h"

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/XMLDoc.h"
#include "foundation/XString.h"

SInt32 XXMLBuilder::s_nDepth = 0;

namespace {

// One level deeper for the life of the object, also when a write throws.
class StDeeper {
 public:
  // The counter is held by reference, so it must outlive this object.
  explicit StDeeper(SInt32& ioDepth) : mDepth(ioDepth) { ++mDepth; }
  ~StDeeper() { --mDepth; }
  StDeeper(const StDeeper&) = delete;
  StDeeper& operator=(const StDeeper&) = delete;

 private:
  SInt32& mDepth;
};

}  // namespace

XXMLBuilder::XXMLBuilder() = default;

XXMLBuilder::~XXMLBuilder() = default;

bool XXMLBuilder::DoBuild(XXMLElement* inElement, CByteStream* outStream) {
  SoftAssert_(inElement != 0);
  if (inElement == nullptr) {
    return false;
  }
  SoftAssert_(outStream != 0);
  if (outStream == nullptr) {
    return false;
  }
  // Kept in members so the Build methods need no arguments for them; the builder deletes neither.
  m_pRoot = inElement;
  m_pOutput = outStream;
  return BuildDocument();
}

bool XXMLBuilder::BuildDocument() {
  // Evaluated separately, so the tree is written whatever the declaration returns.
  bool declared = BuildXMLDecl();
  bool built = BuildElement(m_pRoot);
  return declared && built;
}

bool XXMLBuilder::BuildXMLDecl() {
  BuildString("<?xml version=\"1.0\" encoding=\"macintosh\"?>");
  BuildEndline();
  return true;
}

bool XXMLBuilder::BuildIndent() {
  for (SInt32 i = 0; i < s_nDepth; ++i) {
    BuildTab();
  }
  return true;
}

bool XXMLBuilder::BuildElement(const XXMLElement* inElement) {
  SoftAssert_(inElement != 0);
  if (inElement == nullptr) {
    return false;
  }
  // Example: an element a with attribute x="1", no children and no text, at depth 1, gives TAB, <a
  // x="1"/>, CR LF.
  BuildIndent();
  BuildTagBeginning(inElement);
  if (!BuildAttributes(inElement)) {
    return false;
  }
  long childCount = inElement->CountChildren();
  // An element with neither children nor text becomes an empty tag; text alone keeps start tag,
  // text and end tag on one line.
  if (childCount > 0 || !inElement->GetValue().IsEmpty()) {
    BuildTagEnd();
    if (childCount > 0) {
      BuildEndline();
      for (long i = 0; i < childCount; ++i) {
        const XXMLElement* child = inElement->GetChild(i);
        // A null child is skipped; the others are still written.
        if (child == nullptr) {
          continue;
        }
        // Scoped to one iteration: the child is written one level deeper, and the depth is back
        // before the closing indent below.
        StDeeper deeper(s_nDepth);
        BuildElement(child);
      }
      // With children, the end tag gets its own line at the element's own depth.
      BuildIndent();
    }
    // Text of an element that has children comes after them, just before the end tag.
    BuildContentETag(inElement);
  } else {
    BuildEmptyTagEnd();
  }
  BuildEndline();
  return true;
}

bool XXMLBuilder::BuildTagBeginning(const XXMLElement* inElement) {
  BuildChar('<');
  return BuildString(inElement->GetName());
}

bool XXMLBuilder::BuildTagEnd() { return BuildChar('>'); }

bool XXMLBuilder::BuildEmptyTagEnd() { return BuildString("/>"); }

bool XXMLBuilder::BuildAttributes(const XXMLElement* inElement) {
  long count = inElement->CountAttributes();
  for (long i = 0; i < count; ++i) {
    const XXMLAttribute* attribute = inElement->GetAttribute(i);
    // The first failed attribute stops the element: the stream then holds the start tag up to that
    // point, and the return is false.
    if (attribute == nullptr || !BuildAttribute(attribute)) {
      return false;
    }
  }
  return true;
}

bool XXMLBuilder::BuildAttribute(const XXMLAttribute* inAttribute) {
  SoftAssert_(inAttribute != 0);
  if (inAttribute == nullptr) {
    return false;
  }
  BuildSpace();
  BuildString(inAttribute->GetName());
  BuildEq();
  BuildQuote();
  // A CDATA value goes inside the quotes as a CDATA section, without escaping.
  if (inAttribute->IsCDATA()) {
    BuildCDATAString(inAttribute->GetValue());
  } else {
    BuildAttribString(inAttribute->GetValue());
  }
  return BuildQuote();
}

bool XXMLBuilder::BuildContentETag(const XXMLElement* inElement) {
  if (inElement->IsCDATA()) {
    BuildCDATAString(inElement->GetValue());
  } else {
    BuildAttribString(inElement->GetValue());
  }
  BuildString("</");
  BuildString(inElement->GetName());
  return BuildChar('>');
}

bool XXMLBuilder::BuildAttribString(const XString& inText) {
  const char* text = inText;
  // Goes by the stored length, not by a terminating zero.
  for (UInt32 i = 0; i < inText.GetLength(); ++i) {
    char c = text[i];
    switch (c) {
      // Line breaks are dropped, not escaped, so a multi-line value comes out as one line.
      case '\r':
      case '\n':
        break;
      case '"':
        BuildString("&quot;");
        break;
      case '&':
        BuildString("&amp;");
        break;
      case '\'':
        BuildString("&apos;");
        break;
      case '<':
        BuildString("&lt;");
        break;
      case '>':
        BuildString("&gt;");
        break;
      default:
        BuildChar(c);
        break;
    }
  }
  return true;
}

bool XXMLBuilder::BuildCDATAString(const XString& inText) {
  BuildString("<![CDATA[");
  // The text is written raw, neither escaped nor split.
  BuildString(inText);
  return BuildString("]]>");
}

bool XXMLBuilder::BuildString(const char* inString) {
  SoftAssert_(inString != 0);
  if (inString == nullptr) {
    return false;
  }
  // An empty text writes nothing (the stream refuses writes of no bytes).
  if (inString[0] == '\0') {
    return true;
  }
  return m_pOutput->Write(inString);
}

bool XXMLBuilder::BuildChar(char inChar) { return m_pOutput->WriteBytes(&inChar, 1); }

bool XXMLBuilder::BuildEq() { return BuildChar('='); }

bool XXMLBuilder::BuildTab() { return BuildChar('\t'); }

bool XXMLBuilder::BuildQuote() { return BuildChar('"'); }

bool XXMLBuilder::BuildSpace() { return BuildChar(' '); }

bool XXMLBuilder::BuildEndline() {
  BuildChar('\r');
  return BuildChar('\n');
}
