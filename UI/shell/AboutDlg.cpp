/*
 * Builds a fixed dialog entirely in its constructor: an icon, a column of two texts and the
 * default OK button, side by side.
 */
#include "shell/AboutDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "shell/CommandIds.h"

// WxId leaves 100 as it is, because the number lies below the ranges it remaps.
CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, WxId(100), wxString::FromUTF8("关于Tarvex数据分析软件")) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(new wxStaticBitmap(this, wxID_ANY,
                              wxArtProvider::GetBitmap(wxART_EXECUTABLE_FILE, wxART_MESSAGE_BOX)),
           0, wxALL, 10);
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Tarvex数据分析软件 2.0.4")), 0,
             wxBOTTOM, 6);
  texts->Add(new wxStaticText(this, wxID_ANY,
                              wxString::FromUTF8("声级计测量数据与机场噪声监测数据分析")),
             0);
  top->Add(texts, 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
  auto* ok = new wxButton(this, wxID_OK, wxString::FromUTF8("确定"));
  ok->SetDefault();
  top->Add(ok, 0, wxALL | wxALIGN_CENTER_VERTICAL, 10);
  // Fitting comes before centring, which works from the dialog's final size.
  SetSizerAndFit(top);
  CentreOnParent();
}
