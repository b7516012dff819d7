// The composition root leaves no menu command, message or document request without the view
// library's opener that answers it: a missing one would leave the command doing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/ProgramViews.h"
#include "curveview/ui/CurveViews.h"
#include "document/EventServices.h"
#include "foundation/AppMessages.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"
#include "shell/ShellServices.h"
#include "shell/TarvexApp.h"
#include "shell/ViewRegistry.h"

// The views reach the application object; none is started here.
wxIMPLEMENT_APP_NO_MAIN(CTarvexApp);

namespace {

template <class T>
bool Has(const std::vector<T>& all, T one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

class Composition : public ::testing::Test {
 protected:
  // Registration runs once for the whole suite because a second opener for the same message or
  // command is refused. The tests therefore share one registry, and what one of them adds stays
  // there for those that run after it.
  static void SetUpTestSuite() { RegisterProgramViews(); }
};

}  // namespace

TEST_F(Composition, EveryTemplateNumberIsAddedOnce) {
  // Templates() throws std::logic_error when a number is taken twice, so a duplicate fails here
  // before the count is compared. A library that gains a template needs this count raised.
  EXPECT_EQ(viewregistry::Templates().size(), 18u);
}

TEST_F(Composition, EveryViewCommandAndMessageHasAnOpener) {
  const std::vector<int> commands = viewregistry::OpenedCommands();
  for (int command : {ID_AIRPORT, ID_MONITOR_POINT, ID_FLIGHT_INFO, ID_FLIGHT_EVENTS, ID_REPORT_INFO,
                      ID_IMPORT_FLIGHT, ID_SHOW_EVENT})
    EXPECT_TRUE(Has(commands, command)) << "command " << command;
  const std::vector<unsigned> messages = viewregistry::OpenedMessages();
  for (unsigned message : {WM_OPEN_WAV_FILE, WM_OPEN_LOG_FILE, WM_OPEN_DOC_DATA, WM_OPEN_WAV_FILE_ALT,
                           WM_ADD_STATISTICS_ROW, WM_NEW_STATISTICS_LIST, WM_OCT_RESULT})
    EXPECT_TRUE(Has(messages, message)) << "message " << message;
}

TEST_F(Composition, TheStartFindsNothingMissing) {
  EXPECT_EQ(viewregistry::MissingOpeners(), std::vector<std::string>{});
}

TEST_F(Composition, TheStartNamesEachPartThatIsMissing) {
  using viewregistry::DocViewRequest;
  // The lists are template numbers, messages, commands and document requests, in that order.
  // Templates 1, 2, 4, 4 leave a gap at 3 and a duplicate at 4, and each other list lacks one
  // entry, so five lines are expected.
  viewregistry::Added added{{1, 2, 4, 4},
                            {WM_OPEN_WAV_FILE, WM_OPEN_LOG_FILE, WM_OPEN_DOC_DATA, WM_OPEN_WAV_FILE_ALT,
                             WM_ADD_STATISTICS_ROW, WM_NEW_STATISTICS_LIST},
                            {ID_AIRPORT, ID_MONITOR_POINT, ID_FLIGHT_INFO, ID_FLIGHT_EVENTS, ID_REPORT_INFO,
                             ID_IMPORT_FLIGHT},
                            {DocViewRequest::EventDetail, DocViewRequest::Leq, DocViewRequest::Db31470}};
  EXPECT_EQ(viewregistry::MissingOpeners(added),
            (std::vector<std::string>{
                "document template 3 not registered", "document template 4 registered twice",
                "no opener for message " + std::to_string(WM_OCT_RESULT),
                "no opener for command " + std::to_string(ID_SHOW_EVENT),
                "no opener for document request " + std::to_string(int(DocViewRequest::Oct))}));
  EXPECT_EQ(viewregistry::MissingOpeners({}).front(), "no document template");
}

TEST_F(Composition, TheStartFindsEveryServiceInstalled) {
  // Both removals come first so that the count starts from nothing installed, whatever ran before.
  RemoveShellServices();
  SetAnalysisTypeDialog(nullptr);
  EXPECT_EQ(MissingServices().size(), 4u);
  CTarvexApp::InstallServices();  // what the composition root set
  EXPECT_EQ(MissingServices(), std::vector<std::string>{});
  // The services are taken out again so that later tests do not run with them installed.
  RemoveShellServices();
  SetAnalysisTypeDialog(nullptr);
}

TEST_F(Composition, AnOpenerAddedTwiceIsRefused) {
  // A second library answering the same message or command would silently take its place.
  auto none = [](CMainFrame&, unsigned, AppWParam, AppLParam) -> AppResult { return 1; };
  // RegisterProgramViews already gave this message, the command and the request below their
  // openers, so each attempt here is the second one.
  EXPECT_THROW(viewregistry::AddMessageOpener(WM_OPEN_LOG_FILE, none), std::logic_error);
  EXPECT_THROW(viewregistry::AddCommandOpener(ID_AIRPORT, "OnAirPort", [](CMainFrame&) {}), std::logic_error);
  EXPECT_THROW(viewregistry::AddRequestOpener(viewregistry::DocViewRequest::Leq,
                                              [](CMainFrame&, const viewregistry::DocViewArgs&) {}),
               std::logic_error);
  // A template number taken twice stops the start.
  viewregistry::AddTemplate(kCurveTemplate, 128, [] { return nullptr; });
  // AddTemplate itself accepts the duplicate; the clash shows when the list is read. The registry
  // stays in this state, so a test that reads Templates() has to run before this one.
  EXPECT_THROW(viewregistry::Templates(), std::logic_error);
}
