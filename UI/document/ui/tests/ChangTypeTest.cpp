// The method dialog on a real (virtual) display.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include "document/EventServices.h"
#include "document/ui/ChangType.h"

namespace {

class ChangTypeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wxApp::SetInstance(new wxApp());
    int argc = 1;
    char name[] = "document_ui_tests";
    char* argv[] = {name, nullptr};
    s_started = wxEntryStart(argc, argv);
    ASSERT_TRUE(s_started) << "no X display: gui tests run under xvfb-run";
    wxTheApp->CallOnInit();
  }
  static void TearDownTestSuite() {
    // After a failed start wx has cleaned up already; cleaning up again crashes.
    if (!s_started) return;
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
  static inline bool s_started = false;
};

TEST_F(ChangTypeTest, ShowsTheTwoMethodsWithTheSimpleOnePreselected) {
  CChangType dialog;
  dialog.InitDialog();
  EXPECT_EQ(dialog.GetId(), CChangType::IDD);
  EXPECT_EQ(dialog.GetTitle(), wxString::FromUTF8("分析类型选择"));
  wxComboBox* combo = dialog.GetCombo();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetId(), CChangType::IDC_COMBO);
  ASSERT_EQ(combo->GetCount(), 2u);
  EXPECT_EQ(combo->GetString(0), wxString::FromUTF8("精密法"));
  EXPECT_EQ(combo->GetString(1), wxString::FromUTF8("简易法"));
  EXPECT_EQ(combo->GetSelection(), 1);
  EXPECT_NE(dialog.FindWindow(wxID_OK), nullptr);
  EXPECT_NE(dialog.FindWindow(wxID_CANCEL), nullptr);
}

TEST_F(ChangTypeTest, OkKeepsTheChosenIndexOrMinusOneForTypedText) {
  struct Case {
    int select;
    const char* typed;
    int expected;
  } cases[] = {{0, nullptr, 0}, {1, nullptr, 1}, {1, "abc", -1}};
  for (const Case& c : cases) {
    CChangType dialog;
    dialog.InitDialog();
    dialog.GetCombo()->SetSelection(c.select);
    if (c.typed) dialog.GetCombo()->SetValue(c.typed);
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dialog.OnOK(ok);
    EXPECT_EQ(dialog.m_type, c.expected) << c.select << " " << (c.typed ? c.typed : "");
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
  }
}

TEST_F(ChangTypeTest, InstallReplacesTheDefaultService) {
  IAnalysisTypeDialog* before = &GetAnalysisTypeDialog();
  InstallDocumentDialogs();
  EXPECT_NE(&GetAnalysisTypeDialog(), before);
  SetAnalysisTypeDialog(nullptr);
  EXPECT_EQ(&GetAnalysisTypeDialog(), before);
}

}  // namespace
