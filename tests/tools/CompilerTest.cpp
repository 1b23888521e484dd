/*
 * Tests the skelrez resource compiler end to end. Source text is compiled in memory, its image is
 * encoded with ResourceFileFormat into a file in a per-test temporary folder, and that file is
 * opened through the Resource Manager calls so each resource is read back byte by byte with the
 * big-endian reader In. Other tests check that compile errors start with file:line:column, run the
 * compiler program as a child process for its exit status, stderr and dependency file, and walk
 * the application's built resources for a well-formed layout stream. The fixture resets the
 * resource state before and after each test, so files opened in one test do not carry over.
 */
#include "tools/skelrez/Compiler.h"

#include "platform/resources/Resources.h"
#include "platform/resources/format/ResourceFileFormat.h"
#include "platform/toolbox/MacMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<UInt8>;

// Big-endian reader over a resource's bytes; running off the end fails the test.
class In {
 public:
  // Copies the handle's bytes when constructed, so reads go over that copy and not over the
  // handle.
  explicit In(Handle h) : mData(reinterpret_cast<const UInt8*>(*h), reinterpret_cast<const UInt8*>(*h) + GetHandleSize(h)) {}
  explicit In(Bytes data) : mData(std::move(data)) {}
  // Reads size bytes as one big-endian number, e.g. {0x12, 0x34} with Get(2) gives 0x1234. Past
  // the end the EXPECT records a failure and the loop stops at the last byte, so the test goes on
  // with a short value instead of reading out of bounds.
  std::uint64_t Get(int size) {
    EXPECT_LE(mPos + std::size_t(size), mData.size()) << "read past the end at " << mPos;
    std::uint64_t v = 0;
    for (int i = 0; i < size && mPos < mData.size(); ++i) v = (v << 8) | mData[mPos++];
    return v;
  }
  UInt8 U8() { return UInt8(Get(1)); }
  // The narrowing keeps the low bits, so the bytes FF FE read as S16 give -2 and as U16 give
  // 65534.
  SInt16 S16() { return SInt16(Get(2)); }
  UInt16 U16() { return UInt16(Get(2)); }
  SInt32 S32() { return SInt32(Get(4)); }
  UInt32 U32() { return UInt32(Get(4)); }
  // Pascal string: a length byte, then that many bytes taken as they are. Nothing is converted
  // from Mac Roman, so 0x8E would come back as that raw byte.
  std::string P() {
    const std::size_t n = U8();
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += char(U8());
    return s;
  }
  std::size_t Pos() const { return mPos; }
  bool AtEnd() const { return mPos == mData.size(); }

 private:
  Bytes mData;
  std::size_t mPos = 0;
};

// Fields in the order ReadPane reads them, 30 bytes in all (4+2+2+1+1+4+16), which is the "30u" in
// the object lengths below.
struct Pane {
  SInt32 id;
  SInt16 width, height;
  UInt8 visible, enabled, bind[4];
  SInt32 left, top, userCon, superView;
};

// The read order must follow the pane layout. Given frame 10, 20, 200, 16, width reads 200 and
// height 16, while left and top (10, 20) come later in the record.
Pane ReadPane(In& in) {
  Pane p{};
  p.id = in.S32();
  p.width = in.S16();
  p.height = in.S16();
  p.visible = in.U8();
  p.enabled = in.U8();
  for (UInt8& b : p.bind) b = in.U8();
  p.left = in.S32();
  p.top = in.S32();
  p.userCon = in.S32();
  p.superView = in.S32();
  return p;
}

// Checks one object stream: tags, lengths and nesting. Answers the number of objects.
int WalkStream(In& in, std::string* error) {
  // objects counts 'objd' records only. 'begs'/'ends' change depth, and lastWasObject holds
  // whether the previous tag was an object.
  int objects = 0;
  int depth = 0;
  bool lastWasObject = false;
  for (;;) {
    // If the data ends without 'end.', this read fails its EXPECT and returns a short value, which
    // then reports "unknown tag".
    const UInt32 tag = in.U32();
    if (tag == 'objd') {
      const UInt32 length = in.U32();
      // Each object holds at least its 4-byte class code; the empty 'ifNO' object is exactly 4.
      if (length < 4) {
        *error = "object length below 4";
        return -1;
      }
      // The length counts the bytes after the length field. They are skipped one by one, so a
      // length that runs past the data fails the test through Get.
      for (UInt32 i = 0; i < length; ++i) in.U8();
      ++objects;
      lastWasObject = true;
    } else if (tag == 'begs') {
      // A 'begs' opens the children of the object just before it, so it may not follow another
      // tag.
      if (!lastWasObject) {
        *error = "'begs' not after an object";
        return -1;
      }
      ++depth;
      lastWasObject = false;
    } else if (tag == 'ends') {
      if (--depth < 0) {
        *error = "'ends' without 'begs'";
        return -1;
      }
      lastWasObject = false;
    } else if (tag == 'end.') {
      // 'end.' must close every level and be the last four bytes.
      if (depth != 0 || !in.AtEnd()) {
        *error = "'end.' inside nesting or before the end";
        return -1;
      }
      return objects;
    } else {
      *error = "unknown tag";
      return -1;
    }
  }
}

