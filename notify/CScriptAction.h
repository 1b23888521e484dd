// The script action: each notification runs the executable file the user chose, with the
// handler name "handlenotify" and five texts as its arguments: the short text, the long
// text (empty when there is none), the severity's name, the date and the time (UTF-8).
// It is spawned directly, never through a shell, in a process group of its own, and waited
// for up to a time limit on a thread of its own, so that a slow script holds up neither the
// caller nor the event loop. What the script leaves running in its group when it exits is
// waited for as well: at the time limit and at quit the whole group is killed, so nothing
// the script started outlives either. Runs of one action share a bounded lane
// (UActionThreads); a failure (no file chosen, spawn refused, non-zero exit, time limit) is
// logged at debug level only, on the main thread.
//
// Stream form after the name: the file record as 70 bytes (volume reference
// number u16, parent directory ID u32, name as a length byte and 63 characters), the
// script-chosen flag (1 byte), then the file's full POSIX path as a 32-bit big-endian
// length and its bytes. The 70-byte record has no room for a path and its directory ID
// is only valid while the program runs, so the path that follows it is what finds the
// file again after a restart.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "notify/CAction.h"
#include "platform/files/Files.h"

class CScriptAction : public CAction {
 public:
  static constexpr const char* kHandlerName = "handlenotify";

  CScriptAction();
  CScriptAction(const CScriptAction& other);
  ~CScriptAction() override;

  void SaveToStream(CByteStream* stream) override;
  void ReadStream(CByteStream* stream) override;
  CAction* Duplicate() override;
  void DoNotify(const char* shortText, const char* longText, UInt8 severity,
                CPluginClient* client) override;
  UInt32 GetType() const override { return kActionType_Script; }
  // Called on the main thread when a run ends: with its failure, or null when it succeeded.
  using DoneProc = std::function<void(std::exception_ptr failure)>;
  // Starts the script on a thread of its own and returns; done hears how it ended. A
  // failure before the start (no script chosen or no path) is thrown.
  void Start(const char* shortText, const char* longText, UInt8 severity, DoneProc done) const;

  const FSSpec& GetScriptFile() const { return mScriptFile; }
  bool IsScriptChosen() const { return mScriptChosen != 0; }
  void SetScriptFile(const FSSpec& file);
  // The file's POSIX path, empty when none is chosen or it cannot be named.
  std::string GetScriptPath() const;

  // Seconds a script may run before it is killed (30).
  static void SetTimeLimit(double seconds) { sTimeLimit = seconds; }

  // Runs the file with the arguments in a process group of its own and waits for the
  // group to end (the script and whatever it left running); throws a description of the
  // failure (not found, not executable, exit status, signal, time limit, quit). At the time
  // limit and at quit the whole group is killed, whether or not the script still runs.
  static void RunScript(const std::string& path, const std::vector<std::string>& arguments,
                        double timeLimit);

 private:
  std::vector<std::string> MakeArguments(const char* shortText, const char* longText, UInt8 severity) const;

  FSSpec mScriptFile;
  UInt8 mScriptChosen = 0;

  static double sTimeLimit;
};
