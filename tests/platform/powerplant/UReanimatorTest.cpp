/*
 * Tests URegistrar, which maps four-char class IDs to creator functions, and UReanimator, which
 * reads a stream of objd records. Each record is a length, a class ID and the object's data;
 * begs/ends tags nest sub-objects and end. closes the stream. StreamWriter builds such streams,
 * and TestView and TestAttachment count live instances so that TearDown catches leaks. Observer
 * receives the reader's created, begin and end callbacks and sets TestView::sCurrentSuper, so each
 * view joins its enclosing view. The tests cover nesting, skipping unknown classes, damaged
 * streams and layouts read from a resource file.
 */
#include "platform/powerplant/UReanimator.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/Files.h"
#include "platform/powerplant/LAttachable.h"
#include "platform/powerplant/LAttachment.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LHandleStream.h"
#include "platform/powerplant/StResource.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace {

// A pane-like object: reads an ID and a name and joins the superview the build
// observer announced, which owns it from then on.
class TestView : public LAttachable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("tvew");
  static int sLive;
  // Set by Observer around each begs/ends block and null at top level.
  static TestView* sCurrentSuper;

  // Reads an SInt32 ID and then a Pascal name, the layout StreamWriter::View writes.
  explicit TestView(LStream* inStream) : mSuper(sCurrentSuper) {
    *inStream >> mID;
    inStream->ReadPString(mName);
    if (mSuper != nullptr) {
      mSuper->mSubViews.push_back(this);
    }
    ++sLive;
  }
  ~TestView() override {
    // A view owns its sub-views, so deleting the root frees the whole tree.
    for (TestView* sub : mSubViews) {
      delete sub;
    }
    --sLive;
  }

  SInt32 mID = 0;
  Str255 mName{};
  TestView* mSuper;
  std::vector<TestView*> mSubViews;
};
int TestView::sLive = 0;
TestView* TestView::sCurrentSuper = nullptr;

class TestAttachment : public LAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("tatt");
  static int sLive;
  // The base constructor reads its own fields from the stream first; mExtra is the value that
  // follows them.
  explicit TestAttachment(LStream* inStream) : LAttachment(inStream) {
    *inStream >> mExtra;
    ++sLive;
  }
  ~TestAttachment() override { --sLive; }
  SInt32 mExtra = 0;
};
int TestAttachment::sLive = 0;

// Reads a 32-bit value whatever its record holds.
struct Overreader {
  static int sLive;
  // Always reads four bytes, so a record shorter than that runs into the next tag.
  explicit Overreader(LStream* inStream) {
    SInt32 value;
    *inStream >> value;
    ++sLive;
  }
  ~Overreader() { --sLive; }
};
int Overreader::sLive = 0;

// Tells views about their superview, as the interface layer does with its default view.
class Observer : public UReanimator::BuildObserver {
 public:
  void ObjectCreated(const URegistrar::CreatedObject& inObject) override {
    mEvents.push_back("new " + Text(inObject.classID));
  }
  void BeginSubObjects(const URegistrar::CreatedObject& inParent) override {
    mEvents.push_back("begin " + Text(inParent.classID));
    mSupers.push_back(TestView::sCurrentSuper);
    // dynamic_cast yields null when the parent is not a TestView, so no view joins it.
    TestView::sCurrentSuper = dynamic_cast<TestView*>(inParent.attachable);
  }
  // Restores the super saved by the matching begin; a begin without an end would leave mSupers
  // non-empty.
  void EndSubObjects(const URegistrar::CreatedObject& inParent) override {
    mEvents.push_back("end " + Text(inParent.classID));
    TestView::sCurrentSuper = mSupers.back();
    mSupers.pop_back();
  }
  static std::string Text(ClassIDT id) {
    // Takes the four characters high byte first.
    return {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
  }
  std::vector<std::string> mEvents;
  std::vector<TestView*> mSupers;
};

// Writes object streams as the resource compiler does.
class StreamWriter {
 public:
  // Writes the objd tag, a zero length, the class ID and the data, then seeks back to patch the
  // length and returns to the end. The length counts the bytes after the length field: for View(1,
  // "root") it is 4 (class ID) + 4 (ID) + 5 (name) = 13.
  StreamWriter& Object(ClassIDT inClassID, const std::function<void(LStream&)>& inData) {
    mStream << UInt32(FOUR_CHAR_CODE("objd"));
    SInt64 lengthAt = mStream.GetMarker();
    mStream << UInt32(0) << UInt32(inClassID);
    inData(mStream);
    SInt64 end = mStream.GetMarker();
    mStream.SetMarker(lengthAt, streamFrom_Start);
    mStream << UInt32(end - lengthAt - 4);
    mStream.SetMarker(end, streamFrom_Start);
    return *this;
  }
  StreamWriter& View(SInt32 inID, const char* inName) {
    return Object(TestView::class_ID, [&](LStream& s) {
      Str255 name;
      // The length byte is the C string's length, and the text is copied after it.
      name[0] = UInt8(std::strlen(inName));
      std::memcpy(name + 1, inName, name[0]);
      s << SInt32(inID) << static_cast<ConstStringPtr>(name);
    });
  }
  // Takes a four-character literal; the array size 5 includes the terminator.
  StreamWriter& Tag(const char (&inTag)[5]) {
    mStream << UInt32(FOUR_CHAR_CODE(inTag));
    return *this;
  }
  StreamWriter& Raw(std::initializer_list<UInt8> inBytes) {
    for (UInt8 b : inBytes) {
      mStream << b;
    }
    return *this;
  }
  // Detaches the handle, which the caller then owns; the tests pass it to a reading LHandleStream.
  Handle Take() { return mStream.DetachDataHandle(); }

