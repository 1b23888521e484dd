// One alert for every temporary file that saves left at earlier exits holding new packets:
// a list of the temporary file (its path, shortened in its middle when room is short), the
// file it was meant for and what a look found. A row whose folder is away has a box the
// user may tick to forget it (it is no longer told; its temporary file stays kept);
// unticked, the default, it is kept and told again at the next start. Only OK forgets:
// Escape, Command-period and Quit keep every row (Quit then quits).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "shared2/mac/ULeftTemporaryFiles.h"

class CLeftSavesAlert {
 public:
  enum class EAnswer { kGoOn, kQuit };
  static constexpr short kAlertID = 10110;
  // The rows the list shows; a longer list says how many more there are and that the log
  // names them all.
  static constexpr size_t kMostRows = 12;

  // Shows the alert of the looks (none: nothing shown). outForget gets the temporary files
  // the user chose to forget.
  static EAnswer Show(const std::vector<SLeftTemporaryLook>& inLooks, std::vector<std::string>& outForget);

  // The words of a row's state.
  static std::string StateText(const SLeftTemporaryLook& inLook);
  // A row's texts in UTF-8: the temporary file's path, the name of the file it was meant
  // for (both as NameForDisplay shows a name) and the state.
  static std::array<std::string, 3> RowTexts(const SLeftTemporaryLook& inLook);
  // Whether the user may forget the look's entry: its folder is away.
  static bool MayForget(const SLeftTemporaryLook& inLook);
  // The alert's text above the list (UTF-8).
  static std::string Summary(const std::vector<SLeftTemporaryLook>& inLooks);
  // A name of at most inFits's measure: whole when it fits, else its start and its end (with
  // the extension) around an ellipsis. inFits tells whether a UTF-8 text fits.
  static std::string Shortened(const std::string& inName,
                               const std::function<bool(const std::string&)>& inFits);

  // Tests answer in place of a person: the script gets the looks in the order shown and a
  // flag a look (all false) to set for those to forget, and gives the answer.
  using Script = std::function<EAnswer(const std::vector<SLeftTemporaryLook>&, std::vector<bool>&)>;
  static void SetScriptForTesting(Script inScript);
};
