/*
 * Tests paths with access, which judges by the process's real user ID, and deletes files with
 * unlink after granting the owner write permission.
 */
#include "foundation/FileUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "platform/os/Paths.h"

std::string GetExeDirectory() {
  const std::string folder = tarvex::os::ProgramFolder().string();
  if (folder.empty()) return {};
  return folder.back() == '/' ? folder : folder + "/";
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
bool IsFileReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }
bool IsFileWritable(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

bool DeleteFileChecked(const std::string& path) {
  if (!FileExists(path)) return false;
  struct stat st {};
  // lstat looks at a link itself, so the target of a symbolic link keeps its mode; only a regular
  // file is changed.
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) chmod(path.c_str(), st.st_mode | S_IWUSR);
  if (unlink(path.c_str()) == 0) return true;
  std::cout << path << " 无法删除:文件为只读属性或无删除权限." << std::endl;
  return false;
}
