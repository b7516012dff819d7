#pragma once
// The one rule for every writer that replaces a user's file: the new bytes go into a new file
// beside the target, which replaces the target only when all of them are written. A symbolic
// link of the user's own (or root's) is followed, so the link stays and the file it names is
// replaced; a link that another user owns is never followed, and a write to it fails (EACCES,
// as the kernel refuses such links in shared folders). A file already there keeps
// its permission bits (and its owner where the user may give it); a new file gets the mode asked
// for (0644) less the creation mask. The new file is named "<target>.saving~MACHINE~PID~N", the name the
// next save from this machine into that folder sweeps when a kill left it behind.
// The same file, opened with Publish::CreateOnly, publishes a file that must not be there yet (a
// first copy of a default, a new database): nothing at the path is replaced, a link there
// included, and a file that appeared meanwhile is kept in place of the new one.
#include <sys/types.h>

#include <string>

namespace tarvex::os {

class FileReplacement {
 public:
  // What Commit does with a file at the target: replace it, or keep it and fail (EEXIST).
  enum class Publish { Replace, CreateOnly };

  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // Removes the new file unless Commit has put it in place.
  ~FileReplacement();

  // Finds the file that path names (through links) and creates the new file beside it. False,
  // with errno set, when the target is there but no regular file (EISDIR for a folder, EINVAL
  // otherwise), is another user's link (EACCES) or the new file cannot be created.
  // CreateOnly takes path as it is (a link there is not followed) and fails with EEXIST when
  // anything is at it.
  bool Open(const std::string& path, mode_t newFileMode = 0644, Publish publish = Publish::Replace);
  // The new file's descriptor (-1 before Open).
  int Fd() const { return m_fd; }
  // The new file by its descriptor ("/proc/self/fd/N"), for a library that opens its output by
  // name: that name reaches this very file, whatever is made in the folder meanwhile.
  std::string FdPath() const;
  // The new file's own name in the target's folder, for a library that writes more files beside
  // the one it opens (a database's journal); empty before Open.
  const std::string& NewFilePath() const { return m_temp; }
  // The file that is replaced (the link's target for a link).
  const std::string& Target() const { return m_target; }
  // fsync, close and rename over the target, then fsync the folder so that the rename lasts
  // too. False, with errno set and the new file removed,
  // when any of them fails; the target is then as it was. CreateOnly links the new file into
  // place instead, never over a file that is there (EEXIST); on a file system without hard
  // links it is renamed into place only while nothing is at the target.
  bool Commit();
  // Closes and removes the new file; the target is untouched.
  void Abandon();

 private:
  // Puts the closed new file at the target as m_publish says: 0, or the error.
  int PlaceNewFile() const;

  std::string m_target;
  std::string m_temp;
  int m_fd = -1;
  Publish m_publish = Publish::Replace;
  int m_keepMode = -1;  // the replaced file's permission bits (-1: a new file)
  uid_t m_keepUid = 0;
  gid_t m_keepGid = 0;
};

// The file that a write to path replaces: path itself, or for a symbolic link (a chain of
// them) the file it names, also when that does not exist yet. Relative link texts are taken
// from the link's folder. Only links owned by the user or by root are followed, as the kernel
// follows links in shared sticky folders: a chain stops at the first link of another owner.
std::string ReplaceTargetOf(const std::string& path);

}  // namespace tarvex::os
