// The curve view's copies to the clipboard: the picture of the curves as a bitmap, and the
// selected samples or the marked events' samples as tab-separated text (UTF-8, so that
// Chinese channel names paste into any program).
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include <span>

#include "curveview/SelectionText.h"
#include "curveview/ui/TarvexView.h"
#include "curveview/ui/ViewGuard.h"
#include "foundation/StringTable.h"

namespace {

// Puts the data on the clipboard; a clipboard that cannot be opened is left as it is.
void PutOnClipboard(wxDataObject* data) {
  wxClipboardLocker lock;
  if (!lock) {
    delete data;
    return;
  }
  wxTheClipboard->SetData(data);
}

void PutText(const std::string& text) { PutOnClipboard(new wxTextDataObject(wxString::FromUTF8(text))); }

}  // namespace

void CTarvexView::OnCopyPicture() {
  viewguard::Run("OnCopyPicture", [&] {
    // The picture the window shows: the display picture, or the curves when nothing is
    // drawn over them.
    const tarvex::canvas::Canvas* picture = m_displayBitmap ? m_displayBitmap.get() : m_curveBitmap.get();
    if (!picture || !picture->IsValid()) {
      DocMessageBox(LoadStr(kStrNoPicture));
      return;
    }
    const int w = picture->Width();
    const int h = picture->Height();
    wxImage image(w, h, false);
    picture->CopyRgbAlpha(std::span<std::uint8_t>(image.GetData(), std::size_t(w) * h * 3));
    // The picture is offered as PNG on this desktop: the encoder has to be there.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    PutOnClipboard(new wxBitmapDataObject(wxBitmap(image)));
  });
}

void CTarvexView::OnCopySelectedData() {
  viewguard::Run("OnCopySelectedData", [&] {
    std::string text;
    const int result = m_state.SelectedLevelsText(text);
    if (result == static_cast<int>(kStrTooManyLogRows)) {
      DocMessageBox(LoadStr(kStrTooManyLogRows));
      return;
    }
    if (result == 0) PutText(text);
  });
}

void CTarvexView::OnCopySelectedEvents() {
  viewguard::Run("OnCopySelectedEvents", [&] {
    std::string text;
    const int result = m_state.MarkedEventsText(text);
    if (result == static_cast<int>(kStrTooManyEventRows)) {
      DocMessageBox(LoadStr(kStrTooManyEventRows));
      return;
    }
    // Nothing marked: the user's clipboard keeps what it holds.
    if (result == 0) PutText(text);
  });
}
