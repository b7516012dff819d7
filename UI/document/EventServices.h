#pragma once
// What the noise-analysis command needs of the user interface beyond DocServices.h: the
// method dialog ("分析类型选择"). The user interface installs its dialog at start-up
// (document/ui: InstallDocumentDialogs); tests install a fake.

class IAnalysisTypeDialog {
 public:
  virtual ~IAnalysisTypeDialog() = default;
  // Runs the dialog modally. True when it ends with OK; index is then the chosen item
  // (0 "精密法", 1 "简易法", -1 when the user typed text instead of choosing an item).
  virtual bool ChooseAnalysisType(int& index) = 0;
};

// The installed dialog; until one is installed a default answers OK with the dialog's
// preselected item 1 (the simple method).
IAnalysisTypeDialog& GetAnalysisTypeDialog();
// Install (null restores the default). Install at start-up, or in a test before the code runs.
void SetAnalysisTypeDialog(IAnalysisTypeDialog* dialog);
// Whether a dialog was installed in place of the default (the start's check).
bool AnalysisTypeDialogInstalled();
