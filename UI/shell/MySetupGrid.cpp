/*
 * Fills a property grid from a flat list of items and turns what the user changes into edits for
 * the owner. Render compares the new list with m_shown and either sets values in place or fills
 * the grid again; m_props and m_shown run in parallel, so one index names an item and its
 * property. A user's change passes through OnChanged, which marks the grid's values as stale and
 * hands the edit to m_onEdit after the event. Until the next Render, m_shown therefore holds the
 * last rendered values, not the ones typed. Each fill ends by fitting the name column, and a
 * resize of the grid puts that width back.
 */
#include "shell/MySetupGrid.h"

#include <wx/artprov.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <cstdlib>

#include "foundation/StringTable.h"
#include "shell/CommandIds.h"

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

// The lowest byte is red, then green, then blue: 0x336699 gives red 0x99, green 0x66 and blue
// 0x33. RefOf packs the same order, so a colour survives the round trip.
wxColour ColourOf(GridColour c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
GridColour RefOf(const wxColour& c) { return GridColour(c.Red()) | GridColour(c.Green()) << 8 | GridColour(c.Blue()) << 16; }

// An Option is found by its data against the item's number, a Choice by its caption against the
// item's text. The first match wins, and -1 means that the item's value is none of its choices.
int ChoiceIndex(const GridItem& item) {
  for (size_t i = 0; i < item.choices.size(); ++i)
    if (item.kind == GridKind::Option ? item.choices[i].data == item.number : item.choices[i].caption == item.text)
      return int(i);
  return -1;
}

// The value an item shows, as the grid holds it.
wxVariant VariantOf(const GridItem& item) {
  // These values must agree with those MakeProperty gives the choices: a Choice holds the index,
  // an Option the data itself. With data 10, 20, 30 and the number 20, an Option yields 20, while
  // a Choice on the same entry yields 1. A null variant stands for no matching choice.
  switch (item.kind) {
    case GridKind::Text: return wxVariant(Wx(item.text));
    case GridKind::Choice: {
      const int i = ChoiceIndex(item);
      return i < 0 ? wxVariant() : wxVariant(long(i));
    }
    case GridKind::Option: {
      return ChoiceIndex(item) < 0 ? wxVariant() : wxVariant(long(item.number));
    }
    case GridKind::Number: return wxVariant(long(item.number));
    case GridKind::Double: return wxVariant(item.real);
    case GridKind::Colour: {
      wxVariant v;
      v << ColourOf(item.colour);
      return v;
    }
    case GridKind::Category: break;
  }
  return wxVariant();
}

// A null value leaves the property unspecified, so that an item matching no choice does not appear
// to have one of them selected.
void SetShownValue(wxPGProperty* prop, const GridItem& item) {
  wxVariant v = VariantOf(item);
  if (v.IsNull()) prop->SetValueToUnspecified();
  else prop->SetValue(v);
}

}  // namespace

CMySetupGrid::CMySetupGrid(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(200, 220)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The toolbar offers the two sort orders of the grid.
  m_toolbar = new wxToolBar(this, WxId(0xE800), wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
  // Consecutive radio tools form one group in which the first starts pressed, which agrees with
  // m_sortOrder starting at 0.
  m_toolbar->AddRadioTool(WxId(kSortCategorized), wxString(), wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_TOOLBAR, wxSize(16, 16)),
                          wxNullBitmap, wxString::FromUTF8("按分类排列"));
  m_toolbar->AddRadioTool(WxId(kSortAlphabetical), wxString(), wxArtProvider::GetBitmap(wxART_REPORT_VIEW, wxART_TOOLBAR, wxSize(16, 16)),
                          wxNullBitmap, wxString::FromUTF8("按字母排列"));
  m_toolbar->Realize();
  m_toolbar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnSortCategorized(); }, WxId(kSortCategorized));
  m_toolbar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnSortAlphabetical(); }, WxId(kSortAlphabetical));
  m_grid = new wxPropertyGrid(this, WxId(kGridId), wxDefaultPosition, wxDefaultSize, wxPG_DEFAULT_STYLE);
  m_grid->Bind(wxEVT_PG_CHANGED, &CMySetupGrid::OnChanged, this);
  // The name column keeps its width (FitNames) when the pane changes size.
  m_grid->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // Skipped so that the grid's own size handling still runs.
    e.Skip();
    m_keepNameWidth.Mark();
  });
  sizer->Add(m_toolbar, 0, wxEXPAND);
  sizer->Add(m_grid, 1, wxEXPAND);
  SetSizer(sizer);
  // The flag is shared by all instances, so the editors are registered once however many panes are
  // created.
  static bool editorsRegistered = false;
  if (!editorsRegistered) {
    wxPropertyGrid::RegisterAdditionalEditors();
    editorsRegistered = true;
  }
}

