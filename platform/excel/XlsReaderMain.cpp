// tarvex-xls-reader PATH [CELLS TEXT_BYTES]: reads a binary workbook and writes its cells to
// standard output in the answer form of XlsChild.h; a workbook of more cells or bytes of text
// than the limits given (0: none) is answered with an error. The program runs it as a child of
// its own under limits, so that a damaged or hostile file can end only this process.
// The workbook's bytes are read first; then the helper confines itself (XlsConfine.h) and parses.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/excel/XlsChild.h"
#include "platform/excel/XlsConfine.h"

namespace ex = tarvex::excel;

namespace {

bool WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// The answer of a helper out of memory, made at its start: when the memory runs out it is
// written as it is and the helper ends.
std::string g_outOfMemory;

[[noreturn]] void OutOfMemory() {
  (void)WriteAll(g_outOfMemory);
  ::_exit(0);
}

bool ReadAll(const char* path, std::string& bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1 << 16];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, std::size_t(n));
  ::close(fd);
  return n == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s WORKBOOK.xls [CELLS TEXT_BYTES]\n", argv[0]);
    return 2;
  }
  const unsigned long long cells = argc == 4 ? std::strtoull(argv[2], nullptr, 10) : 0;
  const unsigned long long text = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 0;
  // A fixed time zone, whoever starts the helper: the container's time stamps are read
  // without the system's local zone, which is looked up in files the confined helper cannot
  // reach (the program sets the same in its environment).
  ::setenv("TZ", "UTC", 1);
  g_outOfMemory = ex::EncodeXlsOutOfMemory();
  std::set_new_handler(OutOfMemory);
  std::string file;
  const bool read = ReadAll(argv[1], file);
  ex::PrepareXlsParser(OutOfMemory);
#if !defined(__SANITIZE_ADDRESS__)
  // (An address-sanitized build makes calls of its own that the filter would end.)
  if (!ex::ConfineXlsReader()) {
    std::fprintf(stderr, "%s: the system-call filter was refused\n", argv[0]);
    return 3;
  }
#endif
  ex::XlsContents book;
  const std::string error = read ? ex::ParseXlsBytes(file, argv[1], book, cells, text)
                                 : "文件 " + std::string(argv[1]) + " 不是可读的 Excel 工作簿（不能读取）";
  return WriteAll(error.empty() ? ex::EncodeXls(book) : ex::EncodeXlsError(error, book.overBudget)) ? 0 : 1;
}
