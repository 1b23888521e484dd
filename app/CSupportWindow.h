// The support window (layout 8201): what a support request needs (system version,
// application version, the loaded decoders and plug-ins with their versions), shown
// read-only in pane 1 and saved as a text file by the control of pane 3 (message 5).
// It broadcasts msg_WindowClosing with itself when it goes.
#pragma once

#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/ppgui/LDialogBox.h"

class CPluginManager;
class CDecodeLibRef;

class CSupportWindow : public LDialogBox, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("Jock");
  static constexpr ResIDT kPPobID = 8201;
  static constexpr PaneIDT kTextPane = 1;
  static constexpr PaneIDT kSaveButton = 3;
  static constexpr MessageT msg_Save = 5;
  static constexpr MessageT msg_WindowClosing = FOUR_CHAR_CODE("cWin");

  explicit CSupportWindow(LStream* inStream);
  ~CSupportWindow() override;

  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  const std::string& GetSupportText() const { return mSupportText; }
  // Asks for a file and saves the text there.
  void DoSave();

  // Writes the text as a 'TEXT' file with creator '????'. The text goes to a new file
  // beside the target first, which then replaces the target, so that a failed write
  // leaves an existing file as it was. Failures are thrown.
  static void WriteTextFile(const FSSpec& inSpec, const std::string& inText);

  // The parts of the text.
  static std::string CreateSupportText();
  static std::string ComposeSupportText(const std::string& inSystem, const std::string& inAppVersion,
                                        const std::vector<std::string>& inDecoders,
                                        const std::vector<std::string>& inPlugins);
  // This system: the kernel's name and release, then the distribution's name in
  // parentheses when /etc/os-release (or /usr/lib/os-release) names it.
  static std::string SystemDescription();
  // "Linux 6.1.0", "Debian GNU/Linux 12 (bookworm)" gives "Linux 6.1.0 (Debian GNU/Linux 12 (bookworm))".
  static std::string SystemDescription(const std::string& inKernel, const std::string& inDistribution);
  // The PRETTY_NAME of an os-release text (NAME when it has none), unquoted; empty when
  // it has neither.
  static std::string DistributionName(const std::string& inOsRelease);
  // 0x1028 gives "10.2.8", 0x1030 "10.3".
  static std::string SystemVersion(SInt32 inBCDVersion);
  // The four bytes in decimal, most significant first, joined by ".".
  static std::string DecoderVersion(UInt32 inVersion);
  // "name (version v)" per decoder file of the library (none without a library);
  // library errors are thrown.
  static std::vector<std::string> GetDecoderList(CDecodeLibRef* inLibrary);
  // "name (version v)" per plug-in in load order; no manager is a null-pointer failure.
  static std::vector<std::string> GetPluginList(const CPluginManager* inManager);

 protected:
  void FinishCreateSelf() override;

 private:
  std::string mSupportText;
};
