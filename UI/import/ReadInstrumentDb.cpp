// The maker's measurement database: the import command (32854) that lists the measuring
// points and asks for a point and a day, and the reader of file-type code 23 that fetches the
// point's levels of that day. The point's table is named only when the point came from the
// point list, as a quoted identifier; the day's bounds are bound parameters.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>

#include "document/DocServices.h"
#include "document/FileRead.h"
#include "import/Readers.h"
#include "foundation/AppMessages.h"
#include "foundation/AppSettings.h"
#include "foundation/OdrinODBCconn.h"
#include "import/InstrumentDb.h"
#include "import/ReaderSupport.h"
#include "platform/odbc/Odbc.h"
#include "platform/os/Paths.h"
#include "platform/os/Profile.h"
#include "platform/os/Registry.h"

using namespace tarvex::readers;

namespace {

constexpr const char* kNotInstalled = "无法读取测点列表，请检查是否已正确安装3470E管理软件！";
constexpr const char* kNoData = "数据库中没有可读取的数据，请检查是否已正确安装3470E管理软件！";
constexpr const char* kNoRows = "该测点在所选日期内没有数据！";
// The cause in Chinese; the driver's own words follow in brackets.
constexpr const char* kReadError = "数据库没能读到末尾";
constexpr const char* kNoPoint = "无测点";
// The login's section of the settings file, and the longest value a login takes (less one).
constexpr const char* kLoginSection = "InstrumentDb";
constexpr std::size_t kMaxLoginBytes = 256;

// A login value: the user's own (the registry store), else the settings file's, else the one
// shipped beside the program. Empty when none is set.
std::string LoginValue(const char* key, const char* iniKey) {
  std::string value;
  if (tarvex::os::RegGetString(key, "", value) == tarvex::os::RegStatus::Ok && !value.empty())
    return value;
  AppSettings::ReadIniString(kLoginSection, iniKey, "", value);
  if (!value.empty()) return value;
  return tarvex::os::GetPrivateProfileString(kLoginSection, iniKey, "", 1000,
                                             tarvex::os::ProgramFolder() / "setting.ini");
}

// Why a login value cannot be used (empty when it can); name says which one it is.
std::string LoginFault(const std::string& value, const char* name) {
  if (value.empty()) return std::string(name) + "没有设置";
  if (value.size() >= kMaxLoginBytes) return std::string(name) + "长于 " + std::to_string(kMaxLoginBytes - 1) + " 字节";
  return {};
}

std::tm LocalParts(std::int64_t time) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm parts{};
  localtime_r(&t, &parts);
  return parts;
}

std::string FormatLocal(std::int64_t time, const char* format) {
  std::tm parts = LocalParts(time);
  char text[64];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

}  // namespace

InstrumentDbLogin ReadInstrumentDbLogin() {
  InstrumentDbLogin login{LoginValue(kInstrumentDbUserKey, "User"),
                          LoginValue(kInstrumentDbPasswordKey, "Password"), {}};
  std::string fault = LoginFault(login.user, "登录名");
  if (fault.empty()) fault = LoginFault(login.password, "密码");
  if (!fault.empty()) {
    login = {};
    login.refusal = "无法登录仪器数据库：" + fault + "，请在设置中改正。";
  }
  return login;
}

std::string InstrumentDbConnectionString(const InstrumentDbLogin& login) {
  if (!login.refusal.empty()) return {};  // no connection is tried
  return "DSN=ZiZO;UID=" + tarvex::odbc::QuoteAttribute(login.user) +
         ";PWD=" + tarvex::odbc::QuoteAttribute(login.password);
}

void InstrumentDbDayBounds(std::int64_t day, std::string& first, std::string& last) {
  // Without a fraction: a text column's "00:00:00.00" sorts below "00:00:00.000".
  first = FormatLocal(day, "%Y-%m-%d 00:00:00");
  last = FormatLocal(day, "%Y-%m-%d 23:59:59.999");
}

std::string InstrumentDbSpanText(std::int64_t first, std::int64_t last) {
  long long span = std::max<long long>(0, last - first);
  char text[32];
  std::snprintf(text, sizeof text, "%dh%dm%ds", static_cast<int>(span % 86400 / 3600),
                static_cast<int>(span % 3600 / 60), static_cast<int>(span % 60));
  return text;
}

