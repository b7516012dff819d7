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

namespace tarvex::excel {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "the .xls helper's system-call filter knows no other architecture"
#endif

// The character sets the parser converts from (the code pages a workbook may declare, and the
// UTF-16 of newer ones), to UTF-8. Each converter is loaded now and kept open, so the parser's
// own opening of one finds it loaded and reads nothing from disk.
void LoadConverters() {
  static const char* const kSets[] = {
      "UTF-16LE", "CP437",  "CP720",  "CP737",  "CP775",  "CP850",  "CP852",  "CP855",
      "CP857",    "CP858",  "CP860",  "CP861",  "CP862",  "CP863",  "CP864",  "CP865",
      "CP866",    "CP869",  "CP874",  "CP932",  "CP936",  "CP949",  "CP950",  "CP1250",
      "CP1251",   "CP1252", "CP1253", "CP1254", "CP1255", "CP1256", "CP1257", "CP1258",
      "CP1361",   "ASCII",  "MACINTOSH"};
  for (const char* set : kSets) (void)iconv_open("UTF-8", set);  // never closed: the process is short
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
                          SYS_mremap, SYS_munmap, SYS_exit,  SYS_exit_group, SYS_rt_sigreturn};
  for (long call : allowed) {
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 1));
    f.push_back(Return(kAllow));
  }
  f.push_back(Return(kKill));

  sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

}  // namespace tarvex::excel
