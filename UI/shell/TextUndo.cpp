#include "shell/TextUndo.h"

#include <map>
#include <memory>
#include <vector>

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/textentry.h>
#include <wx/window.h>

namespace {

class TextUndoFilter : public wxEventFilter {
 public:
  TextUndoFilter() { wxEvtHandler::AddFilter(this); }
  ~TextUndoFilter() override { wxEvtHandler::RemoveFilter(this); }

  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_CHAR_HOOK) return OnKey(static_cast<wxKeyEvent&>(event));
    if (type != wxEVT_TEXT && type != wxEVT_SET_FOCUS && type != wxEVT_DESTROY) return Event_Skip;
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    auto* field = dynamic_cast<wxTextEntry*>(window);
    if (!field) return Event_Skip;
    if (type == wxEVT_DESTROY) {
      m_fields.erase(window);
      return Event_Skip;
    }
    Field& f = m_fields[window];
    if (type == wxEVT_SET_FOCUS) f.typedEnd = -1;  // typing after a return is a change of its own
    const wxString now = field->GetValue();
    if (now == f.shown) return Event_Skip;
    // A change while the field has the focus is the user's (or an undo's); one made while it
    // had not (the program filling it) starts its memory again.
    if (type == wxEVT_TEXT && !m_undoing && wxWindow::FindFocus() == window)
      Remember(f, now);
    else if (!m_undoing)
      f.earlier.clear(), f.typedEnd = -1;
    f.shown = now;
    return Event_Skip;
  }

  bool Undo(wxTextEntry* field) {
    auto* window = dynamic_cast<wxWindow*>(field);
    auto it = m_fields.find(window);
    if (!window || it == m_fields.end() || it->second.earlier.empty() || !field->IsEditable()) return false;
    Field& f = it->second;
    const wxString text = f.earlier.back();
    f.earlier.pop_back();
    m_undoing = true;
    field->SetValue(text);  // listeners (a dialog's, the grid's) hear of the change
    m_undoing = false;
    f.shown = text;
    f.typedEnd = -1;
    field->SetInsertionPointEnd();
    return true;
  }

 private:
  struct Field {
    wxString shown;
    std::vector<wxString> earlier;
    long typedEnd = -1;  // where the characters typed since the last remembered text end
  };

  // Characters typed one after the other are one change, undone at once (as the text before
  // them, a selection they replaced included); any other change is a change of its own.
  static void Remember(Field& f, const wxString& now) {
    const wxString& was = f.shown;
    size_t head = 0;
    while (head < was.length() && head < now.length() && was[head] == now[head]) ++head;
    size_t tail = 0;
    while (tail < was.length() - head && tail < now.length() - head &&
           was[was.length() - 1 - tail] == now[now.length() - 1 - tail])
      ++tail;
    const size_t removed = was.length() - head - tail, inserted = now.length() - head - tail;
    if (removed == 0 && inserted > 0 && f.typedEnd == long(head)) {
      f.typedEnd += long(inserted);
      return;
    }
    f.earlier.push_back(was);
    f.typedEnd = inserted > 0 ? long(head + inserted) : -1;
  }

  // Ctrl+Z and Alt+Backspace with a text field focused: its own undo, in any window.
  int OnKey(wxKeyEvent& key) {
    const int code = key.GetKeyCode(), mods = key.GetModifiers();
    if (!(mods == wxMOD_CONTROL && code == 'Z') && !(mods == wxMOD_ALT && code == WXK_BACK)) return Event_Skip;
    auto* field = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
    if (!field) return Event_Skip;
    Undo(field);
    return Event_Processed;
  }

  std::map<wxWindow*, Field> m_fields;
  bool m_undoing = false;
};

std::unique_ptr<TextUndoFilter> g_filter;

}  // namespace

void TextUndoStart() {
  if (!g_filter) g_filter = std::make_unique<TextUndoFilter>();
}

void TextUndoStop() { g_filter.reset(); }

bool TextUndoLast(wxTextEntry* field) { return g_filter && field && g_filter->Undo(field); }
