/*
 * Turns a set of spectrum view values into grid items and writes one edited item back into them.
 * Both directions name a setting by its caption from the string table, so an id used for building
 * has to be tested again when an edit comes in. No state is kept between the two calls: the caller
 * passes the values each time and reads from the result which drawing to run.
 */
#include "gridcontent/SpectrumGrid.h"

#include "foundation/StringTable.h"

namespace {

// The yes/no items' texts.
const char* const kYes = "是";
const char* const kNo = "否";

void AddColour(const std::string& parent, unsigned id, std::uint32_t argb, GridContent& c) {
  c.AddItem(parent, GridKind::Colour, LoadStr(id)).colour = ArgbToColorRef(argb);
}

void AddYesNo(const std::string& parent, unsigned id, int shown, GridContent& c) {
  GridItem& item = c.AddItem(parent, GridKind::Choice, LoadStr(id));
  item.text = shown ? kYes : kNo;
  item.choices = {{kYes, 0}, {kNo, 1}};
}

GridRedraw RedrawOf(const SpectrumGridValues& v) {
  if (v.kind == 1) return GridRedraw::Spectrum;
  if (v.kind == 2) return GridRedraw::TimeDomain;
  return GridRedraw::None;
}

}  // namespace

void BuildSpectrumContent(const SpectrumGridValues& v, GridContent& c) {
  if (v.kind == 3) return;
  const std::string colours = c.AddCategory(LoadStr(4110), v.kind == 1).caption;
  if (v.kind == 1) {
    AddColour(colours, 4111, v.background, c);
    AddColour(colours, 4113, v.yAxis, c);
    AddColour(colours, 4112, v.xAxis, c);
    AddColour(colours, 4114, v.equivalent, c);
    AddColour(colours, 4115, v.maximum, c);
    AddColour(colours, 4116, v.minimum, c);
    AddColour(colours, 4117, v.text, c);
    // The flags' own values, not always "是".
    AddYesNo(colours, 32862, v.showEquivalent, c);
    AddYesNo(colours, 32863, v.showMaximum, c);
    AddYesNo(colours, 32865, v.showMinimum, c);
  } else if (v.kind == 2) {
    AddColour(colours, 4111, v.background, c);
    AddColour(colours, 4113, v.yAxis, c);
    AddColour(colours, 4112, v.xAxis, c);
    // The same member as 4114 in kind 1, under another caption; ApplySpectrumEdit takes either
    // caption for it.
    AddColour(colours, 4137, v.equivalent, c);
    AddColour(colours, 4117, v.text, c);
  }
}

GridEditResult ApplySpectrumEdit(SpectrumGridValues& v, const GridEdit& e) {
  GridEditResult r;
  r.matched = true;
  r.redraw = RedrawOf(v);
  const std::string& c = e.caption;
  // The old member value goes in with the new colour, because a COLORREF carries no alpha of its
  // own.
  auto colour = [&](std::uint32_t& member) { member = ColorRefToArgb(e.colour, member); };
  if (c == LoadStr(4111)) colour(v.background);
  else if (c == LoadStr(4113)) colour(v.yAxis);
  else if (c == LoadStr(4112)) colour(v.xAxis);
  else if (c == LoadStr(4114) || c == LoadStr(4137)) colour(v.equivalent);
  else if (c == LoadStr(4117)) colour(v.text);
  else if (c == LoadStr(4115) || c == LoadStr(4116)) {
    colour(c == LoadStr(4115) ? v.maximum : v.minimum);
    // Kind 2 does not offer these two colours, so an edit under it is stored without asking for
    // the time-domain drawing that RedrawOf chose.
    r.redraw = v.kind == 1 ? GridRedraw::Spectrum : GridRedraw::None;
  } else if (c == LoadStr(32862)) v.showEquivalent = e.text == kYes ? 1 : 0;
  else if (c == LoadStr(32863)) v.showMaximum = e.text == kYes ? 1 : 0;
  else if (c == LoadStr(32865)) v.showMinimum = e.text == kYes ? 1 : 0;
  else {
    r.matched = false;
    r.redraw = GridRedraw::None;
  }
  return r;
}
