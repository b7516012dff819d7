/*
 * Turns a template's text into a ReportTemplate in one pass over its lines, and fills a cell's
 * placeholders with values later on. LoadReportTemplate reads the file and passes its bytes to
 * ParseReportTemplate, which runs a Parser made for that one call. The parser hands a line to the
 * handler of the section it stands in; the handlers fill one shared template and throw a
 * TemplateError at the first fault. ExpandCell reads braces by the same rules as the parser's
 * check, but lets a faulty cell through instead of throwing.
 */
#include "platform/report/ReportTemplate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace tarvex::report {

namespace {

// The result is a view into the argument, so it must not outlive that text. Taking off '\r' lets
// files with CRLF line ends parse, as Run splits at '\n' alone.
std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r";
  const auto b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Plain ASCII ranges keep the locale out of it. A valid name holds no '}', '|' or blank, so it can
// stand in a placeholder or a column line without being cut.
bool ValidName(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// True when text is well-formed UTF-8.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int more = 0;
    if (c < 0x80) more = 0;
    else if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if (c >= 0xE0 && c <= 0xEF) more = 2;
    else if (c >= 0xF0 && c <= 0xF4) more = 3;
    else return false;
    // Keeps text[i + k] in range: a three-byte lead at index 4 of a 6-byte text gives 4 + 2 >= 6
    // and is refused as cut off.
    if (i + more >= text.size() && more > 0) return false;
    for (int k = 1; k <= more; ++k) {
      const unsigned char t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

std::optional<double> ParseNumber(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "9pt" is refused because parsing stops at 'p'. from_chars
  // also accepts "inf" and "nan", which isfinite turns away.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

enum class Section { None, Report, Parameters, Header, Detail, Footer };

// One parser serves one text: its line counter, seen sections and template are not reset, and Run
// moves the template out at the end.
class Parser {
 public:
  explicit Parser(std::string_view source) : m_source(source) {}

  ReportTemplate Run(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Runs before the first line is counted, so the message carries no line number.
    if (!IsUtf8(text)) Fail("不是 UTF-8 文本");
    std::size_t pos = 0;
    // With <= an empty text still passes through once as a blank line; the last line sets pos to
    // size + 1, which ends the loop.
    while (pos <= text.size()) {
      ++m_line;
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      Line(Trim(text.substr(pos, end - pos)));
      pos = end + 1;
    }
    m_line = 0;
    if (m_seen.count("detail") == 0) Fail("没有 [detail] 节");
    const bool printed = std::any_of(m_t.columns.begin(), m_t.columns.end(),
                                     [](const TemplateColumn& c) { return c.widthMm > 0; });
    if (!printed) Fail("[detail] 节没有可打印的列");
    // Placeholders are checked once every parameter is known, so the sections may come in any
    // order.
    for (const auto& [line, cell] : m_cells) CheckPlaceholders(line, cell);
    return std::move(m_t);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    std::string message = std::string(m_source);
    if (m_line > 0) message += " 第 " + std::to_string(m_line) + " 行";
    throw TemplateError(message + "：" + what);
  }
  [[noreturn]] void FailAt(int line, const std::string& what) {
    m_line = line;
    Fail(what);
  }

  void Line(std::string_view line) {
    if (line.empty() || line[0] == ';' || line[0] == '#') return;
    if (line.front() == '[') {
      // Also stops a lone "[": past this check the line has at least two characters, so size() - 2
      // cannot wrap around.
      if (line.back() != ']') Fail("节名缺少 ]");
      const std::string name(Trim(line.substr(1, line.size() - 2)));
      static const std::map<std::string, Section> kSections = {
          {"report", Section::Report}, {"parameters", Section::Parameters},
          {"header", Section::Header}, {"detail", Section::Detail},
          {"footer", Section::Footer}};
      const auto it = kSections.find(name);
      if (it == kSections.end()) Fail("未知的节 [" + name + "]");
      if (!m_seen.insert(name).second) Fail("节 [" + name + "] 重复");
      m_section = it->second;
      return;
    }
    // Reached only by lines that are neither blank, comment nor heading. A header or footer text
    // therefore cannot begin with '[', ';' or '#', and blank lines add nothing to the page though
    // they count as lines.
    switch (m_section) {
      case Section::None: Fail("内容不在任何节中");
      case Section::Report: ReportKey(line); break;
      case Section::Parameters: Parameter(line); break;
      case Section::Header: m_t.header.push_back(TextLine(line)); break;
      case Section::Detail: Column(line); break;
      case Section::Footer: m_t.footer.push_back(TextLine(line)); break;
    }
  }

  // Splits at the first '=', so "title = a=b" gives the title "a=b". A key given twice is no
  // fault; the later value wins.
  void ReportKey(std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) Fail("应为 键 = 值");
    const std::string key(Trim(line.substr(0, eq)));
    const std::string value(Trim(line.substr(eq + 1)));
    if (key == "title") {
      m_t.title = value;
    } else if (key == "paper") {
      if (value != "A4" && value != "A3") Fail("纸张应为 A4 或 A3：" + value);
      m_t.paper = value;
    } else if (key == "orientation") {
      if (value != "portrait" && value != "landscape")
        Fail("方向应为 portrait 或 landscape：" + value);
      m_t.landscape = value == "landscape";
    } else if (key == "font") {
      if (value.empty()) Fail("字体名为空");
      m_t.font = value;
    } else if (key == "size") {
      const auto size = ParseNumber(value);
      if (!size || *size < 4 || *size > 72) Fail("字号应为 4 到 72 之间的数：" + value);
      m_t.fontSize = *size;
    } else {
      Fail("未知的键 " + key);
    }
  }

  void Parameter(std::string_view line) {
    const std::string name(line);
    if (!ValidName(name)) Fail("参数名无效：" + name);
    if (std::find(m_t.parameters.begin(), m_t.parameters.end(), name) != m_t.parameters.end())
      Fail("参数 " + name + " 重复");
    m_t.parameters.push_back(name);
  }

  TemplateLine TextLine(std::string_view line) {
    TemplateLine result;
    std::size_t pos = 0;
    // A line without "||" becomes one cell, and a line ending in "||" gets an empty last cell,
    // since substr at the very end yields an empty view.
    while (true) {
      const auto bar = line.find("||", pos);
      result.cells.emplace_back(Trim(line.substr(pos, bar == std::string_view::npos
                                                           ? std::string_view::npos
                                                           : bar - pos)));
      m_cells.emplace_back(m_line, result.cells.back());
      if (bar == std::string_view::npos) break;
      pos = bar + 2;
    }
    return result;
  }

  // A single '|' separates here, so a caption cannot contain one. A width of 0 passes, because
  // such a field holds values without being printed.
  void Column(std::string_view line) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (true) {
      const auto bar = line.find('|', pos);
      parts.emplace_back(Trim(line.substr(pos, bar == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : bar - pos)));
      if (bar == std::string_view::npos) break;
      pos = bar + 1;
    }
    if (parts.size() != 3) Fail("明细列应为 字段名 | 列标题 | 列宽");
    if (!ValidName(parts[0])) Fail("字段名无效：" + parts[0]);
    for (const auto& c : m_t.columns)
      if (c.field == parts[0]) Fail("字段 " + parts[0] + " 重复");
    const auto width = ParseNumber(parts[2]);
    if (!width || *width < 0 || *width > 1000) Fail("列宽应为 0 到 1000 之间的毫米数：" + parts[2]);
    m_t.columns.push_back(TemplateColumn{parts[0], parts[1], *width});
  }

  // Takes braces from left to right, doubled ones first: "{{{A}}}" is a literal "{", the
  // placeholder {A} and a literal "}". Names are not trimmed, so "{ A }" is undeclared, and so is
  // "{}", because ValidName lets no empty parameter in.
  void CheckPlaceholders(int line, const std::string& cell) {
    std::size_t i = 0;
    while (i < cell.size()) {
      if (cell.compare(i, 2, "{{") == 0 || cell.compare(i, 2, "}}") == 0) {
        i += 2;
      } else if (cell[i] == '{') {
        const auto close = cell.find('}', i + 1);
        if (close == std::string::npos) FailAt(line, "{ 没有对应的 }");
        const std::string name = cell.substr(i + 1, close - i - 1);
        if (std::find(m_t.parameters.begin(), m_t.parameters.end(), name) ==
            m_t.parameters.end())
          FailAt(line, "未声明的参数 {" + name + "}");
        i = close + 1;
      } else if (cell[i] == '}') {
        FailAt(line, "} 没有对应的 {");
      } else {
        ++i;
      }
    }
  }

  std::string_view m_source;
  // Counts from 1; 0 means that no line is to be named.
  int m_line = 0;
  Section m_section = Section::None;
  std::set<std::string> m_seen;
  // The header and footer cells with the lines they came from, kept for CheckPlaceholders, which
  // runs when m_line no longer points at them.
  std::vector<std::pair<int, std::string>> m_cells;
  ReportTemplate m_t;
};

}  // namespace

ReportTemplate ParseReportTemplate(std::string_view text, std::string_view source) {
  return Parser(source).Run(text);
}

ReportTemplate LoadReportTemplate(const std::filesystem::path& file) {
  // Parse faults name the file without its folder, while read faults give the whole path. The
  // parser holds only a view of this string, which lives until the call returns.
  const std::string name = file.filename().string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw TemplateError("无法读取报表模板 " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw TemplateError("无法读取报表模板 " + file.string());
  return ParseReportTemplate(text.str(), name);
}

std::string ExpandCell(std::string_view cell, const std::map<std::string, std::string>& values) {
  std::string out;
  std::size_t i = 0;
  while (i < cell.size()) {
    if (cell.substr(i, 2) == "{{" || cell.substr(i, 2) == "}}") {
      out += cell[i];
      i += 2;
    } else if (cell[i] == '{') {
      const auto close = cell.find('}', i + 1);
      if (close == std::string_view::npos) {
        // An unclosed '{' and what follows it are copied as they stand.
        out += cell.substr(i);
        break;
      }
      const auto it = values.find(std::string(cell.substr(i + 1, close - i - 1)));
      // A name without a value leaves nothing in its place. A value's own braces are not expanded,
      // as it goes straight to the output.
      if (it != values.end()) out += it->second;
      i = close + 1;
    } else {
      out += cell[i++];
    }
  }
  return out;
}

}  // namespace tarvex::report
