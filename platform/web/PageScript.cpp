/*
 * Turns paths, names and argument texts into the URLs and script source a page is given, and
 * splits the text a page sends back. Names are checked in both directions: unless the function
 * name is a plain identifier, BuildScriptCall returns an empty string and ParsePageCallback
 * returns no value. The script from ClientObjectScript joins its pieces with U+001F, the character
 * ParsePageCallback splits on, so the two must change together.
 */
#include "platform/web/PageScript.h"

#include <cstdio>

#include "platform/os/Paths.h"

namespace tarvex::web {

std::string FileUrl(const std::filesystem::path& path) {
  std::string out = "file://";
  // Bytes are taken unsigned: as a negative char, 0xE6 would be widened to FFFFFFE6 and cut short
  // by the buffer below.
  for (unsigned char c : path.generic_string()) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (keep) {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string GetMapPageUrl() { return FileUrl(tarvex::os::ProgramFolder() / "map.html"); }

namespace {
bool IsIdentifier(const std::string& name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
    // Digits count only after the first character: "a1" passes, "1a" does not.
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}
}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04X", c);
          out += hex;
        } else if (c == 0xE2 && i + 2 < text.size() && (unsigned char)text[i + 1] == 0x80 &&
                   ((unsigned char)text[i + 2] == 0xA8 || (unsigned char)text[i + 2] == 0xA9)) {
          // U+2028 and U+2029 end a line in older script engines.
          out += (unsigned char)text[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
          // Skips the sequence's last two bytes; the loop's own step passes the first.
          i += 2;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::string BuildScriptCall(const std::string& name, const std::vector<std::string>& args) {
  // The name enters the script unquoted, so anything but an identifier could change what is run.
  if (!IsIdentifier(name)) return {};
  std::string call = name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) call += (i ? "," : "") + JsonString(args[i]);
  return call + ")";
}

std::optional<PageCallback> ParsePageCallback(const std::string& message) {
  PageCallback cb;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    // Empty pieces are kept: "m", separator, separator gives method "m" and two empty arguments.
    // An empty message gives an empty method, refused below.
    std::size_t at = message.find('\x1f', start);
    std::string piece = message.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (first) cb.method = piece, first = false;
    else cb.args.push_back(piece);
    if (at == std::string::npos) break;
    start = at + 1;
  }
  if (!IsIdentifier(cb.method)) return std::nullopt;
  return cb;
}

// The handler and method names go into the script unescaped as property names, so callers must
// pass plain identifiers.
std::string ClientObjectScript(const std::string& handler, const std::vector<std::string>& methods) {
  // The browser's own handler list first: it holds the handler on every page at once.
  // The handler is looked up at each call: it may be registered after the object was made.
  std::string s = "(function(){function send(n,a){var w=window.webkit&&window.webkit.messageHandlers;"
                  "var h=(w&&w." + handler + ")||window." + handler + ";if(!h)return;var p=[n];"
                  "for(var i=0;i<a.length;i++)p.push(String(a[i]));h.postMessage(p.join('\\u001f'));}"
                  "return {";
  for (std::size_t i = 0; i < methods.size(); ++i)
    s += (i ? "," : "") + methods[i] + ":function(){send(" + JsonString(methods[i]) + ",arguments);}";
  return s + "};})()";
}

}  // namespace tarvex::web
