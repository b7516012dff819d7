/*
 * Looks up texts by number in a map built on first use from the entries of tarvex_strings_all.inc;
 * LoadStr gives an empty string for an unknown id.
 */
#include "foundation/StringTable.h"

#include <unordered_map>

namespace {

const std::unordered_map<unsigned, const char*>& Table() {
  static const std::unordered_map<unsigned, const char*> table = {
#define TARVEX_STRING(id, text) {static_cast<unsigned>(id), text},
#include "tarvex_strings_all.inc"
#undef TARVEX_STRING
  };
  return table;
}

}  // namespace

std::string LoadStr(unsigned id) {
  auto it = Table().find(id);
  return it == Table().end() ? std::string() : std::string(it->second);
}

bool HasStr(unsigned id) { return Table().count(id) != 0; }
