# The airport and monitoring-point forms, the map bridge, saving events as flight events and
# the batch deletion of unlinked flights.
airportviews_core(AirportPresenter.cpp)
airportviews_ui(ui/AirPortView.cpp)
airportviews_tests(tests/AirportPresenterTest.cpp)
