// The record of the temporary files that safe saves left behind at exit while still
// putting their new file in place: each holds the new contents meant for the file it was
// to replace. It lives in the user's preferences folder; the stray cleanup keeps the files
// it names, and the next start tells of those still there.
//
// The temporary files are on whatever disk the saves went to, and a record exists because
// such a disk did not answer at the last exit: nothing here that the start or a save calls
// waits on those disks. The start looks at them on threads of their own, within a bound;
// the stray cleanup goes by the names recorded and looks at no disk but the record's.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolbox/MacTypes.h"

struct SLeftTemporary {
  std::string temporary;  // the temporary file's path
  std::string file;       // the path of the file it was to replace
};

// The record's file name in the preferences folder.
inline constexpr const char* kLeftTemporaryRecordName = "org.skelvar.Skelvar.left-saves";

// The record's path: the one set, else the name in the user's preferences folder (empty
// when that folder cannot be had).
std::string LeftTemporaryRecordPath();
// Sets the record's path; empty goes back to the one in the preferences folder.
void SetLeftTemporaryRecordPath(const std::string& path);

// The record is read and changed under an advisory lock on a file beside it (its name and
// kLeftTemporaryLockSuffix), which every copy of the program takes, kLeftTemporaryLockBound
// at most: no copy's change is lost to another's. A record that does not read as pairs of
// absolute paths whose temporary files are named as safe saves name them is refused whole;
// the start puts it aside (its name and kLeftTemporaryDamagedSuffix) for the user.
// The record is never written larger than the start would read it. Entries that cannot go
// into it (its lock held past the bound, the record full or refused) are kept in a file
// beside it (its name, kLeftTemporaryKeptSuffix and the process), which the next start puts
// into the record and tells of. Entries the user forgets go into a file beside it (its name
// and kLeftTemporaryForgottenSuffix). Every file beside the record but its lock keeps the
// names it holds from the stray cleanup, however it reads, until the user deletes it.
inline constexpr const char* kLeftTemporaryLockSuffix = ".lock";
inline constexpr const char* kLeftTemporaryDamagedSuffix = ".damaged";
inline constexpr const char* kLeftTemporaryKeptSuffix = ".kept-";
inline constexpr const char* kLeftTemporaryForgottenSuffix = ".forgotten";
inline constexpr std::chrono::milliseconds kLeftTemporaryLockBound{3000};
// Why entries could not go into the record: its lock was held past the bound; it would grow
// past what the start reads; it is refused (the start puts it aside).
inline constexpr OSErr kLeftTemporaryLockHeldErr = fBsyErr;
inline constexpr OSErr kLeftTemporaryRecordFullErr = dskFulErr;
inline constexpr OSErr kLeftTemporaryRecordRefusedErr = OSErr(0x6C72);

// The entries recorded (none without a record, or with one that is refused: not a plain
// file, not this user's, one that others may write, or damaged).
std::vector<SLeftTemporary> ReadLeftTemporaries();
// The names (without folder) of the recorded temporary files, read from the record and the
// files beside it alone; nothing when there are none (or no preferences folder), and no
// answer when the record cannot be read or is refused, or a file beside it cannot be read
// (then no temporary file can be known not to be recorded).
std::optional<std::vector<std::string>> LeftTemporaryNames();
// Adds the entries to the record, written whole in a safe save; the error when it cannot
// be written (paramErr for an entry the record would refuse), and then outKeptBeside gets
// the file beside it that keeps them (empty when none could be written either).
OSErr RecordLeftTemporaries(const std::vector<SLeftTemporary>& entries, std::string* outKeptBeside = nullptr);
// Drops the entries of these temporary files from the record, read again under its lock;
// they stay protected in the forgotten file. Nothing is written once EndLeftTemporaryLooks
// has run (the exit has begun): permErr.
OSErr ForgetLeftTemporaries(const std::vector<std::string>& temporaries);

// What a look at a recorded temporary file found.
struct SLeftTemporaryLook {
  enum class EState {
    kThere,       // the temporary file is there
    kAway,        // its folder could not be reached, or may not be the one it was left in
    kUnanswered,  // its disk did not answer within the bound
    kNamedAside,  // named by a record put aside (reason: where), not looked at
  };
  SLeftTemporary entry;
  EState state = EState::kThere;
  std::string reason;  // kAway: why, in a few words
  bool folderGone = false;  // kAway: its folder is not there (the user may forget it)
};
struct SLeftTemporaryLooks {
  // In the order recorded; one known gone is not among them.
  std::vector<SLeftTemporaryLook> looks;
  // Why the record was refused or could not be read (empty when it was read or is none).
  std::string recordProblem;
  // Where a record that could not be used was put aside (empty when it was not); the
  // temporary files it names are among the looks, kNamedAside.
  std::string keptAside;
  // Entries that exits kept beside the record and that are in it now.
  size_t recordedFromExits = 0;
};
// Looks at every recorded temporary file, each folder on a thread of its own (at most
// kMostLeftTemporaryLookers at work at once; a folder waits for a free one, never behind a
// folder that does not answer: threads held by disks that do not answer are not counted, up
// to kMostLeftTemporaryThreads in all), and waits at most inBound in all. A folder no thread
// could take within the bound is told as not answered, with why.
// The threads only look: the record is changed here, on the caller's thread. An entry is dropped from the record only once its temporary file
// is known gone: its folder is there and is the one it was left in (it holds the file the
// packets were meant for, or anything else), and the file is not. The looks that have not
// answered within the bound go on, and their answers come through TakeLateLeftTemporaryLooks.
SLeftTemporaryLooks LookAtLeftTemporaries(std::chrono::milliseconds inBound);
inline constexpr size_t kMostLeftTemporaryLookers = 32;
inline constexpr size_t kMostLeftTemporaryThreads = 512;
// The answers, once each, of the looks that had not answered within the last
// LookAtLeftTemporaries's bound and have answered since (one known gone is dropped from the
// record here and not answered). None once EndLeftTemporaryLooks has run.
std::vector<SLeftTemporaryLook> TakeLateLeftTemporaryLooks();
// The exit begins: the looks still running are asked to end and those that have ended are
// joined; a look still in a call on a disk that does not answer is let go (detached): it
// touches nothing but its own answers when the call returns, and ends then or with the
// process. The record is not changed by a look after it. Before the exit, the looking
// threads that have ended are joined at the next look or late answers taken.
void EndLeftTemporaryLooks();
// The looking threads of the last look that have not ended.
size_t LeftTemporaryLookersRunning();
// The looking threads of every look that are neither joined nor let go.
size_t LeftTemporaryLookersHeld();

// Why entries could not go into the record, in a few words, for the codes above (empty for
// another code).
std::string LeftTemporaryRecordingProblem(OSErr err);

