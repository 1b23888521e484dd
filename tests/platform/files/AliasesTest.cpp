// Alias records: making, resolving, moved targets, names and damaged records.
#include "platform/files/Files.h"

#include "platform/toolbox/MacMemory.h"
#include "tests/platform/files/FilesTestSupport.h"

#include <vector>

using namespace files_test;

namespace {

// The fixture makes an app folder holding an empty application file and docs/trace.pkt, and keeps
// FSSpecs for both: app_ is the file that aliases are made from, and target_ is the file they
// point at.
class AliasesTest : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    std::filesystem::create_directories(Path("app/docs"));
    WriteFile(Path("app/Skelvar"), "");
    WriteFile(Path("app/docs/trace.pkt"), "");
    ASSERT_EQ(SpecFor(Path("app/Skelvar"), &app_), noErr);
    ASSERT_EQ(SpecFor(Path("app/docs/trace.pkt"), &target_), noErr);
  }

  // Copies the whole handle, sized by GetHandleSize, so tests can inspect or damage the raw
  // record.
  static std::vector<UInt8> Bytes(AliasHandle alias) {
    Handle h = reinterpret_cast<Handle>(alias);
    return std::vector<UInt8>(*h, *h + GetHandleSize(h));
  }

  FSSpec app_;
  FSSpec target_;
};

TEST_F(AliasesTest, ResolvesToTheSameFile) {
  AliasHandle alias = nullptr;
  ASSERT_EQ(NewAlias(&app_, &target_, &alias), noErr);
  ASSERT_NE(alias, nullptr);

  // The record is big-endian and says how long it is.
  std::vector<UInt8> bytes = Bytes(alias);
  // Needs at least 14 bytes before reading the big-endian size at bytes 4-5, the target path
  // length at 10-11, and the path that starts at 12.
  ASSERT_GE(bytes.size(), 14u);
  EXPECT_EQ((bytes[4] << 8) | bytes[5], static_cast<int>(bytes.size()));
  const std::string path = Path("app/docs/trace.pkt");
  EXPECT_EQ((bytes[10] << 8) | bytes[11], static_cast<int>(path.size()));
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 12 + path.size()), path);

  FSSpec resolved;
  Boolean changed = true;
  // changed starts as true so the test can see ResolveAlias clear it when the target has not
  // moved.
  ASSERT_EQ(ResolveAlias(&app_, alias, &resolved, &changed), noErr);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(resolved == target_);
  EXPECT_EQ(PathOf(resolved), path);

  Str63 name;
  const std::pair<AliasInfoType, std::string> infos[] = {
      {asiAliasName, "trace.pkt"}, {asiParentName, "docs"}, {2, "app"}, {60, ""}, {asiServerName, ""}};
  for (const auto& [index, expected] : infos) {
    ASSERT_EQ(GetAliasInfo(alias, index, name), noErr);
    EXPECT_EQ(FromPascal(name), expected) << index;
  }
  DisposeHandle(reinterpret_cast<Handle>(alias));

  // The FSRef variants must resolve to the same file as the FSSpec ones.
  FSRef fromRef, targetRef, back;
  ASSERT_EQ(FSpMakeFSRef(&target_, &targetRef), noErr);
  ASSERT_EQ(FSpMakeFSRef(&app_, &fromRef), noErr);
  ASSERT_EQ(FSNewAlias(&fromRef, &targetRef, &alias), noErr);
  ASSERT_EQ(FSResolveAlias(&fromRef, alias, &back, &changed), noErr);
  EXPECT_TRUE(back == targetRef);
  DisposeHandle(reinterpret_cast<Handle>(alias));
}

TEST_F(AliasesTest, FollowsAMovedFolderThroughTheRelativePath) {
  AliasHandle alias = nullptr;
  ASSERT_EQ(NewAlias(&app_, &target_, &alias), noErr);
  // Renaming the app folder breaks the stored absolute path; only the path from the app file to
  // the target still leads to it.
  std::filesystem::rename(Path("app"), Path("moved"));

  FSSpec movedApp, resolved;
  ASSERT_EQ(SpecFor(Path("moved/Skelvar"), &movedApp), noErr);
  Boolean changed = false;
  // Resolving from the moved app file finds the target by the relative path and reports changed.
  ASSERT_EQ(ResolveAlias(&movedApp, alias, &resolved, &changed), noErr);
  EXPECT_TRUE(changed);
  EXPECT_EQ(PathOf(resolved), Path("moved/docs/trace.pkt"));

  // The record now holds the new place.
  ASSERT_EQ(ResolveAlias(nullptr, alias, &resolved, &changed), noErr);
  EXPECT_FALSE(changed);
  EXPECT_EQ(PathOf(resolved), Path("moved/docs/trace.pkt"));

  // Without the relative path there is nothing left to find.
  std::filesystem::remove(Path("moved/docs/trace.pkt"));
  EXPECT_EQ(ResolveAlias(&movedApp, alias, &resolved, &changed), fnfErr);
  DisposeHandle(reinterpret_cast<Handle>(alias));

  AliasHandle minimal = nullptr;
  EXPECT_EQ(NewAliasMinimal(&target_, &minimal), fnfErr);  // the target is gone
  EXPECT_EQ(minimal, nullptr);
}

