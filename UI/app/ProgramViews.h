#pragma once
// The program's views as the shell asks for them: every view class is known here and nowhere
// else in the shell's reach.
#include <string>

#include "shell/ViewRegistry.h"

class CListAnalysisView;
class CTarvexView;

class CProgramViews : public IProgramViews {
 public:
  AppResult ForwardToCurveView(CMainFrame& f, unsigned message, AppWParam wParam, AppLParam lParam) override;
  AppResult ForwardToStatisticsView(CMainFrame& f, unsigned message, AppWParam wParam,
                                    AppLParam lParam) override;
  AppResult ForwardToSpectrumView(CMainFrame& f, unsigned message, AppWParam wParam,
                                  AppLParam lParam) override;

  void OnAirPort(CMainFrame& f) override;
  void OnMonitorPoint(CMainFrame& f) override;
  void OnFlightInfo(CMainFrame& f) override;
  void OnFlightEvents(CMainFrame& f) override;
  void OnReportInfo(CMainFrame& f) override;
  void OnImportFlight(CMainFrame& f) override;
  void OnShowEvent(CMainFrame& f) override;
  void ShowEventDetailView(CMainFrame& f, int n) override;
  void ShowLeqView(CMainFrame& f) override;
  void ShowOctView(CMainFrame& f, int a, int b) override;
  void OpenDb31470View(CMainFrame& f, CTarvexDoc* doc) override;

  void OnViewActivated(CMainFrame& main, CView* view) override;
  void OnViewResized(CView* view) override;

  bool BuildGridContent(CView* view, GridContent& content) override;
  bool ApplyGridEdit(CMainFrame& f, CView* view, const GridEdit& edit, GridEditResult& result) override;

  bool ShowsFileRead(CChildFrame& child, const std::string& file, std::string& seen) override;

  // The active document's curve view of path (kind 1 a log, 2 a recording) and any curve view.
  static void FindCurveView(CMainFrame& f, CTarvexView*& anyView, CTarvexView*& matchingView, int kind,
                            const std::string& path);
  static void FindStatisticsView(CMainFrame& f, CListAnalysisView*& freeView,
                                 CListAnalysisView*& matchingView, const std::string& key);
};

// Fills the view registry: every view library's templates and the program's views. Called once,
// before the application object starts (the program's main, the test host).
void RegisterProgramViews();
