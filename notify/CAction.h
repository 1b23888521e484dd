// Actions: one configured reaction to a notification. The base keeps the user's name for
// the action; each kind has a four-character type code that also tags it in the
// preferences. The stream form of every action starts with the name and a NUL.
#pragma once

#include <string>

#include "platform/toolbox/MacTypes.h"

class CByteStream;
class CPluginClient;

enum : UInt32 {
  kActionType_Log = 0x4C6F6720,     // 'Log '
  kActionType_Mail = 0x4D61696C,    // 'Mail'
  kActionType_Script = 0x53637270,  // 'Scrp'
  kActionType_Speak = 0x5370656B,   // 'Spek'
};

class CAction {
 public:
  CAction();
  // Copies the name: the copy is an action of its own, with an ID of its own.
  CAction(const CAction& other);
  CAction& operator=(const CAction&) = delete;
  virtual ~CAction();

  // Writes the name and its NUL. A null stream is a failed null check.
  virtual void SaveToStream(CByteStream* stream);
  // Reads the name; a stream that holds no NUL-terminated text throws (the list is
  // damaged).
  virtual void ReadStream(CByteStream* stream);
  virtual CAction* Duplicate() = 0;
  virtual void DoNotify(const char* shortText, const char* longText, UInt8 severity,
                        CPluginClient* client) = 0;
  virtual UInt32 GetType() const = 0;

  const std::string& GetName() const { return mName; }
  void SetName(const std::string& name) { mName = name; }
  // Tells this action's runs and alerts from those of others.
  UInt64 GetID() const { return mID; }
  // Gives this action source's ID: the working copy of an action being edited is that
  // action, whose runs and alerts it goes on with once the edit is accepted.
  void ShareIDWith(const CAction& source) { mID = source.mID; }

  // A default-constructed action of the kind; std::runtime_error "unknown actionType"
  // for any other code.
  static CAction* CreateActionFromType(UInt32 type);

 protected:
  // Reads exactly size bytes or throws: stored settings never come back half read.
  static void ReadExactly(CByteStream* stream, void* out, UInt32 size);
  // A 32-bit big-endian length and that many bytes; throws when the stream ends first.
  static std::string ReadLengthPrefixed(CByteStream* stream);
  static void WriteLengthPrefixed(CByteStream* stream, const std::string& text);

 private:
  std::string mName;
  UInt64 mID;
};

// Hands the notification to the client's message log.
class CLogAction : public CAction {
 public:
  CLogAction() = default;
  CLogAction(const CLogAction& other) = default;
  ~CLogAction() override;

  CAction* Duplicate() override;
  // Nothing is caught: a failure of the log reaches the caller.
  void DoNotify(const char* shortText, const char* longText, UInt8 severity,
                CPluginClient* client) override;
  UInt32 GetType() const override { return kActionType_Log; }
};
