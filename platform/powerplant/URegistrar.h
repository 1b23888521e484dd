// The class registry: maps four-character class IDs to the functions that build an
// object of the class from a stream (the object streams of window layouts and stored
// objects). Registering an ID again replaces its creator. The registry comes into being
// with the first registration.
#pragma once

#include <type_traits>

#include "platform/powerplant/LAttachable.h"
#include "platform/powerplant/PPTypes.h"

class LStream;

using ClassCreatorFunc = void* (*)(LStream* inStream);

class URegistrar {
 public:
  // An object a creator made. Creators registered with their class type also tell
  // the object's LAttachable part (when it has one) and how to delete it.
  struct CreatedObject {
    void* object = nullptr;
    LAttachable* attachable = nullptr;
    void (*destroy)(void* inObject) = nullptr;
    ClassIDT classID = 0;
  };

  static void RegisterClass(ClassIDT inClassID, ClassCreatorFunc inCreatorFunc);
  template <class T>
  static void RegisterClass(ClassIDT inClassID, T* (*inCreatorFunc)(LStream*)) {
    Register(inClassID, reinterpret_cast<void (*)()>(inCreatorFunc), &InvokeTyped<T>);
  }
  // Registers T's stream constructor, under T::class_ID unless another ID is given.
  template <class T>
  static void RegisterType(ClassIDT inClassID = T::class_ID) {
    RegisterClass<T>(inClassID, &NewFromStream<T>);
  }

  // The object of an unregistered class is null (and signalled).
  static void* CreateObject(ClassIDT inClassID, LStream* inStream);
  static CreatedObject CreateObjectInfo(ClassIDT inClassID, LStream* inStream);

  static bool RegistryExists();
  static bool IsRegistered(ClassIDT inClassID);
  // Empties the registry; it stays in being.
  static void UnregisterAll();

 private:
  using Invoker = CreatedObject (*)(void (*inCreator)(), LStream* inStream);

  static void Register(ClassIDT inClassID, void (*inCreator)(), Invoker inInvoker);

  template <class T>
  static T* NewFromStream(LStream* inStream) {
    return new T(inStream);
  }

  template <class T>
  static CreatedObject InvokeTyped(void (*inCreator)(), LStream* inStream) {
    T* object = reinterpret_cast<T* (*)(LStream*)>(inCreator)(inStream);
    CreatedObject created;
    if (object == nullptr) {
      return created;
    }
    created.object = object;
    if constexpr (std::is_base_of_v<LAttachable, T>) {
      created.attachable = object;
    }
    created.destroy = [](void* inObject) { delete static_cast<T*>(inObject); };
    return created;
  }
};
