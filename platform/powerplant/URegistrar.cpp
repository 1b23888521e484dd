/*
 * Keeps a map from class ID to a type-erased creator plus the invoker that knows how to call it
 * and fill in a CreatedObject; a lookup calls the invoker and stamps the class ID on the result.
 */
#include "platform/powerplant/URegistrar.h"

#include <map>
#include <string>

#include "platform/powerplant/UDebugging.h"

namespace {

struct Entry {
  void (*creator)();
  URegistrar::CreatedObject (*invoker)(void (*)(), LStream*);
};

// Allocated on the first registration and never freed; UnregisterAll only empties it.
std::map<ClassIDT, Entry>* sRegistry = nullptr;

URegistrar::CreatedObject InvokeUntyped(void (*inCreator)(), LStream* inStream) {
  URegistrar::CreatedObject created;
  // An untyped creator yields only the object pointer, so attachable and destroy stay null.
  created.object = reinterpret_cast<ClassCreatorFunc>(inCreator)(inStream);
  return created;
}

std::string ClassIDText(ClassIDT inClassID) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = char((inClassID >> shift) & 0xFF);
    // Shows the ID's four bytes high byte first, printable ASCII as it is and any other byte as
    // '?'.
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

}  // namespace

void URegistrar::Register(ClassIDT inClassID, void (*inCreator)(), Invoker inInvoker) {
  if (sRegistry == nullptr) {
    sRegistry = new std::map<ClassIDT, Entry>;
  }
  (*sRegistry)[inClassID] = Entry{inCreator, inInvoker};
}

void URegistrar::RegisterClass(ClassIDT inClassID, ClassCreatorFunc inCreatorFunc) {
  Register(inClassID, reinterpret_cast<void (*)()>(inCreatorFunc), &InvokeUntyped);
}

URegistrar::CreatedObject URegistrar::CreateObjectInfo(ClassIDT inClassID, LStream* inStream) {
  if (sRegistry != nullptr) {
    auto it = sRegistry->find(inClassID);
    if (it != sRegistry->end()) {
      CreatedObject created = it->second.invoker(it->second.creator, inStream);
      // The class ID is set even when the creator itself returned null.
      created.classID = inClassID;
      return created;
    }
  }
  std::string message = "class '" + ClassIDText(inClassID) + "' is not registered";
  SignalString_(message.c_str());
  // An unregistered ID is signalled and answers an empty record with class ID 0.
  return CreatedObject{};
}

void* URegistrar::CreateObject(ClassIDT inClassID, LStream* inStream) {
  return CreateObjectInfo(inClassID, inStream).object;
}

bool URegistrar::RegistryExists() { return sRegistry != nullptr; }

bool URegistrar::IsRegistered(ClassIDT inClassID) {
  return sRegistry != nullptr && sRegistry->count(inClassID) != 0;
}

void URegistrar::UnregisterAll() {
  if (sRegistry != nullptr) {
    sRegistry->clear();
  }
}
