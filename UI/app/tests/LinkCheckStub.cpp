// A library's link check stands in for a program: the one function that every program defines
// for the libraries (the application accessor that wxIMPLEMENT_APP gives) is defined here, weak,
// so that it is the only symbol a library may take from the program. It is never called.
#include <cstdlib>

class CTarvexApp;

__attribute__((weak)) CTarvexApp& wxGetApp() { std::abort(); }
