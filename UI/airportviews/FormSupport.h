#pragma once
// What every airport-noise form shares, without the toolkit: the catching of a handler's
// exceptions into an error box, the guard that keeps the form's own fills of its controls from
// counting as the user's changes, the browse/edit button states, text lengths, and the resize
// rules that place a control against the form's design size.
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "airportstore/SiteModel.h"
#include "airportviews/MessageBoxes.h"
#include "foundation/CppSQLite3.h"

namespace formsupport {

// The box text of a caught exception: "Name：message" for a standard exception ("Unknown
// exception" in place of an empty message), "Name：cause" for the database's (its cause in
// Chinese, the library's words in brackets) and "error：Name" for any other.
std::string StandardExceptionText(const std::string& handler, const std::exception& e);
std::string DatabaseExceptionText(const std::string& handler, const CppSQLite3Exception& e);
std::string OtherExceptionText(const std::string& handler);

// Runs f and shows what it throws: a standard exception as a box of standardKind (an error
// unless a handler says otherwise), the database's and any other exception as an error box.
// Returns false when f threw (the handler stopped where it was).
template <class F>
bool Guard(const std::string& handler, F&& f, int standardKind = msgkind::Error) {
  try {
    f();
    return true;
  } catch (const CppSQLite3Exception& e) {
    ShowMessageBox(msgkind::Error, DatabaseExceptionText(handler, e));
  } catch (const std::exception& e) {
    ShowMessageBox(standardKind, StandardExceptionText(handler, e));
  } catch (...) {
    ShowMessageBox(msgkind::Error, OtherExceptionText(handler));
  }
  return false;
}

// Set while the form fills its controls from the current row: the change handlers ask
// Filling() and leave the modified flag alone then. Nests.
class FillGuard {
 public:
  class Scope {
   public:
    explicit Scope(FillGuard& g) : g_(g) { ++g_.depth_; }
    ~Scope() { --g_.depth_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    FillGuard& g_;
  };
  bool Filling() const { return depth_ > 0; }

 private:
  int depth_ = 0;
};

// The two states of a maintenance form: browsing the list, or editing the current row.
enum FormState { Browse = 0, Edit = 1 };

// The five buttons of a maintenance form (add, modify, delete, cancel, save).
struct MaintenanceButtons {
  bool add = false, modify = false, del = false, cancel = false, save = false;
  bool operator==(const MaintenanceButtons&) const = default;
};
// Browse: add; modify and delete when the list holds an entry. Edit: cancel and save.
MaintenanceButtons ButtonsFor(FormState state, int listCount);

// UTF-16 code units of a UTF-8 text (what the forms' length checks count).
std::size_t Utf16Length(std::string_view utf8);

// The entry that a name selects in a list of entries, compared as the store compares names
// (byte for byte: "ABC" and "abc" are two airports): the first entry equal to the name, or,
// when none is, the first entry that begins with it. -1 when the name is empty or nothing fits.
// ("P1" selects "P1" even when "P10" comes first, and never "p1".)
int MatchEntry(const std::vector<std::string>& entries, std::string_view name);

// A box's entries and the codes (store ids) they stand for, as a view filled the box last. What
// the user chose is kept by its code when the box is filled again: a renamed entry stays
// chosen, and only a deleted one gives way to the first.
struct CodedEntries {
  std::vector<std::string> names;
  std::vector<std::string> codes;
  // The entries of a store list, in its order (none for a null list).
  static CodedEntries Of(const std::vector<CodeItem>* items);
  // The code of the entry with that name (byte for byte); empty when no entry has it.
  std::string CodeOf(std::string_view name) const;
  // The entry to select: the one with that code, else the first; -1 for no entries.
  int IndexToKeep(std::string_view code) const;
};

// What an edit limited to maxLength characters, counted as the save checks count them
// (Utf16Length), keeps of a change.
// before is its text before the change, after the text the change left, caret the caret's place
// after it (in characters). The change is read as one insertion that ends at the caret (in
// place of what was selected). When after fits, it is kept as it is; when not, the inserted
// characters are cut, whole ones, to what fits, and the text around them stays.
struct LimitedText {
  std::string text;
  std::size_t caret = 0;  // characters
  bool cut = false;
};
LimitedText LimitInsertion(std::string_view before, std::string_view after, std::size_t caret,
                           std::size_t maxLength);

// ---- layout --------------------------------------------------------------------------------

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};
struct Size {
  int cx = 0, cy = 0;
};

// How one edge pair of a control follows the client size. For the horizontal pair:
//   Stay     left and right stay where the design put them;
//   Move     width kept, the distance from the right edge kept;
//   Stretch  left stays, the distance of the right side from the right edge kept;
//   Scale    left stays, right = client width × design right / design width;
//   ScaleAll left and right both scaled so;
//   Slide    width kept, left = client width × design left / design width.
// The vertical pair reads the same with top, bottom and the client height.
enum class Follow { Stay, Move, Stretch, Scale, ScaleAll, Slide };

struct LayoutRule {
  Follow horizontal = Follow::Stay;
  Follow vertical = Follow::Stay;
};

// Where a control of design rectangle `design` goes in a client of size `client`, for a form
// whose design client size is `designSize`. Products are cut to whole pixels.
Rect PlaceControl(const Rect& design, Size designSize, Size client, LayoutRule rule);

// Keeps the controls of a row apart once some of them are wider than their design (a label
// that keeps its whole text, a picker its buttons). Two controls side by side in the design
// (their heights overlap, the left one ends before the right one begins) stay side by side
// with the design's gap (at most maxGap pixels) between them: the right one moves right, and
// with it the rest of the row; among controls that follow the right edge (followsRight) the
// left one moves left instead, and with it the rest of them. design, placed and followsRight
// list the same controls.
void SpreadRows(const std::vector<Rect>& design, std::vector<Rect>& placed,
                const std::vector<bool>& followsRight, int maxGap);

// Dialog units of the forms' design (8-point dialog font at 96 dots per inch: a horizontal
// unit is 1.5 pixels, a vertical one 1.625) to pixels, cut to whole pixels.
Rect DialogUnitsToPixels(int x, int y, int width, int height);
Size DialogUnitsToPixels(Size dialogUnits);

}  // namespace formsupport
