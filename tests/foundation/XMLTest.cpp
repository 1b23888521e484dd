/*
 * Tests the XML support. It covers XXMLDictionary interning names, the XXMLElement tree with its
 * ownership and CDATA flags, XXMLParser reading whole documents and reporting errors by line and
 * column, XXMLParseIterator reading a stream piece by piece, and writing elements through XXMLDoc.
 * The helpers move text in and out of CByteStream: StreamOf writes text and rewinds the marker,
 * Parse returns an owned root, and Build writes a caller-owned root and then detaches it from the
 * document. The last test reads a name file and writes it back, so reader and writer must agree
 * byte for byte.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/ByteStream.h"
#include "foundation/XMLBuilder.h"
#include "foundation/XMLDoc.h"
#include "foundation/XMLParser.h"

namespace {

std::string StreamText(const CByteStream& stream) {
  return std::string(static_cast<const char*>(stream.GetData()), stream.GetLength());
}

// Nothing is written for empty text. The marker is set back to byte 0 so the reader starts there
// instead of where writing stopped.
CByteStream StreamOf(const std::string& text) {
  CByteStream stream;
  if (!text.empty()) {
    stream.WriteBytes(text.data(), UInt32(text.size()));
  }
  stream.SetMarker(0, kMarkerFromStart);
  return stream;
}

// DoParse returns a new root or nullptr, which the unique_ptr then owns; a syntax error comes out
// as XParseException instead.
std::unique_ptr<XXMLElement> Parse(const std::string& text) {
  XXMLParser parser;
  return std::unique_ptr<XXMLElement>(parser.DoParse(text.data(), long(text.size())));
}

// The root is detached before doc goes out of scope, since every caller deletes its root itself
// after the call. EXPECT rather than ASSERT is used because gtest's ASSERT needs a void function.
std::string Build(XXMLElement* root) {
  XXMLDoc doc;
  doc.SetRootElement(root);
  CByteStream stream;
  EXPECT_TRUE(doc.BuildStream(stream));
  doc.SetRootElement(nullptr);
  return StreamText(stream);
}

// The declaration the writer puts first, ending in CR LF like the lines it writes.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"macintosh\"?>\r\n";

// Counts its own destruction.
class CountedElement : public XXMLElement {
 public:
  // deaths is held by reference, so the counter must outlive the element.
  CountedElement(const char* name, int& deaths) : XXMLElement(XString(name), true), mDeaths(deaths) {}
  ~CountedElement() override { ++mDeaths; }

 private:
  int& mDeaths;
};

}  // namespace

// ---- document model ----

TEST(XXMLDictionary, IdsFollowAdditionAndIterationFollowsByteOrder) {
  XXMLDictionary dict;
  // An empty dictionary has no first word, so the result is -1.
  EXPECT_EQ(dict.GetFirstWordID(), -1);
  EXPECT_EQ(dict.AddWord("b"), 0);
  EXPECT_EQ(dict.AddWord("a"), 1);
  EXPECT_EQ(dict.AddWord("c"), 2);
  EXPECT_EQ(dict.AddWord("B"), 3);
  // Adding a word that is already there returns its existing ID.
  EXPECT_EQ(dict.AddWord("a"), 1);
  EXPECT_EQ(dict.FindWord("c"), 2);
  EXPECT_EQ(dict.FindWord("d"), -1);
  std::string order;
  for (SInt32 pos = dict.GetFirstWordID(); pos != -1;) {
    order += static_cast<const char*>(dict.GetNextWord(pos));
  }
  // IDs follow the order of adding, but iteration runs in byte order, which puts upper-case "B"
  // before the lower-case words.
  EXPECT_EQ(order, "Babc");
  EXPECT_EQ(dict.GetWord(3), "B");
  // After Reset nothing is found, and IDs start again from 0.
  dict.Reset();
  EXPECT_EQ(dict.FindWord("a"), -1);
  EXPECT_EQ(dict.AddWord("z"), 0);
}

TEST(XXMLDictionary, ManyWordsStayFindable) {
  XXMLDictionary dict;
  for (int i = 0; i < 500; ++i) {
    // 7919 has no factor in common with 500, so i*7919 % 500 takes each of 0..499 once. That gives
    // 500 distinct words in scrambled order, each getting the next ID.
    ASSERT_EQ(dict.AddWord(std::to_string((i * 7919) % 500).c_str()), i);
  }
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(dict.FindWord(std::to_string((i * 7919) % 500).c_str()), i);
  }
}

TEST(XXMLElement, NamesShareOneIdAndNamedLookupsCountInOrder) {
  XXMLElement a(XString("Same"), true);
  XXMLElement b(XString("Same"), true);
  // Elements with the same name share one name ID.
  EXPECT_EQ(a.GetNameID(), b.GetNameID());
  EXPECT_EQ(a.GetName(), "Same");

  XXMLElement parent(XString("Parent"), true);
  for (const char* name : {"P", "Q", "R", "Q"}) {
    parent.AddChild(name, name);
  }
  // GetNamedChild counts from 0 among the children with that name, so the second Q is child 3.
  EXPECT_EQ(parent.GetNamedChild("Q", 1), parent.GetChild(3));
  EXPECT_EQ(parent.GetNamedChild("Q", 2), nullptr);
  EXPECT_EQ(parent.GetNamedChildCount("Q"), 2);
  EXPECT_EQ(parent.GetNamedChildCount("NeverUsedName"), 0);
  EXPECT_EQ(parent.GetChild(-1), nullptr);
  // Out-of-range indexes and a null name give nullptr.
  EXPECT_EQ(parent.GetChild(parent.CountChildren()), nullptr);
  EXPECT_EQ(parent.GetNamedChild(nullptr, 0), nullptr);
  XString value("untouched");
  // A missing child leaves the out-value as it was.
  EXPECT_FALSE(parent.GetNamedChildValue("Z", value));
  EXPECT_EQ(value, "untouched");
}

TEST(XXMLElement, OwnsChildrenFlagDecidesWhoDeletes) {
  int deaths = 0;
  auto* kept = new CountedElement("kept", deaths);
  {
    XXMLElement holder(XString("holder"), false);
    holder.AddChild(kept);
    // A holder that does not own its children leaves them alive on Reset and on destruction.
    holder.Reset();
  }
  EXPECT_EQ(deaths, 0);
  {
    XXMLElement owner(XString("owner"), true);
    // The owning element deletes both children when it is destroyed, so deaths reaches 2.
    owner.AddChild(kept);
    owner.AddChild(new CountedElement("other", deaths));
  }
  EXPECT_EQ(deaths, 2);
}

TEST(XXMLElement, ResetEmptiesButKeepsTheFlags) {
  XXMLElement element(XString("e"), true);
  element.AddValue(XString("text"), true);
  element.AddAttribute("k", "v");
  element.AddChild("c", "v");
  element.Reset();
  // Reset clears the name, value, attributes and children but keeps the CDATA flag set by the last
  // AddValue.
  EXPECT_EQ(element.GetNameID(), -1);
  EXPECT_TRUE(element.GetValue().IsEmpty());
  EXPECT_EQ(element.CountAttributes(), 0);
  EXPECT_EQ(element.CountChildren(), 0);
  EXPECT_TRUE(element.IsCDATA());
  element.SetName("again");
  EXPECT_EQ(element.GetName(), "again");
}

TEST(XXMLElement, LastValueAppendDecidesTheCdataFlag) {
  XXMLElement element(XString("e"), true);
  // Each AddValue with a flag sets IsCDATA from that flag, while appending a single character
  // leaves it as it was; the text accumulates.
  element.AddValue(XString("a"), false);
  element.AddValue(XString("b"), true);
  EXPECT_TRUE(element.IsCDATA());
  element.AddValue('c');
  EXPECT_TRUE(element.IsCDATA());
  element.AddValue(XString("d"), false);
  EXPECT_FALSE(element.IsCDATA());
  EXPECT_EQ(element.GetValue(), "abcd");
}

// ---- reader ----

TEST(XXMLParser, ContentRules) {
  struct Case {
    const char* text;
    const char* value;
  };
  // Entity and character references are decoded. Whitespace-only runs between tags are dropped,
  // while runs with other text keep their whitespace: in the seventh case the run before <b/> goes
  // and the run after it is kept whole. Mac Roman bytes pass through, a CDATA section becomes
  // plain value, and &#0; is dropped.
  const Case cases[] = {
      {"<a/>", ""},
      {"<a> x </a>", " x "},
      {"<a>&lt;&#65;&#x42;</a>", "<AB"},
      {"<a>&#321;</a>", "A"},
      {"<a>x &amp; </a>", "x & "},
      {"<a>&quot;web&quot; &apos;s</a>", "\"web\" 's"},
      {"<a>\r\n\t<b/>\r\n\t&amp; \r\n</a>", "\r\n\t& \r\n"},
      {"<a><![CDATA[<&>]]></a>", "<&>"},
      {"<a>\x8E\xC9 &quot;&apos;&gt;</a>", "\x8E\xC9 \"'>"},
      {"<a>one\r\ntwo</a>", "one\r\ntwo"},
      {"<a>\r\n\t \r\n</a>", ""},
      {"<a>&#0;x</a>", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto root = Parse(c.text);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "a");
    EXPECT_EQ(root->GetValue(), c.value);
    // Parsed values never carry the CDATA flag, even when they come from a CDATA section.
    EXPECT_FALSE(root->IsCDATA());
  }
}

TEST(XXMLParser, ChildrenAttributesAndComments) {
  auto root = Parse(
      "<?xml version=\"1.0\" encoding=\"macintosh\"?>\r\n<!-- before -->\r\n"
      "<a k='1 2' e=\"\x8E&amp;\r\n\">\r\n\t<b>x</b>\r\n\t<!--note-->\r\n\t<c/>\r\n</a >\r\n<!-- after -->\r\n");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->GetValue().IsEmpty());
  ASSERT_EQ(root->CountChildren(), 3);
  EXPECT_EQ(root->GetChild(0)->GetName(), "b");
  EXPECT_EQ(root->GetChild(0)->GetValue(), "x");
  // A comment inside an element becomes a child named by its text; comments outside the root are
  // skipped.
  EXPECT_EQ(root->GetChild(1)->GetName(), "note");
  EXPECT_EQ(root->GetChild(2)->GetName(), "c");
  XString value;
  EXPECT_TRUE(root->GetNamedAttributeValue("k", value));
  EXPECT_EQ(value, "1 2");
  EXPECT_TRUE(root->GetNamedAttributeValue("e", value));
  // Attribute values decode entities and keep CR LF and raw bytes, and either quote character
  // works.
  EXPECT_EQ(value, "\x8E&\r\n");
}

TEST(XXMLParser, PrologForms) {
  struct Case {
    const char* text;
    const char* version;
    const char* encoding;
  };
  // The declaration keywords match in any case and allow spaces around '='. A DOCTYPE with public
  // or system IDs and an internal subset is skipped, and version and encoding stay empty without a
  // declaration.
  const Case cases[] = {
      {"<a/>", "", ""},
      {"<?XML VERSION='1.0'?><a/>", "1.0", ""},
      {"<?xml version = \"2.x\" encoding='x-mac_roman'  ?>\n<a/>", "2.x", "x-mac_roman"},
      {"<!DOCTYPE a PUBLIC \"-//Skelvar//Names 1.0//EN\" 'names.dtd' [<!ENTITY x \"y\">]>\n<a/>", "",
       ""},
      {"<!DOCTYPE a SYSTEM \"a.dtd\"><!-- c --><a/>", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XXMLParser parser;
    std::string text = c.text;
    std::unique_ptr<XXMLElement> root(parser.DoParse(text.data(), long(text.size())));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "a");
    EXPECT_EQ(parser.GetXMLVersion(), c.version);
    EXPECT_EQ(parser.GetEncoding(), c.encoding);
  }
}

TEST(XXMLParser, MalformedInputFailsWithLineAndColumn) {
  struct Case {
    const char* text;
    int line;
    int column;
  };
  const Case cases[] = {
      {"<a>\n<b></c></a>", 2, 7},              // end tag of another element
      {"<a>\nxy", 2, 3},                       // data ends inside an element
      {"<a>x]]></a>", 1, 5},                   // "]]>" in text
      {"<a>&#X42;</a>", 1, 6},                 // upper-case X
      {"<a>&nbsp;</a>", 1, 9},                 // unknown entity
      {"<a><!-- a -- b --></a>", 1, 13},       // "--" inside a comment
      {"<?xml version='1.0' standalone='yes'?><a/>", 1, 21},
      {"<?xmlversion='1.0'?><a/>", 1, 6},
      {"<a b='<'/>", 1, 8},
      {"<a b=\"x/>", 1, 10},
      {"<a/>", 0, 0},                          // placeholder: well formed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.line == 0) {
      EXPECT_NO_THROW(Parse(c.text));
      continue;
    }
    try {
      Parse(c.text);
      ADD_FAILURE() << "no syntax error";
    } catch (const XParseException& e) {
      EXPECT_EQ(e.GetLine(), c.line);
      EXPECT_EQ(e.GetColumn(), c.column);
    }
  }
}

TEST(XXMLParser, OtherMalformedInputsThrowOnlyParseErrors) {
  const char* texts[] = {
      "", "<", "<a", "<a>", "</a>", "<a></a", "<a x></a>", "<a x=></a>", "<a><?pi?></a>",
      "<a><![CDATA[x]]</a>", "<a>&#;</a>", "<a>&#x;</a>", "<a>&amp</a>", "<!DOCTYPE>", "<!DOCTYPE a [",
      "<!DOCTYPE a PUBLIC \"{\" \"x\"><a/>", "<a>\x01\0</a>", "<_a/>", "<?xml version=''?><a/>",
      "<!-- only a comment -->",
  };
  // Empty input gives nullptr without throwing. Every other text must throw XParseException and no
  // other type, which EXPECT_THROW checks.
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string s = text;
    if (s.empty()) {
      EXPECT_EQ(Parse(s), nullptr);
      continue;
    }
    EXPECT_THROW(Parse(s), XParseException);
  }
}

TEST(XXMLParser, TrailingWhiteSpaceEndsTheDocument) {
  // Whitespace and comments after the root element end the document without error.
  auto root = Parse("<a/>\r\n \t");
  ASSERT_TRUE(root);
  root = Parse("<a/>\r\n<!--x-->  \r\n");
  ASSERT_TRUE(root);
}

TEST(XXMLParser, DeepNestingIsRefusedNotOverflowed) {
  std::string deep;
  // 100000 open tags must fail as a parse error from the nesting limit, while exactly kMaxNesting
  // levels are still accepted.
  for (int i = 0; i < 100000; ++i) {
    deep += "<a>";
  }
  EXPECT_THROW(Parse(deep), XParseException);
  std::string fine;
  for (int i = 0; i < XXMLParser::kMaxNesting; ++i) {
    fine += "<a>";
  }
  for (int i = 0; i < XXMLParser::kMaxNesting; ++i) {
    fine += "</a>";
  }
  EXPECT_TRUE(Parse(fine));
}

TEST(XXMLDoc, ParseErrorLeavesTheRoot) {
  XXMLDoc doc;
  CByteStream good = StreamOf("<?xml version='3.0' encoding='macintosh'?><r/>");
  doc.ParseStream(good);
  ASSERT_NE(doc.GetRootElement(), nullptr);
  EXPECT_EQ(doc.GetVersion(), "3.0");
  EXPECT_EQ(doc.GetEncoding(), "macintosh");
  XXMLElement* root = doc.GetRootElement();
  CByteStream bad = StreamOf("<r>");
  EXPECT_THROW(doc.ParseStream(bad), XParseException);
  // A failed parse leaves the document's previous root in place.
  EXPECT_EQ(doc.GetRootElement(), root);
}

// ---- pull reader ----

TEST(XXMLParseIterator, ReadsStartTagsLeavesAndEndTags) {
  std::string text =
      "<?xml version=\"1.0\"?>\r\n<root v=\"1\">\r\n"
      "\t<e Class=\"Address\">\r\n\t\t<Name> n1 </Name>\r\n\t\t<Value>10.0.0.1</Value>\r\n\t</e>\r\n"
      "\t<e Class=\"Port\">\r\n\t\t<Name>n2</Name>\r\n\t</e>\r\n"
      "</root>\r\n";
  CByteStream stream = StreamOf(text);
  XXMLParseIterator iter;
  ASSERT_TRUE(iter.SetDataSource(stream));
  ASSERT_TRUE(iter.InitParser());
  XXMLElement root;
  // NextChild with no parent reads the root's start tag and attributes, leaving its content for
  // later calls.
  ASSERT_TRUE(iter.NextChild(root, nullptr));
  EXPECT_EQ(root.GetName(), "root");
  std::string seen;
  XXMLElement entry;
  // NextChild returns each child's start tag until the parent's end is next; NextRoot then reads
  // each leaf whole, name and value.
  while (iter.NextChild(entry, &root)) {
    XString cls;
    entry.GetNamedAttributeValue("Class", cls);
    seen += std::string(cls) + ":";
    XXMLElement leaf;
    while (iter.NextRoot(leaf, &entry)) {
      // For " n1 " the leaf value is "n1 ": the leading whitespace is dropped and the trailing
      // whitespace kept.
      seen += std::string(leaf.GetName()) + "=" + std::string(leaf.GetValue()) + ";";
      // Reset before reuse, since AddValue appends and the next leaf would otherwise carry this
      // one's text.
      leaf.Reset();
    }
    // EndElement consumes the end tag of the given element.
    ASSERT_TRUE(iter.EndElement(&entry));
    entry.Reset();
  }
  EXPECT_EQ(seen, "Address:Name=n1 ;Value=10.0.0.1;Port:Name=n2;");
  long before = iter.GetPosition();
  // The failed NextChild did not move the position, so it still sits before the root's end tag.
  EXPECT_EQ(text.compare(size_t(before), 9, "\r\n</root>"), 0);
  // EndElement fails when the next end tag belongs to another element.
  EXPECT_FALSE(iter.EndElement(&entry));
  EXPECT_TRUE(iter.EndElement(&root));
}

TEST(XXMLParseIterator, NextRootTakesNestedNamesAndRefusesOthers) {
  std::string text = "<x>a<x>b</x></x><y><z>c</z></y>";
  CByteStream stream = StreamOf(text);
  XXMLParseIterator iter;
  ASSERT_TRUE(iter.SetDataSource(stream));
  XXMLElement element;
  EXPECT_TRUE(iter.NextRoot(element, nullptr));
  // The text of a nested element with the same name is joined into one value.
  EXPECT_EQ(element.GetValue(), "ab");
  element.Reset();
  long position = iter.GetPosition();
  // y has a child with another name, so NextRoot refuses it and leaves the position unchanged.
  EXPECT_FALSE(iter.NextRoot(element, nullptr));
  EXPECT_EQ(iter.GetPosition(), position);
}

TEST(XXMLParseIterator, MalformedStartTagIsFalseWithThePositionKept) {
  std::string text = "<a b=></a>";
  CByteStream stream = StreamOf(text);
  XXMLParseIterator iter;
  ASSERT_TRUE(iter.SetDataSource(stream));
  XXMLElement element;
  EXPECT_FALSE(iter.NextChild(element, nullptr));
  // A malformed start tag gives false without moving the position.
  EXPECT_EQ(iter.GetPosition(), 0);
  EXPECT_FALSE(iter.InitParser() && iter.NextRoot(element, nullptr));
}

// ---- writer ----

TEST(XXMLBuilder, WritesTheDialect) {
  {
    auto* root = new XXMLElement(XString("a"), true);
    // An element with no value and no children is written self-closed.
    EXPECT_EQ(Build(root), kDecl + "<a/>\r\n");
    delete root;
  }
  {
    auto* root = new XXMLElement(XString("a"), true);
    root->AddAttribute("x", "say \"hi\" & 'bye' <>");
    root->AddValue(XString("one\r\ntwo\tthree"), false);
    // Attribute values escape all five special characters; text drops CR and LF but keeps TAB.
    EXPECT_EQ(Build(root),
              kDecl + "<a x=\"say &quot;hi&quot; &amp; &apos;bye&apos; &lt;&gt;\">onetwo\tthree</a>\r\n");
    delete root;
  }
  {
    auto* root = new XXMLElement(XString("r"), true);
    root->AddChild("c1", "v1");
    root->AddChild("c2", "v2");
    auto* nested = new XXMLElement(XString("n"), true);
    nested->AddChild("leaf", "");
    root->AddChild(nested);
    root->AddValue(XString("v"), false);
    // Each child goes on its own line, indented by one TAB per level. The element's own value
    // comes after the children, right before its end tag.
    EXPECT_EQ(Build(root), kDecl +
                               "<r>\r\n\t<c1>v1</c1>\r\n\t<c2>v2</c2>\r\n\t<n>\r\n\t\t<leaf/>\r\n\t</n>\r\n"
                               "v</r>\r\n");
    delete root;
  }
  {
    auto* root = new XXMLElement(XString("a"), true);
    root->AddValue(XString("x & y"), true);
    // A CDATA value is written in a CDATA section without escaping.
    EXPECT_EQ(Build(root), kDecl + "<a><![CDATA[x & y]]></a>\r\n");
    delete root;
  }
}

TEST(XXMLBuilder, NullRootWritesNothing) {
  XXMLDoc doc;
  CByteStream stream;
  // With no root, BuildStream fails and writes nothing, not even the declaration.
  EXPECT_FALSE(doc.BuildStream(stream));
  EXPECT_EQ(stream.GetLength(), 0u);
}

// A name file as the program writes it reads back and writes again byte for byte.
TEST(XXMLRoundTrip, NameFileIsReproducedByteForByte) {
  const std::string nameFile =
      kDecl +
      "<NameTable Version=\"3.0\">\r\n"
      "\t<Entry Class=\"Address\">\r\n"
      "\t\t<Name>Caf\x8E Router &amp; Gateway</Name>\r\n"
      "\t\t<Address Type=\"IP\" Node=\"Router\" Resolve=\"User\">10.0.0.1</Address>\r\n"
      "\t\t<Color>#FF8000</Color>\r\n"
      "\t\t<Group>Lab &lt;2&gt;</Group>\r\n"
      "\t\t<Mod>2004-03-01T12:00:00.000Z</Mod>\r\n"
      "\t</Entry>\r\n"
      "\t<Entry Class=\"Port\">\r\n"
      "\t\t<Name>&quot;web&quot; &apos;s</Name>\r\n"
      "\t\t<Port Type=\"IPPort\">80</Port>\r\n"
      "\t</Entry>\r\n"
      "\t<Entry Class=\"Protocol\">\r\n"
      "\t\t<Name>AppleTalk</Name>\r\n"
      "\t\t<Protocol Type=\"EtherProto\">809B</Protocol>\r\n"
      "\t\t<Empty/>\r\n"
      "\t</Entry>\r\n"
      "</NameTable>\r\n";
  XXMLDoc doc;
  CByteStream in = StreamOf(nameFile);
  doc.ParseStream(in);
  ASSERT_NE(doc.GetRootElement(), nullptr);
  CByteStream out;
  ASSERT_TRUE(doc.BuildStream(out));
  // The Mac Roman byte is kept, and the entities decode and are escaped again to the same text, so
  // the output matches the input exactly.
  EXPECT_EQ(StreamText(out), nameFile);
}
