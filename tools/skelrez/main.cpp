// skelrez: compiles resource sources into one resource file.
//   skelrez -o OUTPUT [-d DEPFILE] SOURCE...
#include "tools/skelrez/Compiler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::cerr << "usage: skelrez -o OUTPUT [-d DEPFILE] SOURCE...\n";
  return 2;
}

// Make-style escaping of a path in a depfile.
std::string DepEscape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

// Writes beside the target and renames, so a failed run never leaves half a file.
bool WriteReplacing(const std::string& path, const std::string& bytes) {
  // The temporary file sits beside the target, in the same folder, so the rename happens within
  // one file system.
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing before the check makes a failed flush show in the stream state, not only a failed
    // write.
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::string depfile;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A trailing -o or -d with no value falls to the next branch and prints usage; a repeated flag
    // keeps its last value.
    if ((arg == "-o" || arg == "-d") && i + 1 < argc) {
      (arg == "-o" ? output : depfile) = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      // Any other argument, including an empty one, is a source; with no sources at all a resource
      // file is still compiled and written.
      sources.push_back(arg);
    }
  }
  if (output.empty()) {
    return Usage();
  }

  skelrez::Compiler compiler;
  try {
    for (const auto& source : sources) {
      compiler.AddFile(source);
    }
  } catch (const skelrez::CompileError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }

  const std::vector<UInt8> bytes = ResourceFileFormat::Encode(compiler.Result().image);
  if (!WriteReplacing(output, std::string(bytes.begin(), bytes.end()))) {
    std::cerr << output << ": error: cannot write the resource file\n";
    return 1;
  }
  if (!depfile.empty()) {
    // The depfile is a single make rule: the output as target, then each dependency on its own
    // continued line.
    std::string text = DepEscape(output) + ":";
    for (const auto& dep : compiler.Result().dependencies) {
      text += " \\\n  " + DepEscape(dep);
    }
    if (!WriteReplacing(depfile, text + "\n")) {
      std::cerr << depfile << ": error: cannot write the dependency file\n";
      return 1;
    }
  }
  return 0;
}
