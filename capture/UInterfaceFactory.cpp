/*
 * Builds the list of adapter descriptions, turns a description into an open adapter, and writes or
 * reads a description as one tagged record. InfoToStream writes the opening tag and a placeholder
 * count, lets the description write its data after its class ID, then goes back to fill in the
 * real count. InfoFromStream checks both tags and the count, copies the description's data into a
 * stream of its own, and has the registrar build the kind from it. That needs the constructors
 * that RegisterClasses registers.
 */
#include "capture/UInterfaceFactory.h"

#include <memory>

#include <log4cpp/Category.hh>

#include "capture/CFileNetworkInterfaceInfo.h"
#include "capture/CInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "capture/CNoneInterfaceInfo.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LHandleStream.h"
#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/toolbox/MacMemory.h"

namespace {

log4cpp::Category* gInterfaceFactoryLog = &log4cpp::Category::getInstance("UInterfaceFactory");

constexpr UInt32 kTagObject = 'objd';
constexpr UInt32 kTagEnd = 'end.';

}  // namespace

std::vector<NetworkInterfaceInfoPtr> UInterfaceFactory::GetInterfaceInfoVector() {
  std::vector<NetworkInterfaceInfoPtr> result;
  result.push_back(std::make_shared<CNoneInterfaceInfo>());
  result.push_back(std::make_shared<CFileNetworkInterfaceInfo>());
  for (NetworkInterfaceInfoPtr& info : CLibPCapInterfaceInfo::Factory()) {
    result.push_back(std::move(info));
  }
  return result;
}

CInterface* UInterfaceFactory::CreateInterface(const NetworkInterfaceInfoPtr& inInterfaceInfo) {
  if (inInterfaceInfo == nullptr) {
    ULog4Cpp::ThrowNull("inInterfaceInfo", PP_FAIL_WHERE__);
  }
  // The description makes its own adapter. The unique_ptr deletes it if FinishCreate or Open
  // throws. A null adapter is returned as null without either call.
  std::unique_ptr<CInterface> adapter(inInterfaceInfo->InterfaceFactory(inInterfaceInfo));
  if (adapter != nullptr) {
    adapter->FinishCreate();
    adapter->Open();
  }
  return adapter.release();
}

void UInterfaceFactory::InfoToStream(const NetworkInterfaceInfoPtr& inInterfaceInfo,
                                     LStream& ioStream) {
  if (inInterfaceInfo == nullptr) {
    ULog4Cpp::ThrowNull("inInterfaceInfo", PP_FAIL_WHERE__);
  }
  ioStream << kTagObject;
  // The place of the count, filled in once the description's data has been written.
  SInt64 lengthAt = ioStream.GetMarker();
  ioStream << UInt32(0);
  SInt64 begin = ioStream.GetMarker();
  // The count covers the class ID and the description's data. For example, 10 data bytes give 4 +
  // 10 = 14.
  ioStream << UInt32(inInterfaceInfo->GetClassID());
  inInterfaceInfo->ToStream(ioStream);
  SInt64 end = ioStream.GetMarker();
  ioStream.SetMarker(lengthAt, streamFrom_Start);
  ioStream << UInt32(end - begin);
  // Back to the end after the patch, so the closing tag follows the data instead of overwriting
  // it.
  ioStream.SetMarker(0, streamFrom_End);
  ioStream << kTagEnd;
}

NetworkInterfaceInfoPtr UInterfaceFactory::InfoFromStream(LStream& ioStream) {
  UInt32 tag = 0;
  ioStream >> tag;
  if (tag != kTagObject) {
    Throw_(err_BadStreamData);
  }
  UInt32 length = 0;
  ioStream >> length;
  // The count must at least hold the class ID and must not reach past the bytes left in the
  // stream, so a bad count is refused before any read. A count of exactly 4 means a kind with no
  // data.
  if (length < 4 || SInt64(length) > ioStream.GetLength() - ioStream.GetMarker()) {
    Throw_(err_BadStreamData);
  }
  UInt32 classID = 0;
  ioStream >> classID;
  // The kind reads its own data from a stream that holds nothing else.
  const UInt32 dataLength = length - 4;
  // A zero-byte handle for a kind without data, so the kind still gets an empty stream to read
  // from.
  Handle data = NewHandle(Size(dataLength));
  ThrowIfMemFail_(data);
  LHandleStream own(data);
  if (dataLength != 0) {
    ioStream.ReadData(*data, SInt32(dataLength));
  }
  ioStream >> tag;
  if (tag != kTagEnd) {
    Throw_(err_BadStreamData);
  }
  // The kind reads only from the copied bytes, so it cannot read into the closing tag or beyond.
  URegistrar::CreatedObject created = URegistrar::CreateObjectInfo(ClassIDT(classID), &own);
  if (created.object == nullptr) {
    gInterfaceFactoryLog->debug(" no description for the class");
    return nullptr;
  }
  // The ID picks the concrete type, so the shared pointer deletes the object as that type.
  if (classID == CLibPCapInterfaceInfo::class_ID) {
    return NetworkInterfaceInfoPtr(static_cast<CLibPCapInterfaceInfo*>(created.object));
  }
  if (classID == CFileNetworkInterfaceInfo::class_ID) {
    return NetworkInterfaceInfoPtr(static_cast<CFileNetworkInterfaceInfo*>(created.object));
  }
  if (classID == CNoneInterfaceInfo::class_ID) {
    return NetworkInterfaceInfoPtr(static_cast<CNoneInterfaceInfo*>(created.object));
  }
  // Some other class registered under the ID: not a description.
  if (created.destroy != nullptr) {
    // Only the registrar's destroy function releases the object. Without one, nothing here frees
    // it.
    created.destroy(created.object);
  }
  return nullptr;
}

void UInterfaceFactory::RegisterClasses() {
  URegistrar::RegisterType<CLibPCapInterfaceInfo>();
  URegistrar::RegisterType<CFileNetworkInterfaceInfo>();
  URegistrar::RegisterType<CNoneInterfaceInfo>();
}
