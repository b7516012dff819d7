#pragma once
// Why a file operation failed, in the words of the program's users (Chinese). The common
// causes have texts of their own; any other cause gives the system's text with its number.
#include <string>
#include <system_error>

namespace tarvex::os {

std::string ErrorText(int error);
std::string ErrorText(const std::error_code& error);

// A library's failure as the user reads it: the cause in Chinese, then the library's own words
// in brackets ("CAUSE（words）"; the cause alone when the library said nothing).
std::string WithLibraryWords(const std::string& cause, const std::string& words);

// The cause of an SQLite result code (of its primary code, for an extended one), in Chinese.
std::string DatabaseErrorText(int sqliteCode);

// What the user reads of a file that cannot be opened: "无法打开文件:PATH（the cause）".
std::string CannotOpenText(const std::string& path, int error);

}  // namespace tarvex::os
