// The alerts of saves that failed: the file's name and, for every code the file calls
// give, the reason in words.
#include "foundation/UFileAlerts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/files/FilesInternal.h"

namespace {

FSSpec Named(const std::string& name) {
  FSSpec spec{};
  spec.name[0] = UInt8(name.size());
  for (size_t i = 0; i < name.size(); ++i) spec.name[i + 1] = UInt8(name[i]);
  return spec;
}

}  // namespace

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
            "The file \xD2" "capture.pkt\xD3 could not be saved (the disk reported an input/output error).");
  EXPECT_EQ(UFileAlerts::NameFileAndReason("Log \xD2^0\xD3: ^1.", Named("log-window"), permErr),
            "Log \xD2log-window\xD3: permission denied.");
  // A write past the largest file the system allows, and a folder where the file goes.
  EXPECT_EQ(UFileAlerts::SaveFailedText(Named("big.pkt"), fsDataTooBigErr),
            "The file \xD2" "big.pkt\xD3 could not be saved (file too large).");
  EXPECT_EQ(UFileAlerts::Reason(UFileAlerts::kFolderAtNameErr), "a folder is at that name");
}
