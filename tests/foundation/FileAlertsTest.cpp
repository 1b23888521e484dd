// The alerts of saves that failed: the file's name and, for every code the file calls
// give, the reason in words.
#include "foundation/UFileAlerts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "foundation/StringUtils.h"
#include "platform/files/FilesInternal.h"
#include "tests/support/NamesAsShown.h"

namespace {

FSSpec Named(const std::string& name) {
  FSSpec spec{};
  spec.name[0] = UInt8(name.size());
  for (size_t i = 0; i < name.size(); ++i) spec.name[i + 1] = UInt8(name[i]);
  return spec;
}

}  // namespace

// A file is named by its own name, whatever its length or characters: a text that names a
// file is UTF-8, and its names are shortened in whole characters.
TEST(FileAlerts, AFileIsNamedByItsOwnName) {
  const std::string longName =
      "capture-from-the-branch-office-router-on-the-third-floor-during-the-long-weekend-2026-12-17.pkt";
  const std::string cjkName = "\u6355\u83B7-\u529E\u516C\u5BA4-\u03A9mega.pkt";
  const auto inTemp = [](const std::string& name) {
    const std::string path = "/tmp/" + name;
    FSSpec spec{};
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
    return spec;
  };
  EXPECT_EQ(UFileAlerts::SaveFailedText(inTemp(longName), permErr),
            "The file \u201C" + longName + "\u201D could not be saved (permission denied).");
  const std::string text = UFileAlerts::SaveFailedText(inTemp(cjkName), permErr);
  EXPECT_EQ(text, "The file \u201C" + cjkName + "\u201D could not be saved (permission denied).");
  EXPECT_TRUE(IsTextUTF8(text));
  EXPECT_FALSE(IsTextUTF8("The file \xD2" + longName + "\xD3"));
  // Shortened to fit, a UTF-8 name keeps whole characters and its end.
  const std::string fitted = FitQuotedNames(std::string(180, 'w') + " " + text, 255);
  EXPECT_LE(fitted.size(), 255u);
  EXPECT_TRUE(IsTextUTF8(fitted)) << fitted;
  EXPECT_NE(fitted.find("\u201C\u6355\u83B7-"), std::string::npos) << fitted;
  EXPECT_NE(fitted.find("\u2026"), std::string::npos) << fitted;
  EXPECT_NE(fitted.find(".pkt\u201D could not be saved (permission denied)."), std::string::npos) << fitted;
  EXPECT_EQ(ShortenMiddle(cjkName, 7), "\u6355\u83B7\u2026.pkt");
  EXPECT_EQ(ShortenMiddle(longName, 200), longName);
}

TEST(FileAlerts, EveryCodeOfTheFileCallsHasWords) {
  std::set<OSErr> codes = {permErr,   wrPermErr, wPrErr,          vLckdErr,   dskFulErr,      fnfErr,
                           dirNFErr,  notAFileErr, fBsyErr,       opWrErr,    fLckdErr,       ioErr,
                           tmfoErr,   bdNamErr,  pathTooLongErr,  dupFNErr,   fsDataTooBigErr, memFullErr,
                           eofErr,    posErr,    nsvErr,          dirFulErr,  rfNumErr,       fnOpnErr,
                           paramErr,  qErr,      UFileAlerts::kNotOurFormatErr, UFileAlerts::kFolderAtNameErr};
  // And whatever a system call's error becomes.
  for (int error = 1; error < 134; ++error) codes.insert(files_impl::ErrnoToOSErr(error));
  for (const OSErr err : codes) {
    const std::string reason = UFileAlerts::Reason(err);
    EXPECT_FALSE(reason.empty()) << err;
    EXPECT_EQ(reason.find("code"), std::string::npos) << err << ": " << reason;
    EXPECT_EQ(reason.find(std::to_string(err)), std::string::npos) << err << ": " << reason;
  }
  // A code nobody gives is still named.
  EXPECT_NE(UFileAlerts::Reason(-12345).find("-12345"), std::string::npos);
}

