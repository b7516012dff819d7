// tarvex-xls-reader PATH [CELLS TEXT_BYTES]: reads a binary workbook with freexl and writes its
// cells to standard output in the answer form of XlsChild.h; a workbook of more cells or bytes of
// text than the limits given (0: none) is answered with an error. The program runs it as a
// child of its own under limits, so that a damaged or hostile file can end only this process.
// The workbook is opened first; then the helper confines itself (XlsConfine.h) and parses.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/excel/XlsChild.h"
#include "platform/excel/XlsConfine.h"

namespace ex = tarvex::excel;

namespace {

// The workbook, opened before the confinement, and its name.
FILE* g_input = nullptr;
const char* g_inputName = nullptr;

bool WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

// The parser opens its workbook by name, and no file can be opened once the helper is
// confined: this program's fopen, which the parser's library calls in place of the C
// library's, hands it the stream opened before, once, and refuses any other name.
extern "C" FILE* fopen(const char* path, const char*) {
  if (g_input == nullptr || g_inputName == nullptr || std::strcmp(path, g_inputName) != 0) {
    errno = EACCES;
    return nullptr;
  }
  FILE* input = g_input;
  g_input = nullptr;
  return input;
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s WORKBOOK.xls [CELLS TEXT_BYTES]\n", argv[0]);
    return 2;
  }
  const unsigned long long cells = argc == 4 ? std::strtoull(argv[2], nullptr, 10) : 0;
  const unsigned long long text = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 0;
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  g_input = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  g_inputName = argv[1];
#if !defined(__SANITIZE_ADDRESS__)
  // (An address-sanitized build makes calls of its own that the filter would end.)
  if (!ex::ConfineXlsReader()) {
    std::fprintf(stderr, "%s: the system-call filter was refused\n", argv[0]);
    return 3;
  }
#endif
  ex::XlsContents book;
  const std::string error = ex::ParseXlsFile(argv[1], book, cells, text);
  return WriteAll(error.empty() ? ex::EncodeXls(book) : ex::EncodeXlsError(error)) ? 0 : 1;
}
