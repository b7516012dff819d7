#pragma once
// The one rule for every writer that replaces a user's file: the new bytes go into a new file
// beside the target, which replaces the target only when all of them are written. A symbolic
// link is followed, so the link stays and the file it names is replaced; a file already there
// keeps its permission bits; a new file gets 0644 less the creation mask.
#include <sys/types.h>

#include <string>

namespace tarvex::os {

class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // Removes the new file unless Commit has put it in place.
  ~FileReplacement();

  // Finds the file that path names (through links) and creates the new file beside it. False,
  // with errno set, when the target is there but no regular file (EISDIR for a folder, EINVAL
  // otherwise) or the new file cannot be created.
  bool Open(const std::string& path);
  // The new file's descriptor (-1 before Open).
  int Fd() const { return m_fd; }
  // The file that is replaced (the link's target for a link).
  const std::string& Target() const { return m_target; }
  // fsync, close and rename over the target. False, with errno set and the new file removed,
  // when any of them fails; the target is then as it was.
  bool Commit();
  // Closes and removes the new file; the target is untouched.
  void Abandon();

 private:
  std::string m_target;
  std::string m_temp;
  int m_fd = -1;
};

// For writers that make the new file themselves by its path (beside ReplaceTargetOf(path)):
// once it is complete, gives it the permission bits of the file it replaces (when there is
// one) and renames it over that file. False, with errno set and the new file removed, when
// the rename fails.
bool MoveIntoPlace(const std::string& written, const std::string& target);

// The file that a write to path replaces: path itself, or for a symbolic link (a chain of
// them) the file it names, also when that does not exist yet. Relative link texts are taken
// from the link's folder.
std::string ReplaceTargetOf(const std::string& path);

}  // namespace tarvex::os