 private:
  LHandleStream mStream;
};

class UReanimatorTest : public testing::Test {
 protected:
  void SetUp() override {
    URegistrar::RegisterType<TestView>();
    URegistrar::RegisterType<TestAttachment>();
    // Saves the previous observer so that TearDown can put it back.
    mSavedObserver = UReanimator::SetBuildObserver(&mObserver);
    LAttachable::SetDefaultAttachable(&mOutside);
    // Every test starts with no enclosing view.
    TestView::sCurrentSuper = nullptr;
  }
  void TearDown() override {
    UReanimator::SetBuildObserver(mSavedObserver);
    LAttachable::SetDefaultAttachable(nullptr);
    URegistrar::UnregisterAll();
    // With every type unregistered and every tree destroyed, no instance may remain.
    EXPECT_EQ(TestView::sLive, 0);
    EXPECT_EQ(TestAttachment::sLive, 0);
  }

  Observer mObserver;
  UReanimator::BuildObserver* mSavedObserver = nullptr;
  // The tests check that reading puts this back as the default, even after an exception.
  LAttachable mOutside;  // the default attachable before reading
};

// A window with a nested pane and attachment, then an object of an unknown class whose
// nested objects must be skipped.
Handle SampleStream() {
  // The second begs follows the unknown zzzz object, so views 3 and 4 are its sub-objects and must
  // be skipped with it; the third ends closes the root's block.
  return StreamWriter()
      .View(1, "root")
      .Tag("begs")
      .View(2, "child")
      .Object(TestAttachment::class_ID,
              [](LStream& s) { s << SInt32(812) << false << true << SInt32(77); })
      .Object(FOUR_CHAR_CODE("zzzz"), [](LStream& s) { s << SInt32(-1); })
      .Tag("begs")
      .View(3, "hidden")
      .Tag("begs")
      .View(4, "deeper")
      .Tag("ends")
      .Tag("ends")
      .Tag("ends")
      .Tag("end.")
      .Take();
}

}  // namespace

namespace {

struct TextBox {
  static int sMade;
  explicit TextBox(LStream*) { ++sMade; }
};
int TextBox::sMade = 0;

struct TextButton {
  static int sMade;
  explicit TextButton(LStream*) { ++sMade; }
};
int TextButton::sMade = 0;

}  // namespace

