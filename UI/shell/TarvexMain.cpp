/*
 * Supplies the program's entry point, which creates and runs CTarvexApp.
 */
#include "shell/TarvexApp.h"

wxIMPLEMENT_APP(CTarvexApp);
