/*
 * Names, creates and cleans up the temporary files of a save. CreateSavingFile builds a name that
 * SavingFileWriterOf can take apart again, and RemoveStaleSavingFiles uses the machine mark and
 * process id found there to decide what may go. Both sides depend on ThisMachineMark and the
 * character rule of MarkCharacter, so a change to the form of the name must be made in writer and
 * parser together.
 */
#include "platform/os/SavingFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>

namespace fs = std::filesystem;

namespace tarvex::os {

namespace {

constexpr std::string_view kMark = ".saving";

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool MarkCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

std::string MachineId() {
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(file);
    std::string id;
    if (in >> id && id.size() >= 8) return id.substr(0, 8);
  }
  return {};
}

std::string MakeMachineMark() {
  char host[HOST_NAME_MAX + 1] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends the text even when the
  // name is cut.
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::string mark(host);
  if (mark.size() > 64) mark.resize(64);
  for (char& c : mark)
    if (!MarkCharacter(c)) c = '_';
  // SavingFileWriterOf refuses an empty mark, so a machine without a host name gets "_".
  if (mark.empty()) mark = "_";
  const std::string id = MachineId();
  for (char c : id)
    if (!MarkCharacter(c)) return mark;
  return id.empty() ? mark : mark + "-" + id;
}

}  // namespace

const std::string& ThisMachineMark() {
  static const std::string mark = MakeMachineMark();
  return mark;
}

int CreateSavingFile(const std::string& target, mode_t mode, std::string& written) {
  const std::string stem = target + std::string(kMark) + "~" + ThisMachineMark() + "~" +
                           std::to_string(::getpid()) + "~";
  for (int n = 0; n < 100; ++n) {
    written = stem + std::to_string(n);
    // O_EXCL makes a taken name fail with EEXIST, and only then is the next number tried; another
    // error returns at once with its errno.
    const int fd = ::open(written.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

std::optional<SavingFileWriter> SavingFileWriterOf(const std::string& fileName) {
  // "<name>.saving~MACHINE~PID~N", read from the end: the mark has no '~' of its own, so a
  // name that holds ".saving~" before it still reads.
  const std::string_view name(fileName);
  const std::size_t nAt = name.rfind('~');
  if (nAt == std::string_view::npos || nAt == 0) return std::nullopt;
  const std::size_t pidAt = name.rfind('~', nAt - 1);
  if (pidAt == std::string_view::npos || pidAt == 0) return std::nullopt;
  const std::size_t machineAt = name.rfind('~', pidAt - 1);
  if (machineAt == std::string_view::npos) return std::nullopt;
  const std::string_view n = name.substr(nAt + 1), pid = name.substr(pidAt + 1, nAt - pidAt - 1),
                         machine = name.substr(machineAt + 1, pidAt - machineAt - 1),
                         before = name.substr(0, machineAt);
  // At most nine digits keep the process id within a 32-bit int, and a target name must stand
  // before the mark: "a.ini.saving~pc~42~0" gives pc and 42, while ".saving~pc~42~0" is refused.
  if (!AllDigits(n) || !AllDigits(pid) || pid.size() > 9 || machine.empty() ||
      !before.ends_with(kMark) || before.size() == kMark.size())
    return std::nullopt;
  for (char c : machine)
    if (!MarkCharacter(c)) return std::nullopt;
  pid_t value = -1;
  std::from_chars(pid.data(), pid.data() + pid.size(), value);
  // Process id 0 is refused because kill would take it as the caller's own process group.
  if (value <= 0) return std::nullopt;
  return SavingFileWriter{std::string(machine), value};
}

int RemoveStaleSavingFiles(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::optional<SavingFileWriter> writer = SavingFileWriterOf(it->path().filename().string());
    // Another machine's process ids are not this machine's to ask about.
    if (!writer || writer->machine != ThisMachineMark()) continue;
    // A process of another user still counts as running (EPERM).
    if (writer->pid == ::getpid() || ::kill(writer->pid, 0) == 0 || errno != ESRCH) continue;
    // lstat looks at the entry itself, so a link to a regular file does not pass as one.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace tarvex::os
