#pragma once
// Printing of the curve view: one page with the view's picture, scaled to the printable part
// of the page in whichever orientation the page has, keeping the picture's proportions and
// centred. The toolkit's print dialog (which also prints to a PDF file) and its preview use it.
#include <wx/image.h>
#include <wx/print.h>

namespace tarvex::canvas {
class Canvas;
}

class CurvePrintout : public wxPrintout {
 public:
  CurvePrintout(const tarvex::canvas::Canvas& picture, const wxString& title);
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) override;
  bool OnPrintPage(int page) override;

  // The page rectangle (in the printout's logical units after fitting) the picture covers.
  wxRect PictureRect() const { return m_placed; }

 private:
  wxImage m_image;
  wxRect m_placed;
};

// Commands 57607 (print with the dialog), 57608 (print at once) and 57609 (preview).
enum class CurvePrintKind { Dialog, Direct, Preview };
// Prints the picture; false when there is nothing to print or printing failed (the toolkit
// has then said why, or the user cancelled).
bool PrintCurvePicture(wxWindow* parent, const tarvex::canvas::Canvas* picture, const wxString& title,
                       CurvePrintKind kind);
