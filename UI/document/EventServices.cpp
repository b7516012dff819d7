/*
 * Keeps one process-wide pointer to the installed dialog, where null means the built-in default,
 * so callers get a usable reference either way; nothing here deletes an installed dialog, which
 * must outlive its use.
 */
#include "document/EventServices.h"

#include <atomic>

namespace {

class DefaultAnalysisTypeDialog : public IAnalysisTypeDialog {
 public:
  bool ChooseAnalysisType(int& index) override {
    index = 1;
    return true;
  }
};

DefaultAnalysisTypeDialog g_defaultDialog;
std::atomic<IAnalysisTypeDialog*> g_dialog{nullptr};

}  // namespace

IAnalysisTypeDialog& GetAnalysisTypeDialog() {
  IAnalysisTypeDialog* dialog = g_dialog.load();
  return dialog ? *dialog : g_defaultDialog;
}

void SetAnalysisTypeDialog(IAnalysisTypeDialog* dialog) { g_dialog.store(dialog); }

bool AnalysisTypeDialogInstalled() { return g_dialog.load() != nullptr; }
