#pragma once
// The flight import dialog's rules: the airports offered, the choice of a schedule workbook,
// and the import itself on a worker thread while the wait dialog turns, with its outcome in a
// message box and its report in the dialog.
#include <functional>
#include <string>
#include <vector>

class IImportFlightForm {
 public:
  virtual ~IImportFlightForm() = default;
  virtual void SetAirportNames(const std::vector<std::string>& names) = 0;
  virtual std::string AirportText() = 0;
  virtual std::string FileText() = 0;
  virtual void SetFields(const std::string& fileText, const std::string& airportText,
                         const std::string& resultText) = 0;
  // The open-file dialog for schedules; false when it was cancelled.
  virtual bool ChooseFile(std::string& path) = 0;
  // Runs work on a worker thread behind the wait dialog and returns once the worker has ended
  // (the dialog closes when it has).
  virtual void RunWaiting(const std::function<void()>& work) = 0;
};

class ImportFlightPresenter {
 public:
  explicit ImportFlightPresenter(IImportFlightForm& form) : m_form(form) {}

  void OnInitDialog();
  void OnBnClickedBtnBrowse();

 private:
  IImportFlightForm& m_form;
};