void CMySetupGrid::OnSortCategorized() {
  m_sortOrder = 0;
  m_toolbar->ToggleTool(WxId(kSortCategorized), true);
  m_grid->EnableCategories(true);
}

// Sort orders the items present at the time of the call, so Rebuild has to sort again after
// filling the grid in this mode.
void CMySetupGrid::OnSortAlphabetical() {
  m_sortOrder = 1;
  m_toolbar->ToggleTool(WxId(kSortAlphabetical), true);
  m_grid->EnableCategories(false);
  m_grid->Sort();
}

// Compares everything except the values (text, number, real, colour). Choices, descriptions and
// the like reach a property only in MakeProperty or Rebuild, so a difference in one of them needs
// a new fill.
bool CMySetupGrid::SameLayout(const GridContent& a, const GridContent& b) {
  if (a.items.size() != b.items.size()) return false;
  for (size_t i = 0; i < a.items.size(); ++i) {
    const GridItem &x = a.items[i], &y = b.items[i];
    if (x.kind != y.kind || x.caption != y.caption || x.parent != y.parent || x.choices != y.choices ||
        x.description != y.description || x.expanded != y.expanded)
      return false;
  }
  return true;
}

void CMySetupGrid::Render(const GridContent& content) {
  // Equal content is not enough after a user's change: if 5 was rendered, the user typed 9 and the
  // owner still sends 5, content equals m_shown while the grid shows 9. The stale flag lets that
  // case through to SetValues.
  if (!m_valuesStale && content == m_shown && m_props.size() == content.items.size()) return;
  if (SameLayout(content, m_shown) && m_props.size() == content.items.size()) {
    SetValues(content);
  } else {
    Rebuild(content);
  }
  // Replaced only now, because both paths above still read the previous content: SetValues to find
  // changed items, Rebuild to carry states over.
  m_shown = content;
  m_valuesStale = false;
}

// Relies on SameLayout having held, since items are matched to properties by index alone.
void CMySetupGrid::SetValues(const GridContent& content) {
  for (size_t i = 0; i < content.items.size(); ++i) {
    const GridItem& item = content.items[i];
    if (item.kind == GridKind::Category) continue;
    // With stale values m_shown says nothing sure about the grid, so each item is then compared
    // with its property instead.
    if (!m_valuesStale && item == m_shown.items[i]) continue;
    wxPGProperty* prop = m_props[i];
    // The value the grid shows may be one the user typed that was not taken.
    if (prop->GetValue() != VariantOf(item) || prop->IsValueUnspecified()) SetShownValue(prop, item);
  }
  m_grid->RefreshGrid();
}

wxPGProperty* CMySetupGrid::MakeProperty(const GridItem& item, int index) {
  const wxString label = Wx(item.caption);
  // The name comes from the index because the grid needs unique names, while captions may repeat.
  const wxString name = wxString::Format("p%d", index);
  wxPGProperty* prop = nullptr;
  switch (item.kind) {
    case GridKind::Category: prop = new wxPropertyCategory(label, name); break;
    case GridKind::Text: prop = new wxStringProperty(label, name, Wx(item.text)); break;
    case GridKind::Choice:
    case GridKind::Option: {
      wxPGChoices choices;
      // The value attached to each entry is what the property later holds, and VariantOf follows
      // the same rule.
      for (size_t i = 0; i < item.choices.size(); ++i)
        choices.Add(Wx(item.choices[i].caption), item.kind == GridKind::Option ? item.choices[i].data : int(i));
      // The 0 is only a starting value; SetShownValue below replaces it with the item's own value
      // or with none.
      prop = new wxEnumProperty(label, name, choices, 0);
      break;
    }
    case GridKind::Number:
      prop = new wxIntProperty(label, name, item.number);
      break;
    case GridKind::Double: prop = new wxFloatProperty(label, name, item.real); break;
    case GridKind::Colour: prop = new wxColourProperty(label, name, ColourOf(item.colour)); break;
  }
  if (item.kind == GridKind::Choice || item.kind == GridKind::Option) SetShownValue(prop, item);
  if (!item.description.empty()) prop->SetHelpString(Wx(item.description));
  return prop;
}

