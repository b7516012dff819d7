#include "platform/os/ErrorText.h"

#include <cerrno>
#include <cstring>

namespace tarvex::os {

std::string ErrorText(int error) {
  switch (error) {
    case 0: return "未知错误";
    case ENOSPC: return "磁盘空间不足";
    case EDQUOT: return "超出磁盘配额";
    case EACCES:
    case EPERM: return "没有访问权限";
    case ENOENT: return "文件或文件夹不存在";
    case ENOTDIR: return "路径中有一项不是文件夹";
    case EROFS: return "磁盘是只读的";
    case EFBIG: return "文件太大";
    case EISDIR: return "这是一个文件夹";
    // (What the program's own opens say of a name that is no regular file: a pipe, a device.)
    case EINVAL: return "这不是一个普通文件";
    case EEXIST: return "文件已存在";
    case ENAMETOOLONG: return "文件名太长";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case ENOMEM: return "内存不足";
    case EBUSY:
    case ETXTBSY: return "文件正在被使用";
    case EIO: return "磁盘读写错误";
    case ENXIO:
    case ENODEV: return "设备不存在";
    default: return "系统错误 " + std::to_string(error) + "（" + std::strerror(error) + "）";
  }
}

std::string ErrorText(const std::error_code& error) {
  if (error.category() == std::generic_category() || error.category() == std::system_category())
    return ErrorText(error.value());
  return error.message();
}

std::string CannotOpenText(const std::string& path, int error) {
  return "无法打开文件:" + path + "（" + ErrorText(error) + "）";
}

}  // namespace tarvex::os
