// Owner, group, mode and device number of system files a benchmark's children write to or
// through (tcpdump, run as root, hands a file it writes to the user it drops to). Taken when
// the benchmark starts; Changes() compares them with what they are now, puts back an owner
// or mode that changed and says what changed, so that the benchmark can refuse to pass.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

class SystemFileWatch {
 public:
  explicit SystemFileWatch(std::vector<std::string> paths = {"/dev/null", "/dev/zero", "/dev/full"}) {
    for (std::string& path : paths) {
      struct stat info{};
      const bool there = ::stat(path.c_str(), &info) == 0;
      mFiles.push_back(SFile{std::move(path), there, info});
    }
  }

  // What changed since the watch began, one line a file; empty when nothing did. A changed
  // owner, group or mode is put back.
  std::string Changes() const {
    std::string said;
    for (const SFile& file : mFiles) {
      struct stat now{};
      const bool there = ::stat(file.path.c_str(), &now) == 0;
      if (there != file.there) {
        said += file.path + (there ? " appeared\n" : " disappeared\n");
        continue;
      }
      if (!there) continue;
      const auto& was = file.info;
      if (now.st_uid == was.st_uid && now.st_gid == was.st_gid && now.st_mode == was.st_mode &&
          now.st_rdev == was.st_rdev) {
        continue;
      }
      char line[256];
      std::snprintf(line, sizeof line, "%s changed: owner %u:%u -> %u:%u, mode %o -> %o, device %lx -> %lx",
                    file.path.c_str(), unsigned(was.st_uid), unsigned(was.st_gid), unsigned(now.st_uid),
                    unsigned(now.st_gid), unsigned(was.st_mode), unsigned(now.st_mode),
                    static_cast<unsigned long>(was.st_rdev), static_cast<unsigned long>(now.st_rdev));
      said += line;
      if ((now.st_mode & S_IFMT) == (was.st_mode & S_IFMT) && now.st_rdev == was.st_rdev) {
        const bool back = ::chown(file.path.c_str(), was.st_uid, was.st_gid) == 0 &&
                          ::chmod(file.path.c_str(), was.st_mode & 07777) == 0;
        said += back ? " (put back)" : " (could not be put back)";
      }
      said += "\n";
    }
    return said;
  }

 private:
  struct SFile {
    std::string path;
    bool there;
    struct stat info;
  };
  std::vector<SFile> mFiles;
};
