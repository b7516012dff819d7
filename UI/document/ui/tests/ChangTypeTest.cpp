// The method dialog on a real (virtual) display.
#include <gtest/gtest.h>

#include "document/EventServices.h"
#include "document/ui/ChangType.h"
#include "platform/gui/tests/WxTestEnv.h"

namespace {

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const wxEnv =
    ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

using ChangTypeTest = ::testing::Test;

TEST_F(ChangTypeTest, ShowsTheTwoMethodsWithTheSimpleOnePreselected) {
  CChangType dialog;
  // Sends the init event without showing the dialog, so the preselection made there can be
  // checked.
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

// In the third case item 1 is selected first and "abc" typed over it, so a selection left behind
// must not win over the text.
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
    // Called directly on a dialog that is not modal, so this takes the branch that sets the return
    // code and hides the window.
    dialog.OnOK(ok);
    EXPECT_EQ(dialog.Type(), c.expected) << c.select << " " << (c.typed ? c.typed : "");
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
  }
}

TEST_F(ChangTypeTest, InstallReplacesTheDefaultService) {
  IAnalysisTypeDialog* before = &GetAnalysisTypeDialog();
  InstallDocumentDialogs();
  EXPECT_NE(&GetAnalysisTypeDialog(), before);
  // Passing null brings back the default service, so the installed dialog does not leak into later
  // tests.
  SetAnalysisTypeDialog(nullptr);
  EXPECT_EQ(&GetAnalysisTypeDialog(), before);
}

}  // namespace
