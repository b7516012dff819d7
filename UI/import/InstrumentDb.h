#pragma once
// The maker's measurement database, published as the ODBC data source "ZiZO": its login, and
// what the import command needs of the user interface.
#include <cstdint>
#include <string>
#include <vector>

class FileRead;

// The login: user and password are settings of the per-user registry store, the default
// values of the keys below; where the store has none, the keys User and Password of section
// InstrumentDb of the settings file (setting.ini), where the shipped file has the maker's
// default login. A value that is missing or of 256 bytes or more is refused: refusal then says
// why, and no connection is tried. Never logged or shown.
struct InstrumentDbLogin {
  std::string user;
  std::string password;
  std::string refusal;
};
constexpr const char* kInstrumentDbUserKey = "Software\\Vovazividizida\\SqlName";
constexpr const char* kInstrumentDbPasswordKey = "Software\\Vovazividizida\\SqlPass";
InstrumentDbLogin ReadInstrumentDbLogin();
// "DSN=ZiZO;UID=...;PWD=..." with each value quoted when it holds a separator; empty for a
// refused login.
std::string InstrumentDbConnectionString(const InstrumentDbLogin& login);

// The import command's dialogs.
class IInstrumentDbUi {
 public:
  virtual ~IInstrumentDbUi() = default;
  // Lets the user choose a measuring point of points and a day (a local time within it;
  // `day` comes preset). False on Cancel.
  virtual bool ChooseSource(const std::vector<std::string>& points, std::string& point,
                            std::int64_t& day) = 0;
  // Runs the read on a reading thread (tarvex::readers::ReadFile) and shows the file-reading
  // dialog until the read is done.
  virtual void RunFileRead(FileRead& read) = 0;
};

// The measuring points the database lists, into points (none, after a message saying why,
// when the list cannot be read). False (after a message) when the login is refused: no import.
bool ListInstrumentDbPoints(std::vector<std::string>& points);
// The points offered to the user: those listed, or the one entry "无测点" when none is.
std::vector<std::string> InstrumentDbOffer(const std::vector<std::string>& points);

// The bounds of the local day of `day`: "YYYY-MM-DD 00:00:00" and "YYYY-MM-DD 23:59:59.999".
void InstrumentDbDayBounds(std::int64_t day, std::string& first, std::string& last);
// The span between two times as "%dh%dm%ds" (hours within a day).
std::string InstrumentDbSpanText(std::int64_t first, std::int64_t last);
