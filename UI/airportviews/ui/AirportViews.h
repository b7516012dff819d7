#pragma once
// The airport views as the shell knows them: their document templates, the openers of the
// menu commands that open them (and the flight import dialog), and the opener that the
// save-events dialog uses, added to the shell's view registry.

// The airport views' document templates.
constexpr int kAirportTemplate = 12;
constexpr int kMonitorPointTemplate = 13;
constexpr int kFlightEventsTemplate = 14;
constexpr int kFlightEventDetailTemplate = 15;
constexpr int kFlightInfoTemplate = 16;
constexpr int kFlightDetailTemplate = 17;
constexpr int kReportTemplate = 18;

void RegisterAirportViews();
