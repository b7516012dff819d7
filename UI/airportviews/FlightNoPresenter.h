#pragma once
// The flight-number dialog's rules: the ten slots that show the current event's flight
// numbers, the candidate flights offered for adding, adding and removing a number, saving the
// links and leaving without saving. It works on the flight-event table's current event.
#include <array>
#include <string>
#include <vector>

// The slots: each shown slot holds one flight number, every one but the last followed by a
// comma, so that the shown labels joined in slot order are the event's flight-number text.
class FlightNoSlots {
 public:
  static constexpr int kSlots = 10;

  // Shows text in slot i (beyond the last slot: ignored) and gives the slot before it its
  // comma.
  void Show(int i, const std::string& text);
  // Removes slot k: the following labels move up one slot, the new last label loses its comma.
  void Remove(int k);
  void Clear();

  int LastSlot() const { return m_last; }
  // The labels of the shown slots, in slot order.
  std::vector<std::string> Labels() const;
  std::string Joined() const;

 private:
  std::array<std::string, kSlots> m_labels;
  int m_last = -1;
};

// The slot of a delete button's control id (1057, 1028, 1058 to 1065), or -1.
int FlightNoSlotOfButton(int controlId);

class IFlightNoForm {
 public:
  virtual ~IFlightNoForm() = default;
  // Shows exactly these labels in the first slots, with their delete buttons; hides the rest.
  virtual void ShowSlots(const std::vector<std::string>& labels) = 0;
  virtual void SetCandidates(const std::vector<std::string>& entries) = 0;
  virtual std::string NewNumberText() = 0;
  virtual void ClearNewNumber() = 0;
  virtual void FocusNewNumber() = 0;
  virtual void Close() = 0;
};

class FlightNoPresenter {
 public:
  explicit FlightNoPresenter(IFlightNoForm& form) : m_form(form) {}

  void OnInitDialog();
  void OnBnClickedBtnAddFlightNo();
  void OnBnClickedBtnDelete(int controlId);
  void OnBnClickedBtnSave();
  void OnBnClickedBtnCancal() { Leave("CFlightNoDlg::OnBnClickedBtnCancal"); }
  void OnClose() { Leave("CFlightNoDlg::OnClose"); }

  const FlightNoSlots& Slots() const { return m_slots; }

 private:
  void Leave(const char* handler);
  void Synchronise();

  IFlightNoForm& m_form;
  FlightNoSlots m_slots;
};
