#include "platform/excel/XlsConfine.h"

#include <iconv.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/excel/XlsCodePages.h"

namespace tarvex::excel {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "the .xls helper's system-call filter knows no other architecture"
#endif

// Every converter the parser may ask for (XlsCodePages.h), loaded now and kept open, so that
// the parser's own opening of one finds it loaded and reads nothing from disk.
void LoadConverters() {
  for (const CodePageConverter& entry : XlsCodePages())
    (void)iconv_open("UTF-8", entry.converter);  // never closed: the process is short
}

sock_filter Load(std::uint32_t offset) {
  return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
}
sock_filter Return(std::uint32_t action) { return BPF_STMT(BPF_RET | BPF_K, action); }

}  // namespace

bool ConfineXlsReader() {
  LoadConverters();
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;

  constexpr std::uint32_t kKill = SECCOMP_RET_KILL_PROCESS;
  constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
  const std::uint32_t nr = offsetof(seccomp_data, nr);
  std::vector<sock_filter> f;
  // Only the native calling convention (a 32-bit or x32 call has other numbers).
  f.push_back(Load(offsetof(seccomp_data, arch)));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
  f.push_back(Return(kKill));
  f.push_back(Load(nr));
#if defined(__x86_64__)
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));  // __X32_SYSCALL_BIT
  f.push_back(Return(kKill));
#endif
  const long allowed[] = {SYS_read,   SYS_write, SYS_close,      SYS_fstat,
                          SYS_newfstatat, SYS_lseek, SYS_brk,   SYS_mmap,
                          SYS_mremap, SYS_munmap, SYS_exit,  SYS_exit_group, SYS_rt_sigreturn,
                          // a lock its libraries take the first time they set something up
                          SYS_futex};
  for (long call : allowed) {
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 1));
    f.push_back(Return(kAllow));
  }
  f.push_back(Return(kKill));

  sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

}  // namespace tarvex::excel
