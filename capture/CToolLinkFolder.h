// CToolLinkFolder: the private folder that holds the files of one tool link (the shared
// memory file and the send pipe), and the capture tool's check of the paths it is given.
// Folders are made with mkdtemp (mode 0700) in the temporary folder ($TMPDIR, else /tmp),
// so their names cannot be guessed and no other user can reach the files in them. A
// folder's name ("skelvar-link.<pid>-<start time>.XXXXXX") names the process that made
// it, so that folders left by a process that ended are found and removed.
#pragma once

#include <string>

class CToolLinkFolder {
 public:
  // Makes a fresh folder.
  CToolLinkFolder();
  // Removes the folder; files still in it are removed first.
  ~CToolLinkFolder();
  CToolLinkFolder(const CToolLinkFolder&) = delete;
  CToolLinkFolder& operator=(const CToolLinkFolder&) = delete;

  const std::string& GetPath() const { return mPath; }
  // The path of a file of that name in the folder.
  std::string GetFilePath(const std::string& inName) const;

  // A fresh path, not yet made, in a private folder of this process; that folder is made
  // on first use and removed at exit when it is empty.
  static std::string FreshPath(const std::string& inStem);

  // The capture tool accepts only a shared file and a pipe that lie side by side in a
  // folder of the user who started it, that only that user can reach: absolute paths
  // without "." or ".." parts, the folder a real folder with no permissions for group
  // and others, reached without a symbolic link anywhere in its path, the shared file a
  // regular file and the pipe a FIFO, both the user's and private. Throws std::invalid_argument naming what is wrong.
  static void CheckLinkPaths(const std::string& inSharedFilePath, const std::string& inPipePath);

  // Removes the link folders of this user in the temporary folder whose maker has ended
  // (its process ID is gone or now belongs to a process started at another time); the
  // number removed. A file named inLogName in such a folder is first appended to the
  // file at inKeptLogPath (when both are given); a folder whose log cannot be kept stays.
  static int SweepStale(const std::string& inLogName = std::string(),
                        const std::string& inKeptLogPath = std::string());

  // The folder part of an absolute path ("/a/b" gives "/a").
  static std::string ParentOf(const std::string& inPath);

 private:
  std::string mPath;
};
