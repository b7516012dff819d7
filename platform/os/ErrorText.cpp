/*
 * Turns error numbers into Chinese texts for the user: errno values, std::error_code and SQLite
 * result codes. Numbers without a wording of their own still give a text, so callers always have
 * something to show.
 */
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
  // Only in these two categories is the value an errno here; elsewhere the same number means
  // something else, so the category's own message is used.
  if (error.category() == std::generic_category() || error.category() == std::system_category())
    return ErrorText(error.value());
  return error.message();
}

std::string WithLibraryWords(const std::string& cause, const std::string& words) {
  // With no library text the cause stands alone, without empty brackets.
  return words.empty() ? cause : cause + "（" + words + "）";
}

std::string DatabaseErrorText(int sqliteCode) {
  // SQLite's primary result codes (stable numbers of its interface).
  switch (sqliteCode & 0xFF) {
    case 3:
    case 23: return "没有访问数据库的权限";
    case 5: return "数据库正被其他程序使用";
    case 6: return "数据库被锁定";
    case 7: return "内存不足";
    case 8: return "数据库是只读的";
    case 10: return "读写数据库文件时出错";
    case 11: return "数据库文件已损坏";
    case 13: return "磁盘空间不足";
    case 14: return "无法打开数据库文件";
    case 17: return "数据库结构已改变";
    case 18: return "数据太大";
    case 19: return "数据不符合约束（如重复的记录）";
    case 20: return "数据类型不符";
    case 25: return "参数超出范围";
    case 26: return "这不是一个数据库文件";
    default: return "数据库操作失败";
  }
}

std::string CannotOpenText(const std::string& path, int error) {
  return "无法打开文件:" + path + "（" + ErrorText(error) + "）";
}

}  // namespace tarvex::os
