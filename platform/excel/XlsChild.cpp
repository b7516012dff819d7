// Reading a binary workbook through the helper program: its answer, and running it under
// limits.
#include "platform/excel/XlsChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/os/Paths.h"
#include "platform/os/UserFile.h"

namespace fs = std::filesystem;

namespace tarvex::excel {

namespace {

constexpr std::string_view kMagic = "TXLS1";

class Writer {
 public:
  void U8(std::uint8_t v) { m_out.push_back(static_cast<char>(v)); }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void F64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  void Text(std::string_view t) {
    U32(static_cast<std::uint32_t>(t.size()));
    m_out.append(t);
  }
  void Raw(std::string_view t) { m_out.append(t); }
  std::string Take() { return std::move(m_out); }

 private:
  std::string m_out;
};

// Reads an answer; every read checks what is left, so a cut or lying answer only fails.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
  bool U8(std::uint8_t& v) {
    if (Left() < 1) return false;
    v = static_cast<std::uint8_t>(m_bytes[m_pos++]);
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (Left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<std::uint8_t>(m_bytes[m_pos++])) << (8 * i);
    return true;
  }
  bool F64(double& v) {
    if (Left() < 8) return false;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t(static_cast<std::uint8_t>(m_bytes[m_pos++])) << (8 * i);
    v = std::bit_cast<double>(bits);
    return true;
  }
  bool Text(std::string& t) {
    std::uint32_t n = 0;
    if (!U32(n) || Left() < n) return false;
    t.assign(m_bytes.substr(m_pos, n));
    m_pos += n;
    return true;
  }
  bool Raw(std::string_view expected) {
    if (m_bytes.substr(m_pos, expected.size()) != expected) return false;
    m_pos += expected.size();
    return true;
  }
  std::size_t Left() const { return m_bytes.size() - m_pos; }

 private:
  std::string_view m_bytes;
  std::size_t m_pos = 0;
};

// The smallest encoded cell: row, column, type, date flag, number, text length.
constexpr std::size_t kMinCellBytes = 4 + 4 + 1 + 1 + 8 + 4;

std::string Unreadable(const fs::path& path) {
  return "文件 " + path.string() + " 不是可读的 Excel 工作簿（已损坏或是其他格式）";
}

// The answer's status byte.
enum : std::uint8_t { kAnswerCells = 0, kAnswerError = 1, kAnswerOverBudget = 2, kAnswerOutOfMemory = 3 };

// The largest compound file of each sector size: 512-byte sectors address at most 2 GB, and
// the workbook stream of 4096-byte ones at most 4 GB (its records' places are 32-bit).
constexpr std::uint64_t kLargestSmallSectorFile = 2ull << 30;
constexpr std::uint64_t kLargestLargeSectorFile = (4ull << 30) + (64ull << 20);

// Why the file cannot be a binary workbook because of its size, or empty.
std::string SizeRefusal(int fd, const fs::path& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::string();
  unsigned char header[32] = {};
  const bool read = ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
  const std::uint64_t largest =
      read && header[30] == 12 ? kLargestLargeSectorFile : kLargestSmallSectorFile;
  if (std::uint64_t(st.st_size) <= largest) return std::string();
  return "文件 " + path.string() + " 不是可读的 Excel 工作簿（它大于 .xls 格式所能容纳的 " +
         std::to_string(largest >> 30) + " GB）";
}

}  // namespace

std::string PlainText(std::string_view text, std::size_t maxChars) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = std::uint8_t(text[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
      ++i;
      continue;
    }
    std::uint32_t c = n == 1 ? b : b & (0x7F >> n);
    bool valid = true;
    for (std::size_t k = 1; k < n; ++k) {
      const auto t = std::uint8_t(text[i + k]);
      valid = valid && (t >> 6) == 2;
      c = c << 6 | (t & 0x3F);
    }
    const std::string_view piece = text.substr(i, n);
    i += valid ? n : 1;
    if (!valid) continue;
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    const bool direction = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                           (c >= 0x2066 && c <= 0x2069);
    const bool breaks = c == 0x2028 || c == 0x2029;
    if (control || direction || breaks || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) continue;
    if (chars == maxChars) {
      out += "…";
      break;
    }
    out.append(piece);
    ++chars;
  }
  return out;
}

std::string OverBudgetText(const fs::path& path) {
  return "工作簿 " + path.string() + " 的单元格或文字超出了这样大小的文件所能容纳的数量，不予读取";
}

