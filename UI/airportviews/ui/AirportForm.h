#pragma once
// The wx side of the airport-noise forms: a view base that keeps its single instance in one of
// the document's slots, names its frame when activated, places its controls by their design
// rectangles (dialog units) and moves them by their resize rules, and catches its handlers'
// exceptions into error boxes.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "airportviews/FormSupport.h"
#include "shell/ChildFrame.h"
#include "shell/View.h"

// A control's design rectangle (dialog units) in pixels, never smaller than the control needs
// on this desktop where the design's fonts and controls were other ones.
// holds: a text that an edit is made to show whole (a time, say).
formsupport::Rect DesignRect(wxWindow* window, int x, int y, int width, int height,
                             const char* holds = nullptr);

// The one layout of every airport-noise form and dialog: controls placed at their design
// rectangles (dialog units, grown by DesignRect so that labels and pickers stay whole), moved
// by their rules at every resize, and kept apart in their rows where the growth would make one
// reach into the next (formsupport::SpreadRows).
class CFormLayout {
 public:
  explicit CFormLayout(formsupport::Size designDialogUnits)
      : m_design(formsupport::DialogUnitsToPixels(designDialogUnits)) {}

  // Puts window at its design rectangle (dialog units) and remembers its rule; an edit is
  // made wide enough for the text holds.
  void Add(wxWindow* window, int x, int y, int width, int height,
           formsupport::LayoutRule rule = {}, const char* holds = nullptr);
  // Moves every control for a client of that size, each as wide as it needs now (a combo that
  // was filled since, an edit whose frame the toolkit knows once it is shown).
  void Apply(wxSize client) const;
  // A dialog's layout: the controls placed for the design size, and the client at the design
  // size grown to hold every control with a margin.
  void FitDialog(wxWindow* dialog) const;
  formsupport::Size DesignSize() const { return m_design; }

 private:
  struct Item {
    wxWindow* window;
    formsupport::Rect dialogUnits;  // the design rectangle
    formsupport::LayoutRule rule;
    std::string holds;
  };
  // The item's design rectangle in pixels, grown to what the control needs.
  formsupport::Rect Grown(const Item& item) const;
  formsupport::Size m_design;
  std::vector<Item> m_items;
};

// The five buttons of a maintenance form (新增, 修改, 删除, 取消, 保存) along its top edge,
// moving with the right edge.
struct MaintenanceButtonRow {
  void Create(wxWindow* parent, CFormLayout& layout);
  void Enable(const formsupport::MaintenanceButtons& buttons);

  wxButton* add = nullptr;
  wxButton* modify = nullptr;
  wxButton* del = nullptr;
  wxButton* cancel = nullptr;
  wxButton* save = nullptr;
};

namespace formui {

// Sets a text control's or combo's text without the change event (the form's own fills).
void SetTextQuietly(wxTextCtrl* edit, const std::string& text);
void SetTextQuietly(wxComboBox* combo, const std::string& text);
std::string TextOf(const wxTextCtrl* edit);
std::string TextOf(const wxComboBox* combo);
// The entries of a list, a combo or a choice.
std::vector<std::string> EntriesOf(const wxItemContainerImmutable* box);
// Keeps the edit's text within maxLength characters as the form's save counts them
// (formsupport::Utf16Length), so the edit takes exactly what the save accepts: of an input that
// does not fit (typed or pasted), only what fits goes in, whole characters, and the text around
// it stays. The cut comes after the toolkit's change, never inside it. Fill such an edit with
// SetTextQuietly.
void LimitLength(wxTextCtrl* edit, std::size_t maxLength);
// Esc closes a dialog that has no Cancel button, as its close box does (cancel result).
void CloseOnEscape(wxDialog* dialog);
// The red "*" of a mandatory field.
void MarkMandatory(wxStaticText* star);

}  // namespace formui

// The base of the single-instance forms. Slot is the document's pointer to the one view of
// this kind; the destructor clears it (CSlotView). Derived views create their controls in
// CreateView (after this class's CreateView) and add them to m_layout.
template <ViewSlot Slot>
class CAirportFormView : public CSlotView<Slot> {
 public:
  // className names the handlers in exception texts ("CAirPortView" gives
  // "CAirPortView::OnSize"); caption is the frame's title while the view is active.
  CAirportFormView(std::string className, std::string caption, formsupport::Size designDialogUnits)
      : m_layout(designDialogUnits), m_className(std::move(className)), m_caption(std::move(caption)) {}

  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override {
    if (!CSlotView<Slot>::CreateView(frame, doc)) return false;
    this->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      e.Skip();
      Guard("OnSize", [&] { m_layout.Apply(this->GetClientSize()); });
    });
    // Once the view has been drawn, with its controls filled by the initial update: the
    // toolkit tells the frames of edits and combos only then.
    this->Bind(wxEVT_PAINT, &CAirportFormView::OnFirstPaint, this);
    return true;
  }

  void OnActivateView(bool activate) override {
    if (!activate) return;
    if (CChildFrame* frame = this->GetParentFrame()) frame->SetCaptionText(m_caption);
  }

  const std::string& ClassName() const { return m_className; }

 private:
  FollowUp m_firstLayout{FollowStage::Layout, [this] { Relayout(); }};
  void OnFirstPaint(wxPaintEvent& e) {
    e.Skip();
    this->Unbind(wxEVT_PAINT, &CAirportFormView::OnFirstPaint, this);
    m_firstLayout.Mark();
  }

 public:

 protected:
  // Runs a handler's body, showing its exceptions under "ClassName::handler".
  template <class F>
  bool Guard(const char* handler, F&& f, int standardKind = msgkind::Error) {
    return formsupport::Guard(m_className + "::" + handler, std::forward<F>(f), standardKind);
  }

  // Places the controls again, as wide as they need now (after a combo was filled).
  void Relayout() { m_layout.Apply(this->GetClientSize()); }

  CFormLayout m_layout;

 private:
  std::string m_className;
  std::string m_caption;
};
