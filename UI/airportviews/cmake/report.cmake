# The daily report view: its sink of the report engine, its rules and presenter.
airportviews_core(ReportEvent.cpp ReportViewRules.cpp ReportPresenter.cpp)
airportviews_tests(tests/ReportEventTest.cpp tests/ReportPresenterTest.cpp)
# The report engine's library, linked once the targets exist.
cmake_language(DEFER CALL target_link_libraries tarvex_airportviews PUBLIC tarvex_platform_report)
# The report window and its card list.
airportviews_ui(ui/CardView.cpp ui/ReportView.cpp)
airportviews_gui_tests(ui/tests/ReportViewGuiTest.cpp)
airportviews_host_steps(ui/tests/host/ReportSteps.cpp)
cmake_language(DEFER CALL target_link_libraries tarvex_airportviews_ui PUBLIC tarvex_platform_report_ui)
