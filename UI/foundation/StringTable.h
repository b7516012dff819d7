#pragma once
// The program's string table: texts by resource id, UTF-8. Each subsystem keeps its own ids
// in UI/res/strings/<subsystem>.inc as TARVEX_STRING(id, "text") lines.
#include <string>

// The text of string id, or an empty string when the table has no such id.
std::string LoadStr(unsigned id);

// True when the table holds id.
bool HasStr(unsigned id);
