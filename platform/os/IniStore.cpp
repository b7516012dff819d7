#include "platform/os/IniStore.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/ErrorText.h"
#include "platform/os/FileReplace.h"
#include "platform/os/StateLog.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace tarvex::os {
namespace {

// How long the worker waits after a file's first unwritten change for more to come: the
// changes of one command (a view's settings, then another view's) go in one write.
constexpr auto kGather = std::chrono::milliseconds(40);

struct Owner {
  fs::path file;  // as it was first given (a link stays a link: its file is replaced)
  IniDocument::Encoding encoding = IniDocument::Encoding::Gbk;
  unsigned newFileMode = 0666;
  std::vector<IniChange> pending;  // not yet taken by a write, in order
  std::vector<IniChange> writing;  // in the write under way
  bool busy = false;               // a write of the file is under way
  int failure = 0;                 // the error of the file's last write, 0 when it succeeded
  Clock::time_point firstPending;
};

// The file's document with changes applied: the file read now, then the changes in order.
bool LoadWith(const Owner& o, const std::vector<IniChange>* lists[], std::size_t n, IniDocument& doc) {
  const bool ok = doc.Load(o.file, o.encoding);
  if (!ok) return false;
  for (std::size_t i = 0; i < n; ++i)
    for (const IniChange& c : *lists[i]) c(doc);
  return true;
}

// Reads the file, applies the changes and replaces the file: 0, or the error.
int WriteWith(const Owner& o, const std::vector<IniChange>& changes) {
  const std::vector<IniChange>* lists[] = {&changes};
  IniDocument doc;
  errno = 0;
  if (!LoadWith(o, lists, 1, doc)) return errno != 0 ? errno : EIO;
  errno = 0;
  if (!doc.Save(o.file, o.newFileMode)) return errno != 0 ? errno : EIO;
  return 0;
}

// Whether a save of file could succeed as far as can be told without writing: nothing but a
// file (or a link of the user's own to one) at its place, and its folder, or the nearest
// folder above it that is there, one the user may write in.
bool LooksWritable(const fs::path& file) {
  const fs::path target = ReplaceTargetOf(file.string());
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  for (;;) {
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
    if (errno != ENOENT || !folder.has_parent_path() || folder.parent_path() == folder) return false;
    folder = folder.parent_path();
  }
}

void ReportFailure(const fs::path& file, int error) {
  const std::string text = "设置文件未能写入：" + file.string() + "（" + ErrorText(error) + "）";
  std::fprintf(stderr, "%s\n", text.c_str());
  AppendStateLog(text);
}

class Store {
 public:
  static Store& Get() {
    // Never destroyed: the process may end with _exit while a write is under way.
    static Store* store = new Store;
    return *store;
  }

  Store() {
    // A child of fork has none of the parent's threads: the store is left as the forking
    // thread finds it, with no write under way and no worker (one starts with its first change).
    ::pthread_atfork([] { Get().m_mutex.lock(); }, [] { Get().m_mutex.unlock(); },
                     [] {
                       Store& s = Get();
                       for (auto& [key, o] : s.m_owners) {
                         if (!o->busy) continue;
                         o->busy = false;
                         o->pending.insert(o->pending.begin(), o->writing.begin(), o->writing.end());
                         o->writing.clear();
                       }
                       s.m_running = false;
                       // The parent's waiters are not there: the conditions start afresh.
                       new (&s.m_wake) std::condition_variable;
                       new (&s.m_done) std::condition_variable;
                       s.m_mutex.unlock();
                     });
  }

  IniDocument Read(const fs::path& file, IniDocument::Encoding encoding, bool& ok) {
    std::lock_guard lock(m_mutex);
    IniDocument doc;
    ok = View(OwnerOf(file, encoding), doc);
    return doc;
  }

  bool IsThere(const fs::path& file) {
    std::lock_guard lock(m_mutex);
    const Owner& o = OwnerOf(file, IniDocument::Encoding::Gbk);
    if (!o.pending.empty() || !o.writing.empty()) return true;
    std::error_code ec;
    return fs::is_regular_file(file, ec);
  }

