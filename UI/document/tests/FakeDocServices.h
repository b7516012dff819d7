#pragma once
// Recording fakes of the document's user-interface services, and a private registry store,
// for tests of the document and of the code built on it.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

#include "document/DocServices.h"
#include "document/TarvexDoc.h"
#include "platform/os/IniStore.h"

namespace doctest {

class RecordingMessageBox : public IMessageBoxService {
 public:
  int MessageBox(const std::string& text, int style) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.push_back(text);
    m_styles.push_back(style);
    return m_answer;
  }
  std::vector<std::string> Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.clear();
    m_styles.clear();
  }
  int m_answer = mb::IDOK;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_texts;
  std::vector<int> m_styles;
};

class RecordingMainFrame : public IMainFrameServices {
 public:
  void UpdatePropertyGridContent(IDocView* view) override { gridUpdates.push_back(view); }
  void CreateNewDocument() override { ++newDocuments; }
  void SetStatusText(int pane, const std::string& text) override {
    statusTexts.emplace_back(pane, text);
  }
  // Kept to be run on the test's thread (RunPosted), as the UI thread would run them.
  void PostToUiThread(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(m_postedMutex);
    m_posted.push_back(std::move(fn));
  }
  int PostedCount() {
    std::lock_guard<std::mutex> lock(m_postedMutex);
    return static_cast<int>(m_posted.size());
  }
  int RunPosted() {
    std::vector<std::function<void()>> posted;
    {
      std::lock_guard<std::mutex> lock(m_postedMutex);
      posted.swap(m_posted);
    }
    for (auto& fn : posted) fn();
    return static_cast<int>(posted.size());
  }

  std::vector<IDocView*> gridUpdates;
  int newDocuments = 0;
  std::vector<std::pair<int, std::string>> statusTexts;

 private:
  std::mutex m_postedMutex;
  std::vector<std::function<void()>> m_posted;
};

// The owner of the views, recording each change a document announced (once before and once
// after its views followed: both must come, in that order, for every change).
class RecordingViewOwner : public IDocViewOwner {
 public:
  struct Change {
    CTarvexDoc* doc;
    DocChange what;
    bool analysed;  // the document's events analysed when it announced the change
  };
  void BeforeViewsFollow(CTarvexDoc& doc, DocChange what) override {
    if (m_pending) throw std::logic_error("a change announced inside another");
    m_pending = true;
    (void)doc;
    (void)what;
  }
  void AfterViewsFollowed(CTarvexDoc& doc, DocChange what) override {
    m_pending = false;
    changes.push_back({&doc, what, doc.EventsAnalysed()});
  }
  // How many changes touched any of these bits (and, when analysed is given, were announced
  // with the events analysed or not).
  int Count(DocChange these, std::optional<bool> analysed = std::nullopt) const {
    int n = 0;
    for (const Change& c : changes)
      if (Touches(c.what, these) && (!analysed || c.analysed == *analysed)) ++n;
    return n;
  }
  std::vector<Change> changes;

 private:
  bool m_pending = false;
};

// Installs the fakes for its lifetime.
class ScopedDocServices {
 public:
  ScopedDocServices() {
    SetMainFrameServices(&frame);
    SetMessageBoxService(&box);
    SetDocViewOwner(&owner);
  }
  ~ScopedDocServices() {
    SetMainFrameServices(nullptr);
    SetMessageBoxService(nullptr);
    SetDocViewOwner(nullptr);
  }
  RecordingMainFrame frame;
  RecordingMessageBox box;
  RecordingViewOwner owner;
};

// A fresh folder for the test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // Settings written into the folder go to disk first, so that no later write makes it again.
    tarvex::os::FlushIniWrites();
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// Points the per-user registry store (and the other config files) at a fresh folder.
class ScopedConfigHome {
 public:
  ScopedConfigHome() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    m_hadOld = old != nullptr;
    if (old) m_old = old;
    setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
  }
  ~ScopedConfigHome() {
    if (m_hadOld) {
      setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  TempFolder folder;

 private:
  bool m_hadOld = false;
  std::string m_old;
};

// Local time value of a date and time (the tests run in Asia/Shanghai).
inline std::int64_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&t));
}

inline void UseShanghaiTime() {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
}

}  // namespace doctest
