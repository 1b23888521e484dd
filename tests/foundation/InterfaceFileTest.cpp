/*
 * Tests that UInterfaceFile finds the resource file holding an interface by a resource's name or
 * by a 'STR ' alias that names it, and that GetInterfaceManagerFile throws when there is no such
 * file. InterfaceFileFixture creates a typed resource file next to the running program and deletes
 * it on destruction, and Add writes one resource into it. Because the search goes by Finder type
 * and creator, the test skips itself where the created file does not read back with them, and it
 * expects a name held only in a file of another creator to give fnfErr.
 */
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/UInterfaceFile.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LException.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/Processes.h"

namespace {

// Byte 0 holds the length and the characters follow from byte 1; the names used here are all far
// below 255 bytes.
void SetP(Str255 out, const std::string& text) {
  out[0] = UInt8(text.size());
  std::memcpy(out + 1, text.data(), text.size());
}

// A resource file of the given Finder type in the folder of the running program,
// removed again with the object.
class InterfaceFileFixture {
 public:
  InterfaceFileFixture(const std::string& name, OSType creator, OSType type) {
    mPath = std::filesystem::path(GetApplicationPath()).parent_path() / name;
    // Removes any file left at that path so that FSpCreateResFile starts from an empty resource
    // file.
    std::filesystem::remove(mPath);
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(mPath.c_str()), &mSpec, nullptr);
    FSpCreateResFile(&mSpec, creator, type, 0);
    FInfo info{};
    // True only if both type and creator read back as asked; on file systems without Finder info
    // this stays false and the tests skip.
    mTyped = FSpGetFInfo(&mSpec, &info) == noErr && info.fdType == type && info.fdCreator == creator;
  }
  ~InterfaceFileFixture() { std::filesystem::remove(mPath); }

  void Add(ResType type, SInt16 id, const std::string& name, const std::string& data) {
    // Opening a resource file makes it the current one, so the previous current file is saved here
    // and restored after closing.
    SInt16 saved = CurResFile();
    SInt16 ref = FSpOpenResFile(&mSpec, fsRdWrPerm);
    ASSERT_NE(ref, -1);
    Handle h = NewHandle(Size(data.size()));
    std::memcpy(*h, data.data(), data.size());
    Str255 resourceName;
    SetP(resourceName, name);
    AddResource(h, type, id, resourceName);
    CloseResFile(ref);
    UseResFile(saved);
  }

  bool Typed() const { return mTyped; }
  const FSSpec& Spec() const { return mSpec; }

 private:
  std::filesystem::path mPath;
  FSSpec mSpec{};
  bool mTyped = false;
};

}  // namespace

TEST(UInterfaceFile, FindsTheFileByResourceNameOrByItsStringAlias) {
  InterfaceFileFixture file("found2-interface.qib", 'zkSV', 'QuiB');
  InterfaceFileFixture other("found2-other.qib", 'xxxx', 'QuiB');
  if (!file.Typed() || !other.Typed()) {
    GTEST_SKIP() << "the file system keeps no Finder types";
  }
  file.Add('QuiB', 128, "Main Window", "layout");
  std::string alias;
  // The alias is a Pascal string: the length byte 11 counts the characters of "Main Window".
  alias += char(11);
  alias += "Main Window";
  file.Add('STR ', 128, "Alias", alias);
  other.Add('QuiB', 128, "Elsewhere", "layout");

  Str255 name;
  FSSpec found{};
  SetP(name, "Main Window");
  ASSERT_EQ(UInterfaceFile::FindInterfaceFile(name, found), noErr);
  EXPECT_TRUE(found == file.Spec());
  SetP(name, "Alias");
  found = FSSpec{};
  ASSERT_EQ(UInterfaceFile::FindInterfaceFile(name, found), noErr);
  EXPECT_TRUE(found == file.Spec());
  SetP(name, "Elsewhere");  // in a file of another creator
  EXPECT_EQ(UInterfaceFile::FindInterfaceFile(name, found), fnfErr);
}

TEST(UInterfaceFile, ManagerFileMustExist) {
  // No manager file exists in this test, so the call is expected to throw LException rather than
  // return an error code.
  EXPECT_THROW(UInterfaceFile::GetInterfaceManagerFile(), LException);
}