TEST(URegistrar, LaterRegistrationReplacesTheEarlierOne) {
  // Static so that the captureless lambda below can use it and still convert to a plain function
  // pointer.
  static int untypedCalls;
  untypedCalls = 0;
  TextBox::sMade = 0;
  TextButton::sMade = 0;
  // The same class ID is registered twice, and the RegisterClass call replaces TextBox's creator.
  URegistrar::RegisterType<TextBox>(FOUR_CHAR_CODE("TxtB"));
  URegistrar::RegisterClass(FOUR_CHAR_CODE("TxtB"),
                            +[](LStream* s) -> TextButton* { return new TextButton(s); });
  // CreateObjectInfo returns the object with its class ID, its LAttachable pointer when it is one,
  // and a destroy function.
  URegistrar::CreatedObject made = URegistrar::CreateObjectInfo(FOUR_CHAR_CODE("TxtB"), nullptr);
  EXPECT_EQ(TextButton::sMade, 1);
  EXPECT_EQ(TextBox::sMade, 0);
  EXPECT_EQ(made.classID, FOUR_CHAR_CODE("TxtB"));
  EXPECT_EQ(made.attachable, nullptr);  // not an LAttachable
  ASSERT_NE(made.destroy, nullptr);
  // destroy is used instead of delete because the caller only holds a void pointer.
  made.destroy(made.object);

  URegistrar::RegisterClass(FOUR_CHAR_CODE("ifPC"), [](LStream*) -> void* {
    ++untypedCalls;
    return &untypedCalls;
  });
  // An untyped creator's pointer comes back unchanged.
  EXPECT_EQ(URegistrar::CreateObject(FOUR_CHAR_CODE("ifPC"), nullptr), &untypedCalls);
  EXPECT_EQ(untypedCalls, 1);

  static std::string signalled;
  signalled.clear();
  UDebugging::FailureHooks saved = UDebugging::GetFailureHooks();
  UDebugging::FailureHooks hooks = saved;
  // The message arrives as a Pascal string: a length byte, then the text.
  hooks.onSignal = [](const unsigned char* m, const char*, const char*, long) {
    signalled.assign(reinterpret_cast<const char*>(m + 1), m[0]);
  };
  UDebugging::SetFailureHooks(hooks);
  // An unregistered ID returns null and signals a failure whose message names the ID in quotes.
  EXPECT_EQ(URegistrar::CreateObject(FOUR_CHAR_CODE("ifNO"), nullptr), nullptr);
  UDebugging::SetFailureHooks(saved);
  EXPECT_NE(signalled.find("'ifNO'"), std::string::npos) << signalled;

  EXPECT_TRUE(URegistrar::IsRegistered(FOUR_CHAR_CODE("TxtB")));
  URegistrar::UnregisterAll();
  // UnregisterAll clears the entries but keeps the registry itself.
  EXPECT_TRUE(URegistrar::RegistryExists());
  EXPECT_FALSE(URegistrar::IsRegistered(FOUR_CHAR_CODE("TxtB")));
}

TEST_F(UReanimatorTest, BuildsNestedObjectsAndSkipsUnknownClasses) {
  LHandleStream stream(SampleStream());
  // Returns the top-level object and reads through end., so the stream is consumed.
  URegistrar::CreatedObject made = UReanimator::ObjectsFromStreamInfo(&stream);
  EXPECT_TRUE(stream.AtEnd());

  auto* root = dynamic_cast<TestView*>(made.attachable);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(made.object, static_cast<void*>(root));
  EXPECT_EQ(root->mID, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(root->mName + 1), root->mName[0]), "root");
  EXPECT_EQ(root->mSuper, nullptr);
  ASSERT_EQ(root->mSubViews.size(), 1u);
  EXPECT_EQ(root->mSubViews[0]->mID, 2);
  EXPECT_EQ(TestView::sLive, 2);  // the unknown object's nested views were skipped
  EXPECT_EQ(TestAttachment::sLive, 1);
  // The unknown zzzz object and its sub-objects produce no events, and the only end is for the
  // root's block.
  EXPECT_EQ(mObserver.mEvents, (std::vector<std::string>{"new tvew", "begin tvew", "new tvew",
                                                         "new tatt", "end tvew"}));
  EXPECT_EQ(LAttachable::GetDefaultAttachable(), &mOutside);

  // The nested attachment went to the enclosing object, with its stream settings.
  bool executed = root->ExecuteAttachments(812, nullptr);
  // 812 is the attachment's message, and for it ExecuteAttachments returns false; for 811, which
  // no attachment answers, it returns true.
  EXPECT_FALSE(executed);
  EXPECT_TRUE(root->ExecuteAttachments(811, nullptr));

  made.destroy(made.object);  // the child and the owned attachment go with the root
  EXPECT_EQ(TestAttachment::sLive, 0);
  EXPECT_EQ(TestView::sLive, 0);
}

