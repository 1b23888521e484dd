/*
 * Describes the replay of a packet file as a selectable adapter. It keeps the file's path, writes
 * it as a 16-bit length followed by the bytes and reads it back the same way, and makes a
 * CFileInterface for that file. The file is chosen through one sheet function installed for the
 * whole process with SetFileSheet; AskAdditionalInfo only calls that function, and the sheet sets
 * the file afterwards.
 */
#include "capture/CFileNetworkInterfaceInfo.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include <log4cpp/Category.hh>

#include "capture/CFileInterface.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UReanimator.h"

namespace {

log4cpp::Category* gFileNetworkInterfaceInfoLog = &log4cpp::Category::getInstance("CFileNetworkInterfaceInfo");

// A function-local static, so the sheet exists on first use whatever the order of static
// initialisation; every description shares it.
CFileNetworkInterfaceInfo::FileSheet& InstalledFileSheet() {
  static CFileNetworkInterfaceInfo::FileSheet sheet;
  return sheet;
}

}  // namespace

CFileNetworkInterfaceInfo::CFileNetworkInterfaceInfo() = default;

CFileNetworkInterfaceInfo::CFileNetworkInterfaceInfo(const FSRef& inFile) : mFile(inFile) {}

CFileNetworkInterfaceInfo::CFileNetworkInterfaceInfo(LStream* inStream) {
  // A null or empty stream leaves mFile value-initialised, so HasFile is false.
  if (inStream == nullptr || inStream->AtEnd()) {
    return;
  }
  UInt16 length = 0;
  *inStream >> length;
  // The length must leave room for the terminating NUL, so a path of exactly sizeof mFile.path
  // bytes is refused.
  if (length >= sizeof mFile.path) {
    Throw_(err_BadStreamData);
  }
  if (length != 0) {
    inStream->ReadData(mFile.path, length);
  }
  mFile.path[length] = '\0';
  // A path holds no NUL and is absolute.
  if (std::strlen(mFile.path) != length || (length != 0 && mFile.path[0] != '/')) {
    mFile = FSRef{};
    Throw_(err_BadStreamData);
  }
}

CFileNetworkInterfaceInfo::CFileNetworkInterfaceInfo(const CFileNetworkInterfaceInfo& inOther)
    : INetworkInterfaceInfo(inOther), mFile(inOther.mFile) {}

// Only the file is copied; unlike the copy constructor, this leaves the base part as it was.
CFileNetworkInterfaceInfo& CFileNetworkInterfaceInfo::operator=(
    const CFileNetworkInterfaceInfo& inOther) {
  mFile = inOther.mFile;
  return *this;
}

CFileNetworkInterfaceInfo::~CFileNetworkInterfaceInfo() = default;

std::string CFileNetworkInterfaceInfo::GetDescription() const {
  return "Use this adapter to read packets in from a file as if the packets were coming from a "
         "network interface. After clicking OK, you will be asked to choose the file.";
}

void CFileNetworkInterfaceInfo::SetAuthorizationState(AuthorizationState inNewState) {
  gFileNetworkInterfaceInfoLog->debug(" ignoring inNewState=" + std::to_string(inNewState));
}

bool CFileNetworkInterfaceInfo::equals(const INetworkInterfaceInfo& inOther) const {
  // Any two file descriptions compare equal, whatever their files.
  return dynamic_cast<const CFileNetworkInterfaceInfo*>(&inOther) != nullptr;
}

void CFileNetworkInterfaceInfo::ToStream(LStream& ioStream) const {
  // The count written is strlen of the path, so the stream constructor reads back exactly this
  // path.
  UInt16 length = UInt16(std::strlen(mFile.path));
  ioStream << length;
  if (length != 0) {
    ioStream.WriteData(mFile.path, length);
  }
}

CFileNetworkInterfaceInfo::FileSheet CFileNetworkInterfaceInfo::SetFileSheet(FileSheet inSheet) {
  // Installs the new sheet and returns the old one, so a caller can put it back.
  return std::exchange(InstalledFileSheet(), std::move(inSheet));
}

INetworkInterfaceInfo::AdditionalInfoResult CFileNetworkInterfaceInfo::AskAdditionalInfo(
    OpaqueWindowPtr* inParentWindow) {
  const FileSheet& sheet = InstalledFileSheet();
  // An empty std::function tests false.
  if (!sheet) {
    throw std::runtime_error("no sheet to choose a packet file in is installed");
  }
  sheet(*this, inParentWindow);
  return kInfoSheetOpened;
}

CInterface* CFileNetworkInterfaceInfo::InterfaceFactory(const NetworkInterfaceInfoPtr&) {
  // The adapter gets its own copy of the file as it is now; a later SetFile does not reach it.
  return new CFileInterface(mFile);
}
