// Test resources: resource sources of the repository and inline source text compiled
// into a resource file in a fresh scratch folder, opened as the current resource file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/resources/Resources.h"
#include "tools/skelrez/Compiler.h"

namespace testresources {

// files: paths relative to the repository; source: extra text (may be empty). On
// success outDir is the scratch folder and outRef the open, current resource file.
inline ::testing::AssertionResult CompileAndOpen(const std::string& tag, const std::vector<std::string>& files,
                                                 const std::string& source, std::string& outDir,
                                                 ResFileRefNum& outRef) {
  std::string pattern = "/tmp/skelvar-" + tag + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    return ::testing::AssertionFailure() << "no scratch folder";
  }
  outDir = pattern;
  // Compiled once a process for each set of sources: the cases of a suite share a process.
  static std::map<std::string, std::vector<UInt8>> compiled;
  std::string key = source;
  for (const std::string& file : files) key += '\0' + file;
  auto found = compiled.find(key);
  if (found == compiled.end()) {
    skelrez::Compiler compiler;
    for (const std::string& file : files) compiler.AddFile(std::string(SKELVAR_SOURCE_DIR) + "/" + file);
    if (!source.empty()) compiler.AddSource("test.skr", source);
    found = compiled.emplace(std::move(key), ResourceFileFormat::Encode(compiler.Result().image)).first;
  }
  const std::vector<UInt8>& bytes = found->second;
  const std::string path = outDir + "/test.rsrc";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return ::testing::AssertionFailure() << "cannot write " << path;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!written) {
    return ::testing::AssertionFailure() << "cannot write " << path;
  }
  outRef = OpenResFile(path.c_str(), 1);
  if (outRef <= 0) {
    return ::testing::AssertionFailure() << "cannot open " << path;
  }
  UseResFile(outRef);
  return ::testing::AssertionSuccess();
}

}  // namespace testresources
