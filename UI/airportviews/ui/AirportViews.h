#pragma once
// The airport views' document templates, added to the shell's view registry.
void RegisterAirportViews();
