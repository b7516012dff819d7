/*
 * Runs the flight import dialog on the one FlightImporter that the data manager holds. Opening the
 * dialog resets the importer and offers the store's airports; the browse button then copies the
 * form's texts into it, checks the airport, asks for a file and runs the import. The importer's
 * fileText and airportName carry the state between the two handlers, and each SetFields writes
 * them back to the form.
 */
#include "airportviews/ImportFlightPresenter.h"

#include <filesystem>

#include "airportstore/DataManager.h"
#include "airportstore/FlightImporter.h"
#include "airportstore/SiteModel.h"
#include "airportviews/FormSupport.h"
#include "foundation/CppSQLite3.h"

void ImportFlightPresenter::OnInitDialog() {
  formsupport::Guard("CImportFlightDlg::OnInitDialog", [&] {
    DataManager& data = GetDataManager();
    FlightImporter& importer = *data.flightImporter;
    importer.Reset();
    // The airports as the store holds them now (the airport form's table object is left alone).
    std::vector<std::string> names;
    for (const CodeItem& a : GetSiteModel().AirportsFromStore()) names.push_back(a.displayName);
    m_form.SetAirportNames(names);
    // With no airports in the store, airportName stays as Reset left it.
    if (!names.empty()) importer.airportName = names.front();
    m_form.SetFields(importer.fileText, importer.airportName, "");
  });
}

void ImportFlightPresenter::OnBnClickedBtnBrowse() {
  formsupport::Guard("CImportFlightDlg::OnBnClickedBtnBrowse", [&] {
    DataManager& data = GetDataManager();
    FlightImporter& importer = *data.flightImporter;
    const std::string airport = m_form.AirportText();
    importer.airportName = airport;
    importer.aid = GetSiteModel().NameToCode(SiteModel::kAirports, airport);
    importer.fileText = m_form.FileText();
    // A typed name that no airport has would import flights that belong to no airport.
    if (importer.aid.empty() && airport.find_first_not_of(" \t") != std::string::npos) {
      ShowMessageBox(msgkind::Warning, "请选择已有的机场！");
      return;
    }
    std::string path;
    // Choosing the file starts the import; no file chosen, no import.
    if (!m_form.ChooseFile(path)) return;
    importer.fileText = std::filesystem::path(path).filename().string();
    importer.path = path;
    m_form.SetFields(importer.fileText, importer.airportName, "");

    std::string message;
    std::string report;
    bool success = false;
    m_form.RunWaiting([&](const std::function<void()>& done) {
      // The import runs on a worker thread, where an exception would not reach the Guard around
      // this handler, so each one is turned into a failure and a message here.
      try {
        success = importer.Run(message, report);
      } catch (const CppSQLite3Exception& e) {
        success = false;
        message = e.UserText();
      } catch (const std::exception& e) {
        success = false;
        message = e.what();
      } catch (...) {
        success = false;
        message = "error：CImportFlightDlg::ImportThreadProc";
      }
      done();
    });
    ShowMessageBox(success ? msgkind::Information : msgkind::Error, message);
    // The form is refilled after a failure too, with whatever report text the run had written by
    // then.
    m_form.SetFields(importer.fileText, importer.airportName, report);
  });
}