void CMySetupGrid::Rebuild(const GridContent& content) {
  // The states to carry over, by caption.
  std::map<std::string, bool> expanded;
  // Read before Clear, which destroys the properties. Where captions repeat, emplace keeps the
  // state of the first.
  for (size_t i = 0; i < m_props.size() && i < m_shown.items.size(); ++i)
    if (m_props[i]->GetChildCount() > 0) expanded.emplace(m_shown.items[i].caption, m_props[i]->IsExpanded());
  std::string selected;
  if (wxPGProperty* sel = m_grid->GetSelection()) selected = sel->GetLabel().utf8_string();

  wxWindowUpdateLocker lock(m_grid);
  m_grid->Clear();
  m_props.clear();
  // The fill runs with categories on; the flat, sorted view is restored at the end, once every
  // item is in.
  if (m_sortOrder == 1) m_grid->EnableCategories(true);
  std::map<std::string, wxPGProperty*> byCaption;
  for (size_t i = 0; i < content.items.size(); ++i) {
    const GridItem& item = content.items[i];
    wxPGProperty* prop = MakeProperty(item, int(i));
    // A parent must come before its children in the list; an item whose parent is not found yet is
    // appended without one. As a later item replaces an earlier one of the same caption, the order
    // A, B (parent A), A, C (parent A) puts B under the first A and C under the second.
    auto parent = item.parent.empty() ? byCaption.end() : byCaption.find(item.parent);
    if (parent != byCaption.end()) m_grid->AppendIn(parent->second, prop);
    else m_grid->Append(prop);
    byCaption.insert_or_assign(item.caption, prop);
    m_props.push_back(prop);
  }
  // A second pass, because an item's children are known only when all have been added. A state
  // carried over wins over the one the content asks for.
  for (size_t i = 0; i < content.items.size(); ++i) {
    wxPGProperty* prop = m_props[i];
    if (prop->GetChildCount() == 0) continue;
    auto was = expanded.find(content.items[i].caption);
    const bool open = was != expanded.end() ? was->second : content.items[i].expanded;
    if (open) m_grid->Expand(prop);
    else m_grid->Collapse(prop);
  }
  if (!selected.empty())
    if (wxPGProperty* prop = FindByCaption(selected)) m_grid->SelectProperty(prop, false);
  if (m_sortOrder == 1) {
    m_grid->EnableCategories(false);
    m_grid->Sort();
  }
  FitNames();
}

void CMySetupGrid::FitNames() {
  // The name column as wide as the widest name, those inside collapsed items included (so
  // that expanding one cuts nothing), measured by the grid's own rule (its margin, the
  // indentation of each depth and the room about a text): every name is read whole, and the
  // value column takes the rest of the width. The grid's fit gives the width its names and
  // values need side by side, for the pane.
  const int fit = m_grid->GetRoot()->GetChildCount() == 0 ? 0 : m_grid->FitColumns().x;
  // FitColumns has moved the splitter, so its position is now the fitted name width. An empty grid
  // stores 0, which turns KeepNameWidth off.
  m_nameWidth = fit > 0 ? m_grid->GetSplitterPosition() : 0;
  if (fit <= 0 || !m_onWidthNeeded) return;
  // Around the grid's text area: the pane's border, the grid's, and a vertical scroll bar,
  // which a longer list shows.
  int around = GetSize().x - m_grid->GetClientSize().x;
  // The client size already leaves out a scroll bar that is showing, so its width is added only
  // when there is none. A pane of 200 with a client width of 196 and a 15 pixel bar gives 19
  // around; with a fit of 180, 199 is asked for.
  if (!m_grid->HasScrollbar(wxVERTICAL)) around += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_grid);
  m_onWidthNeeded(fit + std::max(around, 0));
}

