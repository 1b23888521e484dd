// The interface root and the object root of the X classes.
#pragma once

#include "platform/toolbox/MacTypes.h"

// Interface IDs answered by QueryInterface.
constexpr UInt32 kXIObjectInterfaceID = 0xFF028A0Bu;
constexpr UInt32 kXObjectInterfaceID = 0x2BE2BF78u;

class XIObject {
 public:
  virtual const char* GetClassName() const;
  // 0 and the object's XIObject part for the XIObject ID; -1 and null otherwise.
  virtual SInt32 QueryInterface(const UInt32& interfaceID, void** out);
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual void Reset() = 0;
  virtual void Init() = 0;

 protected:
  // Objects are destroyed through their XObject part, never through this interface.
  ~XIObject() = default;
};

class XObject : public virtual XIObject {
 public:
  XObject() = default;
  XObject(const XObject&) = default;
  XObject& operator=(const XObject&) = default;
  virtual ~XObject();

  const char* GetClassName() const override;
  SInt32 QueryInterface(const UInt32& interfaceID, void** out) override;
  void AddRef() override;
  // A subclass answers non-zero to keep the object alive on Release.
  virtual SInt32 PreRelease();
  // Deletes the object unless PreRelease keeps it.
  void Release() override;
  void Reset() override;
  void Init() override;
};
