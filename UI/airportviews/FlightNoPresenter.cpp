/*
 * Edits the current event's comma-separated flight numbers through a row of slots. OnInitDialog
 * splits the table's text into the slots and gives the form its candidates. Adding and deleting
 * change the slots first, then Synchronise passes them to the form and, joined, to the table. The
 * table so holds the edits before they are saved, and its IsModified decides whether saving writes
 * and whether leaving asks. Handlers run inside formsupport::Guard, so an exception skips the
 * handler's remaining steps.
 */
#include "airportviews/FlightNoPresenter.h"

#include "airportstore/DataManager.h"
#include "airportstore/FlightEventTable.h"
#include "airportstore/SiteModel.h"
#include "airportviews/FormSupport.h"
#include "foundation/StringUtil.h"

void FlightNoSlots::Show(int i, const std::string& text) {
  if (i < 0 || i >= kSlots) return;
  m_last = std::max(m_last, i);
  m_labels[i] = text;
  // Added only when missing, so showing a slot again does not double the comma.
  if (i >= 1 && m_labels[i - 1].find(',') == std::string::npos) m_labels[i - 1] += ",";
}

void FlightNoSlots::Remove(int k) {
  if (k < 0 || k > m_last) return;
  // With "A,", "B,", "C", Remove(1) copies "C" into slot 1, clears slot 2 and lowers m_last to 1,
  // leaving "A,", "C".
  for (int j = k + 1; j <= m_last; ++j) Show(j - 1, m_labels[j]);
  m_labels[m_last].clear();
  --m_last;
  if (m_last >= 0) {
    // Needed when the last slot itself was removed: the loop moved nothing, and "A,", "B," must
    // become "A,", "B".
    std::string& label = m_labels[m_last];
    std::size_t comma = label.rfind(',');
    if (comma != std::string::npos) label.erase(comma, 1);
  }
}

void FlightNoSlots::Clear() {
  m_labels = {};
  m_last = -1;
}

std::vector<std::string> FlightNoSlots::Labels() const {
  return std::vector<std::string>(m_labels.begin(), m_labels.begin() + (m_last + 1));
}

std::string FlightNoSlots::Joined() const {
  std::string text;
  for (int i = 0; i <= m_last; ++i) text += m_labels[i];
  return text;
}

int FlightNoSlotOfButton(int controlId) {
  // The index is the slot. 1028 breaks the sequence, so the slot cannot be computed from the id.
  static const int kButtons[FlightNoSlots::kSlots] = {1057, 1028, 1058, 1059, 1060,
                                                       1061, 1062, 1063, 1064, 1065};
  for (int i = 0; i < FlightNoSlots::kSlots; ++i)
    if (kButtons[i] == controlId) return i;
  return -1;
}

void FlightNoPresenter::OnInitDialog() {
  formsupport::Guard("CFlightNoDlg::OnInitDialog", [&] {
    FlightEventTable& table = *GetDataManager().flightEventTable;
    m_slots.Clear();
    const std::vector<std::string> numbers = StringUtil::Split(table.GetFlightNumbers(), ",");
    for (int i = 0; i < int(numbers.size()); ++i)
      m_slots.Show(i, i + 1 < int(numbers.size()) ? numbers[i] + "," : numbers[i]);
    m_form.ShowSlots(m_slots.Labels());
    table.LoadCandidateFlights();
    SiteModel& site = GetSiteModel();
    std::vector<std::string> entries;
    for (const FlightInfoRow& f : table.candidateFlights)
      entries.push_back(StringUtil::Format(
          "%s(机场名：%s %s:%s)", f.fltd.c_str(),
          site.CodeToName(SiteModel::kAirports, f.aid).c_str(),
          f.type == "0" ? "降落时间" : "起飞时间", f.atot.c_str()));
    m_form.SetCandidates(entries);
    m_form.FocusNewNumber();
  });
}

void FlightNoPresenter::Synchronise() {
  m_form.ShowSlots(m_slots.Labels());
  GetDataManager().flightEventTable->SetFlightNumbers(m_slots.Joined());
}

void FlightNoPresenter::OnBnClickedBtnAddFlightNo() {
  formsupport::Guard("CFlightNoDlg::OnBnClickedBtnAddFlightNo", [&] {
    const std::string text = m_form.NewNumberText();
    // Leaves only the lambda. Until ClearNewNumber runs, a refused number stays in the box for
    // correction.
    if (text.empty()) return;
    const FlightEventTable& table = *GetDataManager().flightEventTable;
    if (!table.HasCandidateFlight(text)) {
      ShowMessageBox(msgkind::Warning, "航班号非法!");
      return;
    }
    if (table.ExceedsFlightLimit(1)) {
      ShowMessageBox(msgkind::Warning, "航班数量超过上限!");
      return;
    }
    if (table.ContainsFlightNumber(text)) {
      ShowMessageBox(msgkind::Warning, "航班号已存在!");
      return;
    }
    m_slots.Show(m_slots.LastSlot() + 1, text);
    m_form.ClearNewNumber();
    Synchronise();
  });
}

void FlightNoPresenter::OnBnClickedBtnDelete(int controlId) {
  formsupport::Guard("CFlightNoDlg::OnBnClickedBtnDelete", [&] {
    const int slot = FlightNoSlotOfButton(controlId);
    // Also covers an empty row, where LastSlot is -1; the table's text is then not set again.
    if (slot < 0 || slot > m_slots.LastSlot()) return;
    m_slots.Remove(slot);
    Synchronise();
  });
}

void FlightNoPresenter::OnBnClickedBtnSave() {
  formsupport::Guard("CFlightNoDlg::OnBnClickedBtnSave", [&] {
    FlightEventTable& table = *GetDataManager().flightEventTable;
    if (!table.IsModified()) {
      m_form.Close();
      return;
    }
    if (!table.SaveFlightLinks()) {
      ShowMessageBox(msgkind::Error, "关联航班保存失败");
      return;
    }
    ShowMessageBox(msgkind::Information, "关联航班保存成功");
    m_form.Close();
  });
}

void FlightNoPresenter::Leave(const char* handler) {
  formsupport::Guard(handler, [&] {
    // Without changes the question is not asked. Any answer but OK keeps the form open.
    if (GetDataManager().flightEventTable->IsModified() &&
        ShowMessageBox(msgkind::Question, "关联航班未保存，确认要退出吗？") != mb::IDOK)
      return;
    m_form.Close();
  });
}
