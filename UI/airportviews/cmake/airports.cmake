# The airport and monitoring-point forms, the map bridge, saving events as flight events and
# the batch deletion of unlinked flights.
airportviews_core(AirportPresenter.cpp)
airportviews_ui(ui/AirPortView.cpp)
airportviews_tests(tests/AirportPresenterTest.cpp)
airportviews_core(MonitorPointPresenter.cpp)
airportviews_ui(ui/MonitorPointView.cpp)
airportviews_host_steps(ui/tests/host/MapSteps.cpp)
airportviews_tests(tests/MonitorPointPresenterTest.cpp)
airportviews_core(ChooseMonitorPointPresenter.cpp)
airportviews_ui(ui/ChooseMonitorPointDlg.cpp)
airportviews_tests(tests/ChooseMonitorPointTest.cpp)
airportviews_core(FlightBatchDeletePresenter.cpp)
airportviews_ui(ui/FlightBatchDeleteDlg.cpp)
airportviews_tests(tests/FlightBatchDeleteTest.cpp)
# Real keys and the real clipboard for the gui tests of every airport view.
airportviews_host_steps(ui/tests/host/InputSteps.cpp)
# The check of every airport window's layout as the user sees it.
airportviews_host_steps(ui/tests/host/LayoutSteps.cpp)
airportviews_gui_tests(ui/tests/LayoutGuiTest.cpp)
