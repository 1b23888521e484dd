// The resource compiler: text sources (tools/FORMAT.md) to one resource file image.
#pragma once

#include "platform/resources/format/ResourceFileFormat.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace skelrez {

// what() is "file:line:column: error: message".
class CompileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Output {
  ResourceFileFormat::Image image;
  // Every file read: the sources and the files they include.
  std::vector<std::string> dependencies;
};

class Compiler {
 public:
  // Adds the resources of one source; `name` is used in messages and to find the files
  // it includes (relative to its folder).
  void AddSource(const std::string& name, const std::string& text);
  // Reads and adds a source file.
  void AddFile(const std::string& path);
  const Output& Result() const { return mOutput; }

 private:
  struct Origin {
    ResType type;
    SInt16 id;
    std::string where;
  };
  Output mOutput;
  std::vector<Origin> mOrigins;
  friend class Parser;
};

}  // namespace skelrez