TEST(FileAlerts, TheTextNamesTheFileAndTheReason) {
  EXPECT_EQ(UFileAlerts::SaveFailedText(Named("capture.pkt"), ioErr),
            "The file \u201C" "capture.pkt\u201D could not be saved (the disk reported an input/output error).");
  EXPECT_EQ(UFileAlerts::NameFileAndReason("Log \xD2^0\xD3: ^1.", Named("log-window"), permErr),
            "Log \u201Clog-window\u201D: permission denied.");
  // A write past the largest file the system allows, and a folder where the file goes.
  EXPECT_EQ(UFileAlerts::SaveFailedText(Named("big.pkt"), fsDataTooBigErr),
            "The file \u201C" "big.pkt\u201D could not be saved (file too large).");
  EXPECT_EQ(UFileAlerts::Reason(UFileAlerts::kFolderAtNameErr), "a folder is at that name");
}

// The alert's text keeps every name whole; where it must fit 255 characters, the names it
// quotes are shortened in their middle, the longest first, not below a dozen characters
// while that is enough and down to a few where the words need it; only words alone too
// long are cut.
TEST(FileAlerts, ANameIsNeverCutAndAnAlertShortensItsNamesInTheirMiddle) {
  const std::string longName(63, 'n');  // the longest an FSSpec holds
  const std::string text = UFileAlerts::SaveFailedText(Named(longName), permErr);
  EXPECT_EQ(text, "The file \u201C" + longName + "\u201D could not be saved (permission denied).");

  const std::string a = "aaaa" + std::string(150, 'x') + "zzzz";  // 158
  const std::string b = "short.pkt";
  const std::string words = std::string(100, 'w');
  struct SCase {
    std::string text;
    std::string fitted;
  } const cases[] = {
      {"fits \xD2" + a + "\xD3", "fits \xD2" + a + "\xD3"},
      // Only the longest name is shortened while it is the longest.
      {words + " \xD2" + b + "\xD3 and \xD2" + a + "\xD3.",
       words + " \xD2" + b + "\xD3 and \xD2" + a.substr(0, 67) + "\xC9" + a.substr(a.size() - 67) + "\xD3."},
      // Names no shorter than a dozen characters: the words' end goes.
      {std::string(260, 'w') + " \xD2" + a + "\xD3", std::string(255, 'w')},
      // A quotation mark that is not closed quotes nothing.
      {std::string(300, 'w') + " \xD2" + "open", std::string(255, 'w')},
      // Names below a dozen characters rather than words cut.
      {std::string(220, 'w') + " \xD2" + a + "\xD3, \xD2" + a + "\xD3 and \xD2" + a + "\xD3.",
       std::string(220, 'w') + " \xD2" + a.substr(0, 3) + "\xC9" + a.substr(a.size() - 2) + "\xD3, \xD2" +
           a.substr(0, 3) + "\xC9" + a.substr(a.size() - 2) + "\xD3 and \xD2" + a.substr(0, 3) + "\xC9" +
           a.substr(a.size() - 2) + "\xD3."},
  };
  for (const SCase& c : cases) {
    const std::string fitted = FitQuotedNames(c.text, 255);
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_LE(fitted.size(), 255u);
  }
  EXPECT_EQ(FitQuotedNames(text, std::string::npos), text);
}