TEST_F(AliasesTest, MinimalAliasesFromFullPaths) {
  const std::string posix = Path("app/docs/trace.pkt");
  // The same file as a colon path from the volume name down.
  std::string colon = std::string(kFSVolumeName);
  // Appends each component after the leading slash with a colon before it, giving the volume name
  // followed by colon-separated folders.
  for (const auto& part : std::filesystem::path(posix).relative_path()) colon.append(":").append(part.string());

  for (const std::string& text : {posix, colon}) {
    AliasHandle alias = nullptr;
    // Both the POSIX form and the colon form must give an alias that resolves to target_.
    ASSERT_EQ(NewAliasMinimalFromFullPath(static_cast<SInt16>(text.size()), text.data(), nullptr, nullptr, &alias),
              noErr)
        << text;
    FSSpec resolved;
    Boolean changed;
    ASSERT_EQ(ResolveAlias(nullptr, alias, &resolved, &changed), noErr) << text;
    EXPECT_TRUE(resolved == target_) << text;
    DisposeHandle(reinterpret_cast<Handle>(alias));
  }

  // The target need not exist, but then it does not resolve.
  const std::string missing = Path("app/none");
  AliasHandle alias = nullptr;
  // A minimal alias is still made for a path to a file that does not exist.
  ASSERT_EQ(NewAliasMinimalFromFullPath(static_cast<SInt16>(missing.size()), missing.data(), nullptr, nullptr, &alias),
            noErr);
  FSSpec resolved;
  Boolean changed;
  EXPECT_EQ(ResolveAlias(nullptr, alias, &resolved, &changed), fnfErr);
  DisposeHandle(reinterpret_cast<Handle>(alias));

  const std::string otherVolume = "Elsewhere:x";
  // A colon path whose volume is not kFSVolumeName is rejected with nsvErr.
  EXPECT_EQ(NewAliasMinimalFromFullPath(static_cast<SInt16>(otherVolume.size()), otherVolume.data(), nullptr, nullptr,
                                        &alias),
            nsvErr);
}

TEST_F(AliasesTest, DamagedRecordsAreRejected) {
  AliasHandle alias = nullptr;
  ASSERT_EQ(NewAlias(&app_, &target_, &alias), noErr);
  const std::vector<UInt8> good = Bytes(alias);
  DisposeHandle(reinterpret_cast<Handle>(alias));
  // Read from big-endian bytes 10-11 of the good record; the byte at 12 + targetLength is the
  // relative-path length that one case corrupts.
  const std::size_t targetLength = (good[10] << 8) | good[11];

  struct Damage {
    const char* what;
    std::vector<UInt8> bytes;
  };
  std::vector<Damage> cases;
  // Each case starts from a fresh copy of the good record and makes one change to it.
  auto with = [&](const char* what, auto change) {
    std::vector<UInt8> b = good;
    change(b);
    cases.push_back({what, b});
  };
  with("truncated header", [](auto& b) { b.resize(9); });
  with("cut short", [](auto& b) { b.resize(b.size() - 3); });
  // Adds one to the low byte of the stored size.
  with("size larger than the handle", [](auto& b) { b[5] = static_cast<UInt8>(b[5] + 1); });
  with("unknown version", [](auto& b) { b[7] = 9; });
  with("target length past the end", [](auto& b) { b[10] = 0xFF; });
  with("relative length past the end", [&](auto& b) { b[12 + targetLength] = 0x7F; });
  // Replaces the first path byte, so the stored target path no longer starts at the root.
  with("relative target", [](auto& b) { b[12] = 'x'; });
  with("NUL inside the path", [](auto& b) { b[14] = 0; });
  with("empty", [](auto& b) { b.clear(); });

  for (const Damage& d : cases) {
    // Each damaged record goes into a new handle, so the functions receive it as an alias handle.
    Handle h = NewHandle(static_cast<Size>(d.bytes.size()));
    ASSERT_NE(h, nullptr);
    if (!d.bytes.empty()) std::memcpy(*h, d.bytes.data(), d.bytes.size());
    auto damaged = reinterpret_cast<AliasHandle>(h);
    FSSpec resolved;
    Boolean changed;
    Str63 name;
    // Both resolving and reading info must reject every kind of damage with paramErr.
    EXPECT_EQ(ResolveAlias(&app_, damaged, &resolved, &changed), paramErr) << d.what;
    EXPECT_EQ(GetAliasInfo(damaged, asiAliasName, name), paramErr) << d.what;
    DisposeHandle(h);
  }

  FSSpec resolved;
  Boolean changed;
  // A null handle is reported as nilHandleErr, not paramErr.
  EXPECT_EQ(ResolveAlias(&app_, nullptr, &resolved, &changed), nilHandleErr);
}

}  // namespace
