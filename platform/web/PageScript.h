#pragma once
// The text side of the web bridge, without the toolkit: file URLs of local pages, script calls
// built with JSON-escaped text arguments, and the callback messages that pages send back.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::web {

// A file URL for an absolute path: "file://" + the path with every byte outside the URL's
// unreserved characters and '/' percent-encoded (spaces, '#', '%', non-ASCII UTF-8).
std::string FileUrl(const std::filesystem::path& path);

// The program's map page beside the executable, as a file URL.
std::string GetMapPageUrl();

// Script text that calls function `name` with the text arguments in order, each a JSON string.
// Empty when name is not a plain script identifier (the call is refused, nothing is run).
std::string BuildScriptCall(const std::string& name, const std::vector<std::string>& args);

// A JSON string literal of a UTF-8 text ("", with quote, backslash, control characters and the
// two script line separators escaped).
std::string JsonString(const std::string& text);

// One callback of a page: the method name and its arguments as texts. The page sends them as
// one text, the pieces separated by the unit separator U+001F.
struct PageCallback {
  std::string method;
  std::vector<std::string> args;
};
std::optional<PageCallback> ParsePageCallback(const std::string& message);

// The script of the client object that the program hands to a page: an object whose methods
// send a callback to the message handler `handler`.
std::string ClientObjectScript(const std::string& handler, const std::vector<std::string>& methods);

}  // namespace tarvex::web