class CompilerTest : public ::testing::Test {
 protected:
  // The reset comes first so resource files opened by an earlier test are not searched. mkdtemp
  // fills in the XXXXXX in place, so pattern then holds the folder's name.
  void SetUp() override {
    ResourcesTesting::Reset();
    char pattern[] = "/tmp/skelvar-rez-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
  }
  // The resource state is reset again before the folder, which holds the opened out.rsrc, is
  // removed.
  void TearDown() override {
    ResourcesTesting::Reset();
    fs::remove_all(mDir);
  }
  std::string Path(const std::string& name) const { return mDir + "/" + name; }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Compiles text as mDir/t.skr; answers the error text, or "" on success.
  std::string CompileError(const std::string& text) {
    // The source is passed as text; t.skr is never written and only names the source in messages.
    // Result is not needed: AddSource alone throws on the errors tested.
    try {
      skelrez::Compiler compiler;
      compiler.AddSource(Path("t.skr"), text);
    } catch (const skelrez::CompileError& e) {
      return e.what();
    }
    return "";
  }
  // Runs the compiler program; answers its exit status.
  int Run(const std::string& args) {
    // Leak checking is turned off for the child. stderr.txt is overwritten by each run, so it must
    // be read before the next Run.
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ") + SKELREZ_PATH + " " +
                                args + " 2>" + Path("stderr.txt");
    const int status = std::system(command.c_str());
    // A child ended by a signal answers -1, which matches none of the expected statuses.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string mDir;
};

// Field kinds the compiler accepts. include needs blob.bin in mDir before AddSource, which the
// first test writes.
const char kSource[] = R"(
// Every kind of field, read back below byte for byte.
resource 'DATA' (1, "raw", purgeable, protected) {
  s8 -1; u8 255; s16 -2, 3; u16 65535; s32 -100000; u32 0xDEADBEEF
  ostype 'abcd'; bool true; bool false
  pstring "Café"; pstring(8) "ab"; cstring "hi"; cstring(4) "x"
  text "raw"; hex "01 02" "0a"
  rect 1, 2, 3, 4; point -5, 6; rgb #FF8000; rgb 1, 2, 3
  u8 7; align 4; pad 2; include "blob.bin"
}
resource 'STR#' (128) { strings { "One", "Two\x21" } }
resource 'MBAR' (128) { menubar { 130, 131 } }
resource 'RidL' (5000) { paneids { 1, -2 } }
resource 'Txtr' (130) {
  traits { size 12; style bold underline; justify center; mode srcCopy; color #102030; font "Geneva" }
}
resource 'MENU' (130, "File") {
  menu {
    title "File"
    item "New" cmd 2 key 'N'
    separator
    item "Quit" cmd 'quit' key 'Q' shift mark check style bold italic disabled submenu 5
  }
}
resource 'PPob' (9000) {
  dialog 'AGAD' {
    id 9000; title "Sample"; bounds 60, 80, 300, 120; proc movableModal
    attributes modal | titleBar | 0x10; minSize 100, 50; hidden; default 900; cancel 901
    pane 'capt' { id 1; frame 10, 20, 200, 16; bind left top right; disabled
                  userCon 77; extra { s16 130; pstring "Hi" } }
    view 'view' {
      id 2; frame 0, 40, 300, 80; scrollUnit 4, 8
      control 'push' { id 900; frame 5, 5, 60, 20; message 'OKay'; value 1; max 2; superview none }
      attachment 'CMAt' { message 811; ownedByHost false; extra { s16 128 } }
    }
    object 'ifNO' { }
  }
}
)";

TEST_F(CompilerTest, CompiledResourcesReadBackFieldByField) {
  Write("blob.bin", std::string("\x00\xFFxyz", 5));
  skelrez::Compiler compiler;
  compiler.AddSource(Path("t.skr"), kSource);
  EXPECT_EQ(compiler.Result().dependencies, std::vector<std::string>{Path("blob.bin")});
  const Bytes file = ResourceFileFormat::Encode(compiler.Result().image);
  std::ofstream(Path("out.rsrc"), std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  ASSERT_GT(OpenResFile(Path("out.rsrc").c_str(), 1), 0);

  Handle raw = Get1Resource('DATA', 1);
  ASSERT_NE(raw, nullptr);
  // Worked layout: s32 -100000 is 0xFFFE7960, rect and point keep their numbers in the given
  // order, and rgb #FF8000 repeats each byte into 16 bits (FFFF 8080 0000). After u8 7 the data is
  // 73 bytes, so align 4 adds three zeros up to 76 and pad 2 adds two more. Fixed-size pstring(8)
  // and cstring(4) are padded with zeros to 8 and 4 bytes.
  const Bytes want = {
      0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x03, 0xFF, 0xFF,              // s8 u8 s16 s16 u16
      0xFF, 0xFE, 0x79, 0x60, 0xDE, 0xAD, 0xBE, 0xEF,              // s32 u32
      'a', 'b', 'c', 'd', 1, 0,                                    // ostype bool bool
      4, 'C', 'a', 'f', 0x8E,                                      // pstring (é in Mac Roman)
      2, 'a', 'b', 0, 0, 0, 0, 0,                                  // pstring(8)
      'h', 'i', 0, 'x', 0, 0, 0,                                   // cstring cstring(4)
      'r', 'a', 'w', 0x01, 0x02, 0x0A,                             // text hex
      0, 1, 0, 2, 0, 3, 0, 4, 0xFF, 0xFB, 0, 6,                    // rect point
      0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00, 0, 1, 0, 2, 0, 3,        // rgb rgb
      7, 0, 0, 0, 0, 0,                                            // u8 align 4, pad 2
      0x00, 0xFF, 'x', 'y', 'z'};                                  // include
  EXPECT_EQ(Bytes(*raw, *raw + GetHandleSize(raw)), want);
  // The purgeable and protected words of the resource header become these attribute bits.
  EXPECT_EQ(GetResAttrs(raw), resPurgeable | resProtected);
  unsigned char name[256];
  GetResInfo(raw, nullptr, nullptr, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "raw");

  Str255 s;
  // The index is 1-based, and the source's \x21 escape comes back as '!'.
  GetIndString(s, 128, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "Two!");

  In mbar(Get1Resource('MBAR', 128));
  // Menu bar: a count, then one 16-bit menu ID each.
  EXPECT_EQ(mbar.U16(), 2);
  EXPECT_EQ(mbar.S16(), 130);
  EXPECT_EQ(mbar.S16(), 131);
  EXPECT_TRUE(mbar.AtEnd());

  In ridl(Get1Resource('RidL', 5000));
  // ID list: a count, then 32-bit IDs, 4 bytes each, which the size check at the end of the file
  // relies on.
  EXPECT_EQ(ridl.U16(), 2);
  EXPECT_EQ(ridl.S32(), 1);
  EXPECT_EQ(ridl.S32(), -2);
  EXPECT_TRUE(ridl.AtEnd());

  In txtr(Get1Resource('Txtr', 130));
  EXPECT_EQ(txtr.S16(), 12);
  EXPECT_EQ(txtr.S16(), 5);  // bold + underline
  EXPECT_EQ(txtr.S16(), 1);  // center
  EXPECT_EQ(txtr.S16(), 0);  // srcCopy
  EXPECT_EQ(txtr.U16(), 0x1010);
  EXPECT_EQ(txtr.U16(), 0x2020);
  EXPECT_EQ(txtr.U16(), 0x3030);
  EXPECT_EQ(txtr.P(), "Geneva");
  EXPECT_TRUE(txtr.AtEnd());

  In menu(Get1Resource('MENU', 130));
  EXPECT_EQ(menu.S16(), 130);  // the resource ID by default
  // Read only as the value 1 the compiler writes here.
  EXPECT_EQ(menu.U8(), 1);
  EXPECT_EQ(menu.P(), "File");
  // The separator counts as an item, so three.
  EXPECT_EQ(menu.U16(), 3);
  struct Item {
    const char* text;
    UInt32 command;
    UInt8 key, modifiers, mark, style, flags;
    SInt16 submenu;
  } items[] = {{"New", 2, 'N', 0, 0, 0, 1, 0},
               {"-", 0, 0, 0, 0, 0, 2, 0},
               {"Quit", 'quit', 'Q', 1, 0x12, 3, 0, 5}};
  for (const Item& item : items) {
    EXPECT_EQ(menu.P(), item.text);
    EXPECT_EQ(menu.U32(), item.command) << item.text;
    EXPECT_EQ(menu.U8(), item.key) << item.text;
    EXPECT_EQ(menu.U8(), item.modifiers) << item.text;
    EXPECT_EQ(menu.U8(), item.mark) << item.text;
    EXPECT_EQ(menu.U8(), item.style) << item.text;
    EXPECT_EQ(menu.U8(), item.flags) << item.text;
    EXPECT_EQ(menu.S16(), item.submenu) << item.text;
  }
  EXPECT_TRUE(menu.AtEnd());

  // The layout, object by object.
  In ppob(Get1Resource('PPob', 9000));
  EXPECT_EQ(ppob.U32(), UInt32('objd'));
  const UInt32 dialogLength = ppob.U32();
  const std::size_t dialogStart = ppob.Pos();
  EXPECT_EQ(ppob.U32(), UInt32('AGAD'));
  EXPECT_EQ(ppob.S32(), 9000);
  EXPECT_EQ(ppob.P(), "Sample");
  // The value that proc movableModal compiles to.
  EXPECT_EQ(ppob.S16(), 5);
  EXPECT_EQ(ppob.U8(), 0);  // hidden
  EXPECT_EQ(ppob.S16(), 80);   // top
  EXPECT_EQ(ppob.S16(), 60);   // left
  EXPECT_EQ(ppob.S16(), 200);  // bottom
  // bounds is left, top, width, height: 60, 80, 300, 120 give top 80, left 60, bottom 80+120 = 200
  // and right 60+300 = 360.
  EXPECT_EQ(ppob.S16(), 360);  // right
  // The named attributes and the raw 0x10 are ORed into one 32-bit word.
  EXPECT_EQ(ppob.U32(), 0x88000010u);
  // minSize 100, 50; the fields not given come out as 32767, 32767, 0, 0.
  for (SInt16 v : {100, 50, 32767, 32767, 0, 0}) EXPECT_EQ(ppob.S16(), v);
  EXPECT_EQ(ppob.S32(), 0);    // userCon
  EXPECT_EQ(ppob.S32(), 900);  // default button
  EXPECT_EQ(ppob.S32(), 901);  // cancel button
  EXPECT_EQ(ppob.Pos() - dialogStart, dialogLength);
  EXPECT_EQ(ppob.U32(), UInt32('begs'));

  EXPECT_EQ(ppob.U32(), UInt32('objd'));
  // Class code 4 + pane 30 + extra s16 2 + pstring "Hi" 3 (a length byte and two characters).
  EXPECT_EQ(ppob.U32(), 4u + 30u + 2u + 3u);
  EXPECT_EQ(ppob.U32(), UInt32('capt'));
  const Pane caption = ReadPane(ppob);
  EXPECT_EQ(caption.id, 1);
  EXPECT_EQ(caption.width, 200);
  EXPECT_EQ(caption.height, 16);
  EXPECT_EQ(caption.visible, 1);
  EXPECT_EQ(caption.enabled, 0);
  // bind left top right sets the first three of the four bind bytes.
  EXPECT_EQ(Bytes(caption.bind, caption.bind + 4), (Bytes{1, 1, 1, 0}));
  EXPECT_EQ(caption.left, 10);
  EXPECT_EQ(caption.top, 20);
  EXPECT_EQ(caption.userCon, 77);
  // With no superview given the pane holds -1, while the button's "superview none" gives 0.
  EXPECT_EQ(caption.superView, -1);
  EXPECT_EQ(ppob.S16(), 130);
  EXPECT_EQ(ppob.P(), "Hi");

  EXPECT_EQ(ppob.U32(), UInt32('objd'));
  // After the pane the view adds six 32-bit numbers (24) and one byte (1), so 25.
  EXPECT_EQ(ppob.U32(), 4u + 30u + 25u);
  EXPECT_EQ(ppob.U32(), UInt32('view'));
  EXPECT_EQ(ReadPane(ppob).id, 2);
  for (SInt32 v : {300, 80, 0, 0, 4, 8}) EXPECT_EQ(ppob.S32(), v);  // image = frame size
  EXPECT_EQ(ppob.U8(), 0);
  EXPECT_EQ(ppob.U32(), UInt32('begs'));
  EXPECT_EQ(ppob.U32(), UInt32('objd'));
  // message 'OKay' (4) + value, min, max (12). min was not given and comes out 0.
  EXPECT_EQ(ppob.U32(), 4u + 30u + 16u);
  EXPECT_EQ(ppob.U32(), UInt32('push'));
  const Pane button = ReadPane(ppob);
  EXPECT_EQ(button.id, 900);
  EXPECT_EQ(button.superView, 0);
  EXPECT_EQ(ppob.U32(), UInt32('OKay'));
  for (SInt32 v : {1, 0, 2}) EXPECT_EQ(ppob.S32(), v);
  EXPECT_EQ(ppob.U32(), UInt32('objd'));
  // The s32 message, two bytes including ownedByHost, then the extra s16 128.
  EXPECT_EQ(ppob.U32(), 4u + 6u + 2u);
  EXPECT_EQ(ppob.U32(), UInt32('CMAt'));
  EXPECT_EQ(ppob.S32(), 811);
  EXPECT_EQ(ppob.U8(), 1);
  EXPECT_EQ(ppob.U8(), 0);
  EXPECT_EQ(ppob.S16(), 128);
  EXPECT_EQ(ppob.U32(), UInt32('ends'));
  EXPECT_EQ(ppob.U32(), UInt32('objd'));
  EXPECT_EQ(ppob.U32(), 4u);
  EXPECT_EQ(ppob.U32(), UInt32('ifNO'));
  // Closes the dialog's children; 'end.' then must be the last tag.
  EXPECT_EQ(ppob.U32(), UInt32('ends'));
  EXPECT_EQ(ppob.U32(), UInt32('end.'));
  EXPECT_TRUE(ppob.AtEnd());
}

TEST_F(CompilerTest, ErrorsNameFileLineAndColumn) {
  const std::string tooLong(256, 'x');
  struct Case {
    std::string source;
    const char* where;
    const char* message;
  } cases[] = {
      {"resource 'DATA' (1) {\n  u8 256\n}", "2:6", "out of range for u8"},
      {"resource 'DATA' (1) {\n  pstring \"abc\n}", "2:11", "not closed"},
      {"resource 'DATA' (1) {\n  frob 1\n}", "2:3", "unknown field 'frob'"},
      {"resource 'DATA' (1) {\n  s16 1\n", "3:1", "not closed"},
      {"resource 'PPob' (1) {\n  pane 'pane' { id 1 }\n  s16 3\n}", "3:3",
       "either an object stream or plain fields"},
      {"resource 'DATA' (1) {\n  pstring \"ok \xE2\x9C\x93\"\n}", "2:15", "U+2713 has no Mac Roman"},
      {"resource 'DATA' (1) {\n  hex \"0g\"\n}", "2:7", "'g' is not a hex digit"},
      {"resource 'DATA' (1) {\n  pstring \"" + tooLong + "\"\n}", "2:11", "256 bytes does not fit"},
      {"resource 'PPob' (1) {\n  window 'wind' { attributes regular | sparkly }\n}", "2:40",
       "unknown window attribute 'sparkly'"},
      {"resource 'DATA' (1) {\n  include \"nope.bin\"\n}", "2:11", "cannot read included file"},
      {"resource 'DATA' (1) {}\nresource 'DATA' (1) {}", "2:18", "already defined at"},
      {"resource 'PPob' (1) {\n  pane 'pane' { id 1 id 2 }\n}", "2:22", "'id' is given twice"},
      {"resource 'PPob' (1) {\n  pane 'pane' { extra { pane 'x' {} } }\n}", "2:25",
       "objects belong at the top"},
      {"resource 'DAT' (1) {}", "1:10", "four-character code"},
      {"resource 'DATA' (40000) {}", "1:18", "out of range"},
      {"\n\n  /* never closed", "3:3", "comment is not closed"},
  };
  for (const Case& c : cases) {
    const std::string error = CompileError(c.source);
    // rfind at 0 is a starts-with test. Columns are 1-based: in "  u8 256" column 6 is the 256,
    // and for the duplicate the column is 18, at the resource ID.
    EXPECT_EQ(error.rfind(Path("t.skr") + ":" + c.where + ": error: ", 0), 0u)
        << c.source << "\n  gave: " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.source << "\n  gave: " << error;
  }
}

TEST_F(CompilerTest, ProgramFailsTheBuildOnErrors) {
  Write("good.skr", "resource 'STR ' (1) { pstring \"a\" }\n");
  // The trailing comma wants another number, and the first thing it finds is the '}' at 3:1.
  Write("bad.skr", "resource 'DATA' (2) {\n  u8 1, 2,\n}\n");
  Write("dup.skr", "\nresource 'STR ' (1) { pstring \"b\" }\n");

  EXPECT_EQ(Run("-o " + Path("out.rsrc") + " " + Path("good.skr") + " " + Path("bad.skr")), 1);
  EXPECT_NE(Read("stderr.txt").find(Path("bad.skr") + ":3:1: error: expected a number"),
            std::string::npos)
      << Read("stderr.txt");
  // A failing build leaves no output file behind.
  EXPECT_FALSE(fs::exists(Path("out.rsrc")));

  EXPECT_EQ(Run("-o " + Path("out.rsrc") + " " + Path("good.skr") + " " + Path("dup.skr")), 1);
  EXPECT_NE(Read("stderr.txt").find(Path("dup.skr") + ":2:18: error: resource 'STR ' 1 is already "
                                    "defined at " + Path("good.skr") + ":1:1"),
            std::string::npos)
      << Read("stderr.txt");

  // Exit statuses as the program gives them: 0 for success even with no sources, 1 for compile
  // errors, 2 when no -o is given.
  EXPECT_EQ(Run("-o " + Path("out.rsrc")), 0);  // no sources: an empty file
  EXPECT_EQ(Run(Path("good.skr")), 2);          // no output named
  EXPECT_EQ(Run("-o " + Path("out.rsrc") + " -d " + Path("out.d") + " " + Path("good.skr")), 0);
  // Make rule form: the output, then each source on a continued line.
  EXPECT_EQ(Read("out.d"), Path("out.rsrc") + ": \\\n  " + Path("good.skr") + "\n");
  ASSERT_GT(OpenResFile(Path("out.rsrc").c_str(), 1), 0);
  StringHandle h = GetString(1);
  ASSERT_NE(h, nullptr);
  // GetString returns a Pascal string: length 1, then 'a'.
  EXPECT_EQ((*h)[0], 1);
  EXPECT_EQ((*h)[1], 'a');
}

// The application's compiled resources are well formed, whatever they hold.
TEST_F(CompilerTest, ApplicationResourcesAreWellFormed) {
  // SKELVAR_BUNDLE_DIR comes from the build; the file is the application's compiled resources.
  const std::string path = std::string(SKELVAR_BUNDLE_DIR) + "/Resources/Skelvar.rsrc";
  const ResFileRefNum ref = OpenResFile(path.c_str(), 1);
  ASSERT_GT(ref, 0) << path << ": " << ResError();
  int layouts = 0;
  // Resource indexes run from 1 to the count.
  for (ResourceIndex i = 1; i <= Count1Resources('PPob'); ++i) {
    Handle h = Get1IndResource('PPob', i);
    ResID id = 0;
    GetResInfo(h, &id, nullptr, nullptr);
    In in(h);
    std::string error;
    // Above 0 also requires at least one object in each layout.
    EXPECT_GT(WalkStream(in, &error), 0) << "'PPob' " << id << ": " << error;
    ++layouts;
  }
  EXPECT_GT(layouts, 0);
  for (ResourceIndex i = 1; i <= Count1Resources('STR#'); ++i) {
    In in(Get1IndResource('STR#', i));
    // A string list must hold exactly its count of Pascal strings and nothing after them.
    for (int n = in.U16(); n > 0; --n) in.P();
    EXPECT_TRUE(in.AtEnd());
  }
  for (ResourceIndex i = 1; i <= Count1Resources('RidL'); ++i) {
    Handle h = Get1IndResource('RidL', i);
    // A count and 4 bytes per ID: a list of 2 IDs must be 2 + 8 = 10 bytes.
    EXPECT_EQ(GetHandleSize(h), 2 + 4 * Size(In(h).U16()));
  }
}

}  // namespace
