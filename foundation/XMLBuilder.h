// XXMLBuilder writes an element tree as text of the program's XML dialect into a byte
// stream: the fixed declaration line, one element per line indented with TABs, CR LF
// line ends, escaped values and optional CDATA sections.
#pragma once

#include "foundation/XObject.h"
#include "platform/toolbox/MacTypes.h"

class CByteStream;
class XString;
class XXMLAttribute;
class XXMLElement;

class XXMLBuilder : public XObject {
 public:
  XXMLBuilder();
  ~XXMLBuilder() override;

  // Writes the declaration and the tree at the stream's marker.
  bool DoBuild(XXMLElement* inElement, CByteStream* outStream);

 protected:
  bool BuildDocument();
  bool BuildXMLDecl();
  bool BuildElement(const XXMLElement* inElement);
  bool BuildTagBeginning(const XXMLElement* inElement);
  bool BuildTagEnd();
  bool BuildEmptyTagEnd();
  bool BuildAttributes(const XXMLElement* inElement);
  bool BuildAttribute(const XXMLAttribute* inAttribute);
  bool BuildContentETag(const XXMLElement* inElement);
  // The text with CR and LF dropped and the five special characters escaped.
  bool BuildAttribString(const XString& inText);
  bool BuildCDATAString(const XString& inText);

  bool BuildString(const char* inString);
  bool BuildChar(char inChar);
  bool BuildEq();
  bool BuildTab();
  bool BuildQuote();
  bool BuildSpace();
  bool BuildEndline();

 private:
  bool BuildIndent();

  CByteStream* m_pOutput = nullptr;
  XXMLElement* m_pRoot = nullptr;
  // Nesting depth shared by all builders: one document is written at a time.
  static SInt32 s_nDepth;
};
