#pragma once
// The report viewer on screen: the pages of the report that a ReportViewer generated, one below
// the other in a scrolled area, under a row of buttons that print the report ("打印...") and
// save it as a PDF file ("保存为PDF..."); the same two commands are on the pages' context menu.
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/report/Report.h"
#include "platform/report/ReportLayout.h"

class wxButton;

namespace tarvex::report {

class ReportViewerCtrl : public wxPanel {
 public:
  ReportViewerCtrl(wxWindow* parent, wxWindowID id);
  ~ReportViewerCtrl() override;

  // The viewer whose report is shown; the control follows its Start from now on.
  void SetViewer(std::shared_ptr<ReportViewer> viewer);
  const std::shared_ptr<ReportViewer>& GetViewer() const { return m_viewer; }
  // Forgets the viewer (the view releases the engine when it closes).
  void ReleaseViewer();

  // The pages shown now (empty before the first Start).
  const ReportPages& Pages() const { return m_pages; }

  // Writes the shown pages to a PDF file; false with the reason in error.
  bool SavePdf(const std::string& path, std::string& error) const;
  // Prints the shown pages in the report's orientation, as vector pages with real text (the
  // drawing of the PDF file), each scaled to fit the paper: through the system's print dialog,
  // or, given a file, into that PDF file by the same print operation without a dialog. False
  // when cancelled or failed; a failure's reason in error.
  bool Print(const std::string& exportPdf, std::string& error);

  // Where the print command prints: the print dialog by default (an empty path); tests give a
  // PDF file.
  void SetPrintExportFile(const std::string& path) { m_printExportFile = path; }

  // Where the save command asks for its file: the default shows a file dialog. Tests answer
  // without one. An empty answer cancels.
  void SetPdfPathAsker(std::function<std::string(const std::string& defaultName)> asker) {
    m_askPdfPath = std::move(asker);
  }
  // The file name the save command offers.
  void SetPdfDefaultName(const std::string& name) { m_pdfDefaultName = name; }

  // A PDF file that the save command has written is told here (nothing by default).
  void SetPdfSavedReporter(std::function<void(const std::string& path)> report) {
    m_reportPdfSaved = std::move(report);
  }
  // Failures of the two commands are reported here (a message box by default).
  void SetErrorReporter(std::function<void(const std::string&)> report) {
    m_reportError = std::move(report);
  }

  void OnSavePdf();
  void OnPrint();

 private:
  class PageArea;
  void Reload();

  std::shared_ptr<ReportViewer> m_viewer;
  ReportPages m_pages;
  PageArea* m_area = nullptr;
  wxButton* m_print = nullptr;
  wxButton* m_pdf = nullptr;
  std::string m_pdfDefaultName = "report";
  std::string m_printExportFile;
  std::function<std::string(const std::string&)> m_askPdfPath;
  std::function<void(const std::string&)> m_reportError;
  std::function<void(const std::string&)> m_reportPdfSaved;
};

}  // namespace tarvex::report
