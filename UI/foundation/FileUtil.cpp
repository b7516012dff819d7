#include "foundation/FileUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

#include "platform/os/Paths.h"
#include "platform/os/UserFile.h"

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
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) chmod(path.c_str(), st.st_mode | S_IWUSR);
  if (unlink(path.c_str()) == 0) return true;
  std::cout << path << " 无法删除:文件为只读属性或无删除权限." << std::endl;
  return false;
}

bool CopyFileByStream(bool copy, const std::string& source, const std::string& target) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(tarvex::os::OpenUserFileStream(source), &std::fclose);
  if (!in) {
    std::cout << "Error 1: Fail to open the source file." << std::endl;
    return false;
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cout << "Error 2: Fail to create the new file." << std::endl;
    return false;
  }
  if (copy) {
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;)
      out.write(buffer, std::streamsize(n));
  }
  return true;
}
