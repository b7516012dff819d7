#pragma once
// Why a file operation failed, in the words of the program's users (Chinese). The common
// causes have texts of their own; any other cause gives the system's text with its number.
#include <string>
#include <system_error>

namespace tarvex::os {

std::string ErrorText(int error);
std::string ErrorText(const std::error_code& error);

}  // namespace tarvex::os
