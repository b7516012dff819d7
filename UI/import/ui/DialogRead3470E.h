#pragma once
// The choice of a measuring point and a day for the maker's database import (dialog 186
// "读取数据选择"), and the user interface of that import command.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dialog.h>

#include "import/InstrumentDb.h"

class CTarvexDoc;

class CDialogRead3470E : public wxDialog {
 public:
  enum { IDD = 186, IDC_POINT = 1013, IDC_DAY = 1009 };

  explicit CDialogRead3470E(wxWindow* parent = nullptr);

  // The points offered and the day shown (a local time within it), set by the caller.
  void Offer(std::vector<std::string> points, std::int64_t day) {
    m_points = std::move(points);
    m_day = day;
  }
  // After OK: the chosen point and day.
  const std::string& Point() const { return m_point; }
  std::int64_t Day() const { return m_day; }
  wxComboBox* GetCombo() const { return m_combo; }

  // Fills the list (sorted) and selects its first item; shows the day.
  void OnInitDialog(wxInitDialogEvent& event);
  // Takes the selected item and the day, and closes with OK.
  void OnOK(wxCommandEvent& event);

  wxDatePickerCtrl* GetDatePicker() const { return m_date; }

 private:
  std::string m_point;
  std::vector<std::string> m_points;
  wxComboBox* m_combo = nullptr;
  std::int64_t m_day = 0;
  wxDatePickerCtrl* m_date = nullptr;
};

// The import command's dialogs on wx: the dialog above, then the reading thread behind the
// file-reading dialog.
class InstrumentDbUi : public IInstrumentDbUi {
 public:
  explicit InstrumentDbUi(wxWindow* parent) : m_parent(parent) {}
  bool ChooseSource(const std::vector<std::string>& points, std::string& point,
                    std::int64_t& day) override;
  void RunFileRead(FileRead& read) override;

 private:
  wxWindow* m_parent;
};

// Command 32854 on a document.
bool RunReadInstrumentDb(CTarvexDoc& doc, wxWindow* parent);