bool ListInstrumentDbPoints(std::vector<std::string>& points) {
  points.clear();
  const InstrumentDbLogin login = ReadInstrumentDbLogin();
  if (!login.refusal.empty()) {
    DocMessageBox(login.refusal);
    return false;
  }
  COdrinODBCconn conn(InstrumentDbConnectionString(login));
  if (!conn.OpenRecordset(0,
                          "select * from measureinfo where MODEL = 'NX3470F' OR MODEL = "
                          "'NX3470E'")) {
    DocMessageBox(kNotInstalled);
  }
  while (!conn.IsEOF()) {
    std::string name;
    if (!conn.GetFieldValue(0, name)) break;
    points.push_back(name);
    conn.MoveNext();
  }
  conn.CloseRecordset();
  return true;
}

std::vector<std::string> InstrumentDbOffer(const std::vector<std::string>& points) {
  if (points.empty()) return {kNoPoint};
  return points;
}

int tarvex::readers::ReadInstrumentDb(FileRead& read) {
  COdrinODBCconn conn(InstrumentDbConnectionString(ReadInstrumentDbLogin()));
  std::string first, last;
  const FileRead::DbSource& db = read.Db();
  InstrumentDbDayBounds(db.day, first, last);
  // Only a point of the list read from the database names a table.
  if (std::find(db.pointList.begin(), db.pointList.end(), db.point) == db.pointList.end()) {
    DocMessageBox(kNoData);
    return 0;
  }
  const std::string table = tarvex::odbc::QuoteIdentifier("real_" + db.point);
  const std::vector<std::string> bounds = {first, last};
  if (!conn.OpenRecordset(0, "select count(*) from " + table + " where DataTime between ? and ?",
                          bounds)) {
    DocMessageBox(kNoData);
    return 0;
  }
  std::string countText;
  conn.GetFieldValue(0, countText);
  read.SetReadTotal(std::max(0LL, std::atoll(countText.c_str())));
  read.SetReadProgress(0);
  conn.CloseRecordset();
  // The rows in time order, whatever order the database keeps them in: the samples are stamped
  // and the measurement's start and span taken from the first and the last row.
  if (!conn.OpenRecordset(0, "select * from " + table + " where DataTime between ? and ? order by DataTime",
                          bounds)) {
    DocMessageBox(kNoData);
    return 0;
  }
  BeginRead(read);
  // A level-time measurement of one quantity; its start, span and rate are its rows'.
  read.SetColumnNames({"Leq"});
  read.SetBandLayout(1, 0, 0);
  read.SetRecordKind(1);
  read.ResetColumnExtremes(0, 36);
  if (conn.IsEOF()) DocMessageBox(kNoRows);
  CDateObject work;
  while (!conn.IsEOF()) {
    std::string timeText;
    COdrinODBCconn::Variant level;
    if (!conn.GetFieldValue(2, timeText) ||
        !conn.GetFieldValue(4, level, COdrinODBCconn::kDouble)) {
      DocMessageBox(std::string(kReadError) + "（" + conn.GetLastError() + "）");
      break;
    }
    const float value =
        std::holds_alternative<double>(level) ? static_cast<float>(std::get<double>(level)) : 0;
    UpdateExtremes(read, 0, value);
    const std::string stamp = timeText.substr(0, 22);
    work.SetColumn(0, value);
    const int hundredths = stamp.size() > 20 ? std::atoi(stamp.c_str() + 20) : 0;
    try {
      AppendSample(read, work, ParseDateTimeText(stamp), hundredths);
    } catch (const std::bad_alloc&) {
      DocMessageBox(tarvex::readers::kMemoryText);
      break;
    }
    conn.MoveNext();
    read.AdvanceProgress(1);
    if (conn.RowFailed()) {
      DocMessageBox(std::string(kReadError) + "（" + conn.GetLastError() + "）");
      break;
    }
  }
  read.RetypeFile(21);
  conn.CloseRecordset();
  return 1;
}