TEST_F(UReanimatorTest, DamagedStreamsThrowAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    Handle bytes;
    ExceptionCode expected;
  };
  // Each case pairs damaged bytes with the code the reader must throw for them.
  const Case cases[] = {
      {"unknown tag", StreamWriter().View(1, "a").Tag("junk").Take(), err_BadStreamData},
      {"missing ends", StreamWriter().View(1, "a").Tag("begs").View(2, "b").Tag("end.").Take(),
       err_BadStreamData},
      {"ends without begs", StreamWriter().View(1, "a").Tag("ends").Take(), err_BadStreamData},
      {"length past the end",
       StreamWriter().View(1, "a").Tag("objd").Raw({0, 0, 3, 0xE8}).Tag("tvew").Take(),
       err_BadStreamData},
      {"length below the class ID",
       StreamWriter().View(1, "a").Tag("objd").Raw({0, 0, 0, 2, 0, 0}).Tag("end.").Take(),
       err_BadStreamData},
      // The record holds 2 bytes; the reader takes 4, the first half of the tag after it.
      {"object reads past its data",
       StreamWriter()
           .Object(FOUR_CHAR_CODE("over"), [](LStream& s) { s << SInt16(7); })
           .Tag("end.")
           .Take(),
       err_BadStreamData},
      {"truncated", StreamWriter().View(1, "a").Tag("begs").View(2, "b").Take(), eofErr},
  };
  // Registered only for the "object reads past its data" case; TearDown's UnregisterAll removes
  // it.
  URegistrar::RegisterType<Overreader>(FOUR_CHAR_CODE("over"));
  for (const Case& c : cases) {
    mObserver.mEvents.clear();
    // The stream adopts each case's handle.
    LHandleStream stream(c.bytes);
    ExceptionCode code = noErr;
    try {
      UReanimator::ObjectsFromStream(&stream);
    } catch (const LException& e) {
      code = e.GetErrorCode();
    }
    EXPECT_EQ(code, c.expected) << c.what;
    // After any failure, the default attachable, the observer's stack and the current super must
    // be as they were before reading.
    EXPECT_EQ(LAttachable::GetDefaultAttachable(), &mOutside) << c.what;
    EXPECT_TRUE(mObserver.mSupers.empty()) << c.what;  // every begin had its end
    EXPECT_EQ(TestView::sCurrentSuper, nullptr) << c.what;
    EXPECT_EQ(TestView::sLive, 0) << c.what;  // the root was deleted with what it held
  }
  // The Overreader built before its failure was destroyed as well.
  EXPECT_EQ(Overreader::sLive, 0);
}

TEST_F(UReanimatorTest, ReadsLayoutResourcesThroughTheResourceManager) {
  char folder[] = "/tmp/skelvar-reanimator-XXXXXX";
  // mkdtemp replaces the X's with a unique name and returns null on failure.
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/layouts.rsrc";
  FSSpec spec;
  Boolean isFolder = false;
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, &isFolder);
  FSpCreateResFile(&spec, 'zkSV', 'rsrc', -1);
  ASSERT_EQ(ResError(), noErr);
  SInt16 refNum = FSpOpenResFile(&spec, fsRdWrPerm);
  // -1 means the resource file did not open.
  ASSERT_NE(refNum, -1);
  // The layout resource holds one view with ID 9.
  AddResource(StreamWriter().View(9, "window").Tag("end.").Take(), 'PPob', 9000,
              reinterpret_cast<ConstStr255Param>("\0"));
  ASSERT_EQ(ResError(), noErr);

  // ReadObjects loads the resource and returns the root object, which the test then owns and
  // deletes.
  auto* window = static_cast<TestView*>(UReanimator::ReadObjects('PPob', 9000));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->mID, 9);
  delete window;
  // The resource stays usable for the next reader.
  window = static_cast<TestView*>(UReanimator::ReadObjects('PPob', 9000));
  ASSERT_NE(window, nullptr);
  delete window;

  try {
    UReanimator::ReadObjects('PPob', 9001);
    ADD_FAILURE() << "a missing layout was read";
  } catch (const LException& e) {
    // A missing layout throws resNotFound.
    EXPECT_EQ(e.GetErrorCode(), resNotFound);
  }
  try {
    // With these arguments StResource throws when the resource is missing.
    StResource missing('WSta', 1400, true, true);
    ADD_FAILURE() << "a missing resource was loaded";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), resNotFound);
  }
  {
    StResource found('PPob', 9000);
    EXPECT_NE(found.Get(), nullptr);
  }
  // Closing the file and resetting the resource state keep it from reaching later tests; then the
  // folder is removed.
  CloseResFile(refNum);
  ResourcesTesting::Reset();
  std::filesystem::remove_all(folder);
}