std::string EncodeXls(const XlsContents& contents) {
  Writer w;
  w.Raw(kMagic);
  w.U8(0);
  w.U8(contents.uses1904 ? 1 : 0);
  w.U32(static_cast<std::uint32_t>(contents.sheets.size()));
  for (const XlsSheet& sheet : contents.sheets) {
    w.Text(sheet.name);
    w.U32(static_cast<std::uint32_t>(sheet.cells.size()));
    for (const XlsCell& cell : sheet.cells) {
      w.U32(static_cast<std::uint32_t>(cell.row));
      w.U32(static_cast<std::uint32_t>(cell.col));
      w.U8(static_cast<std::uint8_t>(cell.value.type));
      w.U8(cell.value.isDate ? 1 : 0);
      w.F64(cell.value.number);
      w.Text(cell.value.text);
    }
  }
  return w.Take();
}

std::string EncodeXlsError(const std::string& error, bool overBudget) {
  Writer w;
  w.Raw(kMagic);
  w.U8(overBudget ? kAnswerOverBudget : kAnswerError);
  w.Text(error);
  return w.Take();
}

std::string EncodeXlsOutOfMemory() {
  Writer w;
  w.Raw(kMagic);
  w.U8(kAnswerOutOfMemory);
  return w.Take();
}

std::string OutOfMemoryText(const fs::path& path) {
  return "工作簿 " + path.string() + " 的读取超出内存限制，不予读取";
}

std::string TimeOutText(const fs::path& path) {
  return "工作簿 " + path.string() + " 读取超时，不予读取";
}

bool DecodeXls(std::string_view bytes, XlsContents& contents, std::string& error) {
  contents = XlsContents();
  error.clear();
  Reader r(bytes);
  std::uint8_t status = 0;
  if (!r.Raw(kMagic) || !r.U8(status)) return false;
  if (status == kAnswerOutOfMemory) {
    contents.outOfMemory = true;
    return r.Left() == 0;
  }
  if (status == kAnswerError || status == kAnswerOverBudget) {
    contents.overBudget = status == kAnswerOverBudget;
    return r.Text(error) && !error.empty() && r.Left() == 0;
  }
  if (status != 0) return false;
  std::uint8_t flag = 0;
  std::uint32_t sheets = 0;
  if (!r.U8(flag) || flag > 1 || !r.U32(sheets) || sheets > r.Left() / 8) return false;
  contents.uses1904 = flag == 1;
  contents.sheets.resize(sheets);
  for (XlsSheet& sheet : contents.sheets) {
    std::uint32_t cells = 0;
    if (!r.Text(sheet.name) || !r.U32(cells) || cells > r.Left() / kMinCellBytes) return false;
    sheet.cells.resize(cells);
    for (XlsCell& cell : sheet.cells) {
      std::uint32_t row = 0, col = 0;
      std::uint8_t type = 0, date = 0;
      if (!r.U32(row) || !r.U32(col) || !r.U8(type) || !r.U8(date) || !r.F64(cell.value.number) ||
          !r.Text(cell.value.text)) {
        return false;
      }
      // Rows and columns of the format: at most 65,536 rows and 256 columns.
      if (row > 0xFFFF || col > 0xFF || type > static_cast<std::uint8_t>(CellType::Error) || date > 1)
        return false;
      cell.row = static_cast<int>(row);
      cell.col = static_cast<int>(col);
      cell.value.type = static_cast<CellType>(type);
      cell.value.isDate = date == 1;
    }
  }
  return r.Left() == 0;
}

fs::path XlsReaderPath() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = tarvex::os::HelperFolderOf(self) / "tarvex-xls-reader";
    if (fs::is_regular_file(beside, ec)) return beside;
  }
#ifdef TARVEX_XLS_READER_FALLBACK
  return fs::path(TARVEX_XLS_READER_FALLBACK);
#else
  return fs::path();
#endif
}

