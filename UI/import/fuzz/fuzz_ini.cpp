// Fuzz target: a profile (INI) file read through every lookup, one key written and read back.
// The input is the file's bytes.
#include "import/fuzz/FuzzSupport.h"
#include "platform/os/Profile.h"

namespace {

// The input written as the profile file (in the private folder, with one descriptor: a stdio
// stream would take and clear a buffer of its own for every input).
const std::filesystem::path& WriteProfile(const std::uint8_t* data, size_t size) {
  static const std::filesystem::path file = fuzzsupport::Folder() / "setting.ini";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) std::abort();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  namespace os = tarvex::os;
  const std::filesystem::path& file = WriteProfile(data, size);
  os::GetPrivateProfileString(nullptr, nullptr, "", 4096, file);
  // Every lookup reads the file again: the walk stops after 16 sections and 64 keys, so that
  // an input of many short sections costs a few reads of it, not one per section.
  int keys = 0, sections = 0;
  for (const std::string& section : os::GetProfileSectionNames(file)) {
    if (++sections > 16 || keys > 64) break;
    os::GetPrivateProfileString(section.c_str(), nullptr, "", 100, file);
    for (const std::string& key : os::GetProfileKeyNames(section, file)) {
      if (++keys > 64) break;
      // The whole value, and the value cut to 29 bytes read as a number (a cut to another
      // size runs the same code).
      os::GetProfileText(section, key, "", file);
      os::GetPrivateProfileInt(section.c_str(), key.c_str(), -1, file);
    }
  }
  if (os::WritePrivateProfileString("App", "DeviceName", "NX-42", file) &&
      os::GetProfileText("App", "DeviceName", "", file) != "NX-42") {
    std::abort();  // a written key must read back
  }
  os::WritePrivateProfileString("App", nullptr, nullptr, file);
  return 0;
}
