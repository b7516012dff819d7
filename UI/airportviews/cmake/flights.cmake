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
