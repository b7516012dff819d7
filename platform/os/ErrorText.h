#pragma once
// Why a file operation failed, in the words of the program's users (Chinese). The common
// causes have texts of their own; any other cause gives the system's text with its number.
#include <string>
#include <system_error>

namespace tarvex::os {

std::string ErrorText(int error);
std::string ErrorText(const std::error_code& error);

// What the user reads of a file that cannot be opened: "无法打开文件:PATH（the cause）".
std::string CannotOpenText(const std::string& path, int error);

}  // namespace tarvex::os
