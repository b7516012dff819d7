#pragma once
// What the files of platform/excel's workbook share. Internal to platform/excel.
#include <string>

namespace tarvex::excel {

inline void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace tarvex::excel
