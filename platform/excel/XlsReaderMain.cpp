// tarvex-xls-reader PATH [CELLS TEXT_BYTES]: reads a binary workbook with freexl and writes its
// cells to standard output in the answer form of XlsChild.h; a workbook of more cells or bytes of
// text than the limits given (0: none) is answered with an error. The program runs it as a
// child of its own under limits, so that a damaged or hostile file can end only this process.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/excel/XlsChild.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s WORKBOOK.xls [CELLS TEXT_BYTES]\n", argv[0]);
    return 2;
  }
  const unsigned long long cells = argc == 4 ? std::strtoull(argv[2], nullptr, 10) : 0;
  const unsigned long long text = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 0;
  ex::XlsContents book;
  const std::string error = ex::ParseXlsFile(argv[1], book, cells, text);
  return WriteAll(error.empty() ? ex::EncodeXls(book) : ex::EncodeXlsError(error)) ? 0 : 1;
}