bool ReadXlsInChild(const fs::path& path, XlsContents& contents, std::string* error,
                    const XlsChildLimits& limits) {
  auto fail = [&](const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
  };
  const fs::path helper = XlsReaderPath();
  std::error_code ec;
  if (helper.empty() || !fs::is_regular_file(helper, ec))
    return fail("缺少 .xls 工作簿的读取程序（tarvex-xls-reader）");

  // The file is opened here, the one way a user's file is opened; the helper reads it as its
  // standard input.
  const int input = tarvex::os::OpenUserFile(path);
  if (input < 0) return fail(Unreadable(path));
  if (std::string refusal = SizeRefusal(input, path); !refusal.empty()) {
    ::close(input);
    return fail(refusal);
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ::close(input);
    return fail(Unreadable(path));
  }
  // Everything the child needs is made before the fork: after it, only calls that are safe in
  // the child of a threaded process.
  const std::string helperText = helper.string();
  const std::string pathText = "/dev/stdin";
  const std::string cellsText = std::to_string(limits.cells);
  const std::string textText = std::to_string(limits.textBytes);
  char* const argv[] = {const_cast<char*>(helperText.c_str()), const_cast<char*>(pathText.c_str()),
                        const_cast<char*>(cellsText.c_str()), const_cast<char*>(textText.c_str()),
                        nullptr};
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const long openMax = ::sysconf(_SC_OPEN_MAX);
  const pid_t parent = ::getpid();
  const int lastFd = openMax > 0 && openMax < (1L << 20) ? int(openMax) - 1 : (1 << 20) - 1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The helper ends with the program, even when the program is killed; one whose program
    // ended before this line ends now.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(126);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(input, STDIN_FILENO);
    if (devNull >= 0) ::dup2(devNull, STDERR_FILENO);
    // The parser keeps its three standard descriptors and nothing else: one the program was
    // given without close-on-exec (a launcher's pipe) would be open to it, and its filter lets
    // it write to any descriptor it has.
    if (::close_range(3, ~0U, 0) != 0)
      for (int fd = 3; fd <= lastFd; ++fd) ::close(fd);
#if !defined(__SANITIZE_ADDRESS__)
    // (An address-sanitized build maps far more address space than it uses.)
    const struct rlimit memory = {limits.memoryBytes, limits.memoryBytes};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    const rlim_t seconds = static_cast<rlim_t>(limits.time.count() / 1000 + 1);
    // (At the soft limit SIGXCPU, which names a time-out; the hard one is for a helper that
    // would survive it.)
    const struct rlimit cpu = {seconds, seconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    const struct rlimit core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    // Nothing of the program's environment goes to the parser, which confines itself once its
    // input is open (XlsConfine.h). Its time zone is fixed: the container's time stamps are
    // read without asking the system for the local one.
    char fixedZone[] = "TZ=UTC";
    char* const environment[] = {fixedZone, nullptr};
    ::execve(argv[0], argv, environment);
    ::_exit(127);
  }
  ::close(fds[1]);
  ::close(input);
  if (devNull >= 0) ::close(devNull);
  if (pid < 0) {
    ::close(fds[0]);
    return fail(Unreadable(path));
  }

  // The answer, until the helper closes its end, the time is up or the answer is too long.
  std::string answer;
  bool complete = false, timedOut = false, tooLong = false;
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  char buffer[65536];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    if (limits.cancelled && limits.cancelled()) break;
    struct pollfd p = {fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      complete = n == 0;
      break;
    }
    if (answer.size() + std::size_t(n) > limits.answerBytes) {
      tooLong = true;
      break;
    }
    answer.append(buffer, std::size_t(n));
  }
  ::close(fds[0]);
  if (!complete) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const bool exited = complete && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::string helperError;
  if (!exited || !DecodeXls(answer, contents, helperError)) {
    contents = XlsContents();
    // The helper's end named for what it was.
    if (tooLong) {
      contents.overBudget = true;
      return fail(OverBudgetText(path));
    }
    if (timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) return fail(TimeOutText(path));
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
      return fail("读取工作簿 " + path.string() +
                  " 时出现内部错误：读取程序做了它的限制所不允许的系统调用，被系统终止");
    if (!complete) return fail(Unreadable(path));  // stopped by the caller
    if (WIFSIGNALED(status))
      return fail("读取工作簿 " + path.string() + " 时出现内部错误：读取程序意外终止（信号 " +
                  std::to_string(WTERMSIG(status)) + "）");
    return fail("读取工作簿 " + path.string() + " 时出现内部错误：读取程序没有给出可读的回答（退出码 " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "）");
  }
  if (contents.outOfMemory) {
    contents = XlsContents();
    return fail(OutOfMemoryText(path));
  }
  if (!helperError.empty()) {
    // The helper knows the file only as its standard input; what it says is made plain text
    // (a helper misled by its file could say anything).
    helperError = PlainText(helperError, 400);
    for (std::size_t at = helperError.find(pathText); at != std::string::npos;
         at = helperError.find(pathText, at + path.string().size()))
      helperError.replace(at, pathText.size(), path.string());
    return fail(helperError);
  }
  return true;
}

}  // namespace tarvex::excel
