// The description of the replay of a packet file; the file is chosen in a sheet that the
// capture user interface opens (SetFileSheet).
#pragma once

#include <functional>

#include "capture/INetworkInterfaceInfo.h"
#include "platform/files/Files.h"

class CFileNetworkInterfaceInfo : public INetworkInterfaceInfo {
 public:
  static constexpr ClassIDT class_ID = 'ifFL';

  CFileNetworkInterfaceInfo();
  explicit CFileNetworkInterfaceInfo(const FSRef& inFile);
  // Reads the file's path as ToStream wrote it; a stream without data (the old form)
  // gives a description without a file.
  explicit CFileNetworkInterfaceInfo(LStream* inStream);
  CFileNetworkInterfaceInfo(const CFileNetworkInterfaceInfo& inOther);
  CFileNetworkInterfaceInfo& operator=(const CFileNetworkInterfaceInfo& inOther);
  ~CFileNetworkInterfaceInfo() override;

  std::string GetDescription() const override;
  std::string GetShortDescription() const override { return "Read packets from a file"; }
  std::string GetTypeString() const override { return "File"; }
  std::string GetSlotString() const override { return {}; }
  std::string GetNameString() const override { return {}; }
  // Opens the choose-file sheet on the window; the choice is announced by the HI
  // command 'UIok' sent to that window. Throws std::runtime_error when no sheet is
  // installed.
  AdditionalInfoResult AskAdditionalInfo(OpaqueWindowPtr* inParentWindow) override;
  AuthorizationState GetAuthorizationState() override { return kNoAuthorizationNeeded; }
  void SetAuthorizationState(AuthorizationState inNewState) override;
  bool equals(const INetworkInterfaceInfo& inOther) const override;
  // The file's path: a u16 byte count and the bytes.
  void ToStream(LStream& ioStream) const override;
  ClassIDT GetClassID() const override { return class_ID; }
  CInterface* InterfaceFactory(const NetworkInterfaceInfoPtr& inSelf) override;

  const FSRef& GetFile() const { return mFile; }
  void SetFile(const FSRef& inFile) { mFile = inFile; }
  bool HasFile() const { return mFile.path[0] != '\0'; }

  // Opens the choose-file sheet for the description on the window (a WindowRef); once the
  // user has chosen, the sheet sets the file and sends 'UIok' to the window. Throws when
  // the sheet cannot open.
  using FileSheet = std::function<void(CFileNetworkInterfaceInfo& ioInfo, OpaqueWindowPtr* inParentWindow)>;
  // Installs inSheet (empty: none) and returns the one it replaces.
  static FileSheet SetFileSheet(FileSheet inSheet);

 private:
  FSRef mFile{};
};
