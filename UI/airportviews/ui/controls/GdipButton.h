#pragma once
// An image button: a borderless bitmap button whose picture has a normal, a pressed (moved by
// one pixel) and a hot (brightened, while the mouse rests on it) face.
#include <wx/bmpbuttn.h>

class CGdipButton : public wxBitmapButton {
 public:
  // The picture number of the slot buttons' red cross.
  static constexpr int kRedCross = 208;

  CGdipButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  // Gives the button the program's picture of that number and type; false (and no picture)
  // for a picture the program does not have.
  bool LoadNormalImage(int resource, const char* type);
  // A button with only its normal picture ignores the alternate state.
  void SetAlternateState(int) {}

  bool HasImage() const { return m_hasImage; }

 private:
  bool m_hasImage = false;
};
