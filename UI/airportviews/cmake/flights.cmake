# Flights, flight import, flight events and their details.
airportviews_core(
  FlightTexts.cpp
  FlightViewLinks.cpp
  FlightInfoPresenter.cpp
  FlightDetailPresenter.cpp
  FightEventsPresenter.cpp
  FlightEventDetailPresenter.cpp
  FlightNoPresenter.cpp
  ImportFlightPresenter.cpp)
airportviews_tests(tests/FlightTextsTest.cpp tests/FlightPresentersTest.cpp)
airportviews_ui(
  ui/FlightOpeners.cpp
  ui/FlightInfoView.cpp
  ui/FlightDetailView.cpp
  ui/FightEventsView.cpp
  ui/FlightEventDetailView.cpp
  ui/ImportFlightDlg.cpp
  ui/FlightNoDlg.cpp)
airportviews_gui_tests(ui/tests/FlightViewsGuiTest.cpp)
airportviews_host_steps(ui/tests/host/FlightSteps.cpp)