  IniChangeResult Change(const fs::path& file, IniDocument::Encoding encoding, unsigned newFileMode,
                         const IniChange& change) {
    std::unique_lock lock(m_mutex);
    Owner& o = OwnerOf(file, encoding);
    o.newFileMode = newFileMode;
    IniDocument view;
    if (!View(o, view)) return IniChangeResult::ReadError;
    if (!change(view)) return IniChangeResult::Unchanged;
    if (o.failure == 0) {
      if (!LooksWritable(o.file)) return IniChangeResult::WriteError;
      if (o.pending.empty()) o.firstPending = Clock::now();
      o.pending.push_back(change);
      if (!m_running) {
        m_running = true;
        std::thread([this] { Run(); }).detach();
        if (!std::exchange(m_flushAtExit, true)) std::atexit([] { FlushIniWrites(); });
      }
      m_wake.notify_all();
      return IniChangeResult::Kept;
    }
    // The last write of the file failed: this change is written here, with those still kept,
    // and its result is the write's.
    m_done.wait(lock, [&] { return !o.busy; });
    o.pending.push_back(change);
    const int error = WriteHere(o, lock);
    if (error == 0) return IniChangeResult::Kept;
    o.pending.erase(o.pending.end() - 1);
    return IniChangeResult::WriteError;
  }

  bool Flush(int timeoutMs) {
    std::unique_lock lock(m_mutex);
    ++m_hurry;
    m_wake.notify_all();
    const bool settled = m_done.wait_until(lock, Clock::now() + std::chrono::milliseconds(timeoutMs), [this] {
      for (const auto& [key, o] : m_owners)
        if (o->busy || (!o->pending.empty() && o->failure == 0)) return false;
      return true;
    });
    --m_hurry;
    bool all = settled;
    for (const auto& [key, o] : m_owners) {
      if (o->busy || o->pending.empty()) continue;
      const int error = WriteHere(*o, lock);
      if (error != 0) {
        ReportFailure(o->file, error);
        all = false;
      }
    }
    return all;
  }

  void SetObserver(std::function<void(const fs::path&)> observer) {
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
  }

 private:
  Owner& OwnerOf(const fs::path& file, IniDocument::Encoding encoding) {
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    if (ec) absolute = file;
    const std::string key = ReplaceTargetOf(absolute.lexically_normal().string());
    auto& slot = m_owners[key];
    if (!slot) {
      slot = std::make_unique<Owner>();
      slot->file = file;
      slot->encoding = encoding;
    }
    return *slot;
  }

  // The document the process sees: the file with the changes under way and kept applied.
  // Changes of a write that has just replaced the file are applied once more, which changes
  // nothing.
  bool View(const Owner& o, IniDocument& doc) const {
    const std::vector<IniChange>* lists[] = {&o.writing, &o.pending};
    return LoadWith(o, lists, 2, doc);
  }

  // Writes what the owner keeps on this thread (lock held at the call and on return); the
  // changes stay kept when the write fails.
  int WriteHere(Owner& o, std::unique_lock<std::mutex>& lock) {
    o.busy = true;
    o.writing = std::move(o.pending);
    o.pending.clear();
    const std::vector<IniChange> changes = o.writing;
    const auto observer = m_observer;
    lock.unlock();
    if (observer) observer(o.file);
    const int error = WriteWith(o, changes);
    lock.lock();
    o.busy = false;
    o.failure = error;
    if (error != 0) o.pending.insert(o.pending.begin(), o.writing.begin(), o.writing.end());
    o.writing.clear();
    m_done.notify_all();
    return error;
  }

  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      Owner* next = nullptr;
      Clock::time_point due = Clock::time_point::max();
      const Clock::time_point now = Clock::now();
      for (const auto& [key, o] : m_owners) {
        if (o->busy || o->failure != 0 || o->pending.empty()) continue;
        const Clock::time_point at = o->firstPending + kGather;
        if (m_hurry > 0 || at <= now) {
          next = o.get();
          break;
        }
        if (at < due) due = at;
      }
      if (!next) {
        if (due == Clock::time_point::max())
          m_wake.wait(lock);
        else
          m_wake.wait_until(lock, due);
        continue;
      }
      const int error = WriteHere(*next, lock);
      if (error != 0) {
        const fs::path file = next->file;
        lock.unlock();
        ReportFailure(file, error);
        lock.lock();
      }
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::map<std::string, std::unique_ptr<Owner>> m_owners;
  std::function<void(const fs::path&)> m_observer;
  int m_hurry = 0;
  bool m_running = false;      // the worker runs
  bool m_flushAtExit = false;  // the exit's flush is registered
};

}  // namespace

IniDocument ReadIni(const fs::path& file, IniDocument::Encoding encoding, bool& ok) {
  return Store::Get().Read(file, encoding, ok);
}

bool IniFileIsThere(const fs::path& file) { return Store::Get().IsThere(file); }

IniChangeResult ChangeIni(const fs::path& file, IniDocument::Encoding encoding, unsigned newFileMode,
                          const IniChange& change) {
  return Store::Get().Change(file, encoding, newFileMode, change);
}

bool FlushIniWrites(int timeoutMs) { return Store::Get().Flush(timeoutMs); }

void SetIniWriteObserver(std::function<void(const fs::path&)> observer) {
  Store::Get().SetObserver(std::move(observer));
}

}  // namespace tarvex::os
