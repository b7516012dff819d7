# The controls of the airport-noise views: the rules of the report grid with hyperlinks in its
# cells, of the completion list and of the slot buttons' picture (no wx), and the wx controls.
airportviews_core(
  controls/HyperlinkText.cpp
  controls/ReportGridModel.cpp
  controls/AutoCompleteList.cpp
  controls/CrossPicture.cpp)
airportviews_ui(
  ui/controls/HyperlinkGrid.cpp
  ui/controls/GdipButton.cpp
  ui/controls/ACEdit.cpp)
airportviews_tests(tests/ControlsTest.cpp)
