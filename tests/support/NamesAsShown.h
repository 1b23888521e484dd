// Names a test gives to files, with the form the program shows them in (alerts, titles,
// menus, the log): UTF-8 as it is, stray bytes and control characters escaped.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Names that begin with an accented letter (whose first byte follows an opening quotation
// mark in an alert), one that does not, and one that is not UTF-8.
inline const std::vector<std::pair<std::string, std::string>>& NamesWithTheirShownForms() {
  static const std::vector<std::pair<std::string, std::string>> names{
      {"\u00C9coute.pkt", "\u00C9coute.pkt"},
      {"\u00E9t\u00E9.pkt", "\u00E9t\u00E9.pkt"},
      {"\u00DCbung.pkt", "\u00DCbung.pkt"},
      {"caf\u00E9.pkt", "caf\u00E9.pkt"},
      {"\xC9" "coute-latin1.pkt", "\\xC9" "coute-latin1.pkt"},
  };
  return names;
}

// Files no save can have: names of 200 bytes in a folder so deep (made here, under inDir)
// that their paths are longer than a path can be.
struct SUnusableSaveNames {
  struct SName {
    const char* what;
    std::string path;
    std::string shown;  // a piece of the name as an alert shows it
  };
  std::string folder;
  std::vector<SName> names;
};

inline SUnusableSaveNames UnusableSaveNames(const std::string& inDir, const std::string& inExtension) {
  SUnusableSaveNames made;
  made.folder = inDir + "/saves";
  while (made.folder.size() < 3950) made.folder += "/" + std::string(120, 'd');
  std::filesystem::create_directories(made.folder);
  made.names = {
      {"a Latin-1 name too long", made.folder + "/" + std::string(200, '\xE9') + inExtension, "\\xE9\\xE9"},
      {"an ASCII name too long", made.folder + "/" + std::string(200, 'n') + inExtension, "nnnnnnnn"},
  };
  return made;
}
