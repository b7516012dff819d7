/*
 * Defines a document that keeps a list of registered views and tells them of changes through
 * IDocView. Its public pointers and m_octViews also hold views, but AddView and RemoveView leave
 * those alone, so whoever fills them must clear them too. Two process-wide pointers lead to the
 * main frame's services and the message box.
 */
#pragma once
// Until the measurement document lands: the part of CTarvexDoc and of its user-interface
// interfaces (document/DocServices.h) that the shell uses, with the same names. Removed when
// document/TarvexDoc.h is available.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace mb {
// Buttons sit in the low hex digit and the icon in the next, so a style is one of each or-ed
// together: YESNO | ICONQUESTION is 0x24. ICONWARNING (0x30) contains the bits of both ICONERROR
// and ICONQUESTION, so an icon is told by comparing the whole digit, not by testing one bit.
constexpr int OK = 0x00;
constexpr int OKCANCEL = 0x01;
constexpr int YESNO = 0x04;
constexpr int ICONERROR = 0x10;
constexpr int ICONQUESTION = 0x20;
constexpr int ICONWARNING = 0x30;
constexpr int ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
}  // namespace mb

class IDocView {
 public:
  virtual ~IDocView() = default;
  virtual void OnDocumentUpdate() = 0;
  virtual void DestroyFrame() = 0;
};

class IOctView : public IDocView {
 public:
  virtual int GetKey1() const = 0;
  virtual int GetKey2() const = 0;
};

class IMainFrameServices {
 public:
  virtual ~IMainFrameServices() = default;
  virtual void UpdatePropertyGridContent(IDocView* view) = 0;
  virtual void ShowEventsView() = 0;
  virtual void ShowOctView(int key1, int key2) = 0;
  virtual void ShowLeqView() = 0;
  virtual void ShowDb31470View() = 0;
  virtual void SendOpenMessage(int message, int wParam, const std::string& path) = 0;
  virtual void CreateNewDocument() = 0;
  virtual void SetStatusText(int pane, const std::string& text) = 0;
};

class IMessageBoxService {
 public:
  virtual ~IMessageBoxService() = default;
  virtual int MessageBox(const std::string& text, int style) = 0;
};

// Null until the setters below run. Being inline, each is one object shared by all files that
// include this header, and it does not own what it points to.
inline std::atomic<IMainFrameServices*> g_standInFrame{nullptr};
inline std::atomic<IMessageBoxService*> g_standInBox{nullptr};
inline void SetMainFrameServices(IMainFrameServices* s) { g_standInFrame = s; }
inline void SetMessageBoxService(IMessageBoxService* s) { g_standInBox = s; }

class CEventObject {};

class CTarvexDoc {
 public:
  void AddView(IDocView* view) { m_views.push_back(view); }
  void RemoveView(IDocView* view) {
    // Drops every entry equal to view; a view that is not registered changes nothing.
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
  }
  void UpdateAllViews(IDocView* sender = nullptr) {
    // Walks a copy, so a view may register or leave during its update without upsetting the loop;
    // one added meanwhile waits for the next call.
    for (IDocView* v : std::vector<IDocView*>(m_views))
      if (v != sender) v->OnDocumentUpdate();
  }
  const std::vector<IDocView*>& GetViews() const { return m_views; }
  const std::string& GetTitle() const { return m_title; }
  void SetTitle(const std::string& title) { m_title = title; }
  // Gives the index of the first view whose two keys both match, or -1.
  int FindCOctView(int key1, int key2) {
    for (size_t i = 0; i < m_octViews.size(); ++i)
      if (m_octViews[i]->GetKey1() == key1 && m_octViews[i]->GetKey2() == key2) return int(i);
    return -1;
  }

  bool m_eventsAnalysed = false;
  std::vector<CEventObject> m_events;
  std::vector<IDocView*> m_eventDetailViews;
  IDocView* m_pEventsView = nullptr;
  IDocView* m_pLeqView = nullptr;
  IDocView* m_pDb31470View = nullptr;
  IDocView* m_pBaseView = nullptr;
  IDocView* m_pAirportView = nullptr;
  IDocView* m_pMonitorPointView = nullptr;
  IDocView* m_pFightEventsView = nullptr;
  IDocView* m_pFlightInfoView = nullptr;
  IDocView* m_pReportView = nullptr;
  std::vector<IOctView*> m_octViews;

 private:
  std::string m_title;
  std::vector<IDocView*> m_views;
};