wxPGProperty* CMySetupGrid::FindByCaption(const std::string& caption) const {
  for (size_t i = 0; i < m_props.size() && i < m_shown.items.size(); ++i)
    if (m_shown.items[i].caption == caption) return m_props[i];
  return nullptr;
}

void CMySetupGrid::OnChanged(wxPropertyGridEvent& event) {
  wxPGProperty* prop = event.GetProperty();
  size_t i = 0;
  while (i < m_props.size() && m_props[i] != prop) ++i;
  // A change of a property that is not in m_props is ignored.
  if (i >= m_props.size() || i >= m_shown.items.size()) return;
  const GridItem& item = m_shown.items[i];
  // Filled as a copy, since item refers into m_shown, which a Render may replace before the
  // deferred call runs.
  GridEdit edit;
  edit.caption = item.caption;
  edit.kind = item.kind;
  edit.text = prop->GetValueAsString().utf8_string();
  const wxVariant value = prop->GetValue();
  switch (item.kind) {
    case GridKind::Choice:
    case GridKind::Option:
      edit.index = prop->GetChoiceSelection();
      // Without a valid selection the text stays as the property shows it.
      if (edit.index >= 0 && size_t(edit.index) < item.choices.size()) {
        edit.text = item.choices[edit.index].caption;
        edit.number = item.choices[edit.index].data;
      }
      break;
    case GridKind::Number: edit.number = int(value.GetLong()); break;
    case GridKind::Double: edit.real = value.GetDouble(); break;
    case GridKind::Colour: {
      wxColour c;
      c << value;
      edit.colour = RefOf(c);
      break;
    }
    default: break;
  }
  // Set before the edit is handed over, so that a Render made in answer to it checks the grid's
  // real values.
  m_valuesStale = true;
  // Applied once the grid is done with its event: the edit may fill the grid again.
  CallAfter([this, edit] {
    if (m_onEdit) m_onEdit(kGridValueChanged, edit);
  });
}

void CMySetupGrid::KeepNameWidth() {
  if (m_nameWidth > 0) m_grid->SetSplitterPosition(m_nameWidth);
}

bool CMySetupGrid::EditAsUser(const std::string& caption, const std::string& text) {
  wxPGProperty* prop = FindByCaption(caption);
  if (!prop) return false;
  const GridItem* item = m_shown.Find(caption);
  wxVariant value;
  switch (item->kind) {
    case GridKind::Colour: {
      wxColour c(Wx(text));
      if (!c.IsOk()) return false;
      value << c;
      break;
    }
    case GridKind::Choice:
    case GridKind::Option: {
      int index = -1;
      for (size_t i = 0; i < item->choices.size(); ++i)
        if (item->choices[i].caption == text) index = int(i);
      if (index < 0) return false;
      value = wxVariant(long(item->kind == GridKind::Option ? item->choices[index].data : index));
      break;
    }
    case GridKind::Number: value = wxVariant(std::atol(text.c_str())); break;
    case GridKind::Double: value = wxVariant(std::atof(text.c_str())); break;
    case GridKind::Text: value = wxVariant(Wx(text)); break;
    case GridKind::Category: return false;
  }
  // Unlike setting the value directly, this validates it and sends the change event, so the edit
  // takes the same way through OnChanged. m_onEdit is therefore called only after this method has
  // returned.
  return m_grid->ChangePropertyValue(prop, value);
}

// Lines follow the content's order, not the sort order, and items inside collapsed ones are listed
// too. Values come from the grid itself, so one the user typed shows even before the next Render,
// as in "Width=120|selected".
std::vector<std::string> CMySetupGrid::DescribeShown() const {
  std::vector<std::string> lines;
  wxPGProperty* sel = m_grid->GetSelection();
  for (size_t i = 0; i < m_props.size() && i < m_shown.items.size(); ++i) {
    wxPGProperty* prop = m_props[i];
    std::string line = m_shown.items[i].caption + "=" + prop->GetValueAsString().utf8_string();
    if (prop->GetChildCount() > 0 && prop->IsExpanded()) line += "|expanded";
    if (prop == sel) line += "|selected";
    lines.push_back(line);
  }
  return lines;
}
