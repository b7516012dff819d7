#pragma once
// The openers of the flight detail view and of the flight-event detail view: each makes its
// record current (an error box when it is gone), then refreshes and activates the document's
// open view, or creates one beside the caller.
#include <string>

class CView;

// The flight detail view of the caller's document for the flight.
void ShowFlightDetail(CView* caller, const std::string& fid);
// The flight-event detail view of the caller's document for the event source, with the event
// eid selected when one is given.
void ShowFlightEventDetail(CView* caller, const std::string& sid, const std::string& eid = "");
// The same from a dialog without a view: the first open flight-event detail view of any
// document, or a new one for the document of the active child frame; a source that is gone is
// reported with "数据异常，请重新操作".
void ShowFlightEventDetailFromDialog(const std::string& sid);
