#pragma once
// The program's composition root: every view library's part of the shell's view registry, the
// answers that take more than one view library, and the services the core asks of the user
// interface.

// Fills the view registry (each view library registers its own views and openers) and sets
// what the application installs once its main frame is there. Called once, before the
// application object starts (the program's main, the test host).
void RegisterProgramViews();
