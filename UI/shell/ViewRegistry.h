#pragma once
// The views as the shell knows them: through this registry only. The program's composition
// root (UI/app) fills it before the application starts: each view library adds its document
// templates from its own Register…Views(), and the root installs the program's views, which
// opens, finds and asks the views that the shell does not know.
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/AppMessage.h"
#include "shell/DocTemplate.h"
#include "shell/ShellDoc.h"

class CChildFrame;
class CMainFrame;
class CView;
struct GridContent;
struct GridEdit;
struct GridEditResult;

// What the main frame, its child frames and the start check ask of the views. The shell's
// default answers that no view is there.
class IProgramViews {
 public:
  virtual ~IProgramViews() = default;

  // The program's messages that open or feed a view of the active document.
  virtual AppResult ForwardToCurveView(CMainFrame&, unsigned, AppWParam, AppLParam) { return 1; }
  virtual AppResult ForwardToStatisticsView(CMainFrame&, unsigned, AppWParam, AppLParam) { return 1; }
  virtual AppResult ForwardToSpectrumView(CMainFrame&, unsigned, AppWParam, AppLParam) { return 1; }

  // The menu commands and the document's requests that open a view or bring it forward.
  virtual void OnAirPort(CMainFrame&) {}
  virtual void OnMonitorPoint(CMainFrame&) {}
  virtual void OnFlightInfo(CMainFrame&) {}
  virtual void OnFlightEvents(CMainFrame&) {}
  virtual void OnReportInfo(CMainFrame&) {}
  virtual void OnImportFlight(CMainFrame&) {}
  virtual void OnShowEvent(CMainFrame&) {}
  virtual void ShowEventDetailView(CMainFrame&, int) {}
  virtual void ShowLeqView(CMainFrame&) {}
  virtual void ShowOctView(CMainFrame&, int, int) {}
  virtual void OpenDb31470View(CMainFrame&, CTarvexDoc*) {}

  // A child frame's view gained the activation (after the frame's own steps), or its frame
  // was resized.
  virtual void OnViewActivated(CMainFrame&, CView*) {}
  virtual void OnViewResized(CView*) {}

  // The view-properties grid of a view that is no grid source itself: false when the view
  // brings no content, or takes no edit.
  virtual bool BuildGridContent(CView*, GridContent&) { return false; }
  virtual bool ApplyGridEdit(CMainFrame&, CView*, const GridEdit&, GridEditResult&) { return false; }

  // The start check: true once the active view of child shows file with its data read; seen
  // says what it shows.
  virtual bool ShowsFileRead(CChildFrame&, const std::string& file, std::string& seen) {
    (void)file;
    seen = "no view of the file";
    return false;
  }
};

namespace viewregistry {

struct TemplateEntry {
  int number = 0;
  int resourceId = 0;
  CMultiDocTemplate::ViewFactory factory;
};

// Adds document template number (1..) with its menu resource and view.
void AddTemplate(int number, int resourceId, CMultiDocTemplate::ViewFactory factory);
// Every template added, by number. Throws std::logic_error when none was added or a number is
// missing or added twice.
std::vector<TemplateEntry> Templates();

// The program's views; without Install, the shell's default (no view).
void Install(std::unique_ptr<IProgramViews> views);
IProgramViews& Views();

}  // namespace viewregistry

// The shell's own views (the file list, the plain view) as templates.
void RegisterShellViews();