// One middle-shortening for every name: at most the limit's characters whatever the limit,
// a character (or a byte that is not UTF-8, or its escape) never cut, the extension kept
// while one character of the start fits beside it.
TEST(FileAlerts, ANameIsShortenedInItsMiddleWithinAnyLimit) {
  const struct {
    std::string name;
    size_t limit;
    std::string shown;
  } cases[] = {
      {"abcdef", 0, ""},
      {"abcdef", 1, "\u2026"},
      {"abcdef", 2, "a\u2026"},
      {"abcdef", 6, "abcdef"},
      {"abcdefghij.pkt", 6, "a\u2026.pkt"},
      {"abcdefghij.pkt", 9, "abcd\u2026.pkt"},
      {"abcdefghij.pkt", 5, "ab\u2026kt"},
      {"caf\xE9-from-the-router.pkt", 9, "caf\xE9\u2026.pkt"},
      {"\u00E9\u00E8\u00EA\u00EB\u00E0\u00E2.pkt", 7, "\u00E9\u00E8\u2026.pkt"},
      {"\xE9\xE8\xEA\xEB\xE0\xE2", 3, "\xE9\u2026\xE2"},
      {".hidden-settings-file", 5, ".h\u2026le"},
      // A name as shown: its escapes are never cut, at the start nor at the end.
      {"abc\\xE9def", 8, "abc\u2026def"},
      {"abcdefgh\\x0Aend", 9, "abcd\u2026end"},
      {"r\\xE9seau-caf\\xE9-2026.pkt", 8, "r\u2026.pkt"},
      {"r\\xE9seau-caf\\xE9-2026.pkt", 12, "r\\xE9s\u20266.pkt"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenMiddle(c.name, c.limit), c.shown) << c.name << " " << c.limit;
}

// A name is put in an alert as it is shown, whatever its bytes; the quotation marks a long
// name holds do not end it, so the words after it stay whole.
TEST(FileAlerts, ANameThatIsNotUTF8OrHoldsQuotationMarksReadsAsWords) {
  EXPECT_EQ(InsertName("The packet file \xD2^0\xD3 is empty.", "^0", "caf\xE9-empty.pkt"),
            "The packet file \u201C" "caf\\xE9-empty.pkt\u201D is empty.");
  EXPECT_EQ(InsertName("The file \xD2^0\xD3.", "^0", "tab\t\xE9\u6355.pkt"),
            "The file \u201Ctab\\x09\\xE9\u6355.pkt\u201D.");
  EXPECT_EQ(TextToUTF8("The file \xD2" "caf\xD3."), "The file \u201C" "caf\u201D.");

  const std::string name = "a \u201Cquoted\u201D capture " + std::string(200, 'x') + " end.pkt";
  const std::string words = " is damaged and cannot be opened.";
  const std::string fitted = FitQuotedNames("The packet file \u201C" + name + "\u201D" + words, 255);
  EXPECT_LE(fitted.size(), 255u);
  EXPECT_EQ(fitted.rfind("The packet file \u201C" "a \u201Cquoted\u201D", 0), 0u) << fitted;
  EXPECT_NE(fitted.find("\u2026"), std::string::npos) << fitted;
  EXPECT_NE(fitted.find(" end.pkt\u201D" + words), std::string::npos) << fitted;
}

// An alert that quotes a name reads the name as itself, whatever letter it begins with: the
// words of the string resource (Mac Roman) and the name (UTF-8 on disk) are each converted
// by where they came from, never read together by their bytes.
TEST(FileAlerts, AQuotedNameReadsAsItselfWhateverItsFirstLetter) {
  for (const auto& [name, shown] : NamesWithTheirShownForms()) {
    const std::string path = "/tmp/" + name;
    FSSpec spec{};
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
    const std::string text = InsertName("The packet file \xD2^0\xD3 is empty: it holds no packets.", "^0", name);
    // As the alert shows it, also when it had to shorten the text to fit.
    EXPECT_EQ(TextToUTF8(text), "The packet file \u201C" + shown + "\u201D is empty: it holds no packets.") << name;
    EXPECT_EQ(TextToUTF8(FitQuotedNames(text, 255)), TextToUTF8(text)) << name;
    EXPECT_EQ(TextToUTF8(UFileAlerts::NameFileAndReason("The file \xD2^0\xD3 could not be saved (^1).",
                                                        spec, permErr)),
              "The file \u201C" + shown + "\u201D could not be saved (permission denied).")
        << name;
  }
}
