# The airport and monitoring-point forms, the map bridge, saving events as flight events and
# the batch deletion of unlinked flights.
airportviews_core(AirportPresenter.cpp)
airportviews_ui(ui/AirPortView.cpp)
airportviews_tests(tests/AirportPresenterTest.cpp)
airportviews_core(MonitorPointPresenter.cpp)
airportviews_ui(ui/MonitorPointView.cpp)
airportviews_host_steps(ui/tests/host/MapSteps.cpp)
airportviews_tests(tests/MonitorPointPresenterTest.cpp)
