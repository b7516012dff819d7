// A read is one change: the document takes a read whole or keeps what it had. A refused,
// damaged or cancelled read leaves the document and its views as they were; a second file
// into the same document gives what a fresh document gives; a file without a rate or start
// texts has them told from its rows.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/FileRead.h"
#include "import/DocReads.h"
#include "foundation/AppSettings.h"
#include "import/InstrumentDb.h"
#include "import/OpenDataFile.h"
#include "import/ReaderSupport.h"
#include "import/Readers.h"
#include "import/tests/LoaderTestFiles.h"
#include "import/tests/ReaderTestUtil.h"
#include "platform/excel/XlsxWriter.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/tests/OdbcTestDsn.h"

namespace fs = std::filesystem;

namespace {

std::string Data(const char* name) { return (fs::path(TARVEX_TEST_DATA_DIR) / name).string(); }

// Reads on the calling thread; cancel closes the file-reading dialog before the read runs.
struct OpenUi : IDataOpenUi {
  bool cancel = false;
  bool ChooseTextInstrument(int& choice) override {
    choice = 0;
    return true;
  }
  bool ChooseNxInstrument(int& code) override {
    code = 21;
    return true;
  }
  void RunFileRead(FileRead& read) override {
    read.Cancel(cancel);
    tarvex::readers::ReadFile(read);
  }
};

struct View : IOctView {
  explicit View(int event = -1) : key1(event) {}
  void OnDocumentChange(DocChange) override { ++updates; }
  void DestroyFrame() override { ++destroyed; }
  int GetKey1() const override { return key1; }
  int GetKey2() const override { return -1; }
  int key1;
  int updates = 0;
  int destroyed = 0;
};

// What the user sees of a document's data.
struct Seen {
  std::string path, fileName;
  int fileType, samples, band, column;
  float rate, firstValue;
  std::vector<std::string> texts, names;
  std::vector<int> eventStarts;
  bool operator==(const Seen&) const = default;
};

Seen SeenIn(const CTarvexDoc& doc) {
  Seen s{doc.Path(), doc.FileName(), doc.FileType(), doc.GetSampleCount(), doc.SelectedBand(),
         doc.AnalysedColumn(), doc.SampleRate(), 0, {}, doc.GetColumnNames(), {}};
  if (s.samples > 0) s.firstValue = doc.Samples().Value(0, std::size_t(doc.AnalysedColumn()));
  for (int k = 0; k < CTarvexDoc::kInfoTextCount; ++k) s.texts.push_back(doc.GetInfoText(k));
  for (const CEventObject& e : doc.Events()) s.eventStarts.push_back(e.m_start);
  return s;
}

// Every fact of a read's data, in words (all but the run log's channel).
std::vector<std::string> Described(const CTarvexDoc::FileData& d) {
  std::vector<std::string> t = {d.path, d.fileName, d.logPath, d.runLogPath};
  t.push_back("code " + std::to_string(d.fileType) + " rate " + std::to_string(d.sampleRate) + " bands " +
              std::to_string(d.bandCount) + " kind " + std::to_string(d.recordKind) + " band " +
              std::to_string(d.selectedBand) + " offset " + std::to_string(d.columnOffset) + " Ts " +
              std::to_string(d.integrationTime));
  t.insert(t.end(), d.infoText.begin(), d.infoText.end());
  t.insert(t.end(), d.columnNames.begin(), d.columnNames.end());
  for (int k = 0; k < CTarvexDoc::kColumns; ++k)
    t.push_back(std::to_string(d.colMax[k]) + "/" + std::to_string(d.colMin[k]));
  for (std::size_t i = 0; i < d.samples.size(); ++i) {
    std::string row = std::to_string(d.samples.Time(i)) + "." + std::to_string(d.samples.Hundredths(i)) + " " +
                      d.samples.TimeLabel(i);
    for (int k = 0; k < CDateObject::kMaxValueColumns; ++k) row += " " + std::to_string(d.samples.Value(i, k));
    t.push_back(row);
  }
  for (const CEventObject& e : d.events)
    t.push_back(std::to_string(e.m_start) + "-" + std::to_string(e.m_end) + " " + e.m_startTime + " " +
                e.m_endTime + " " + std::to_string(e.m_included) + " " + std::to_string(e.m_detectMax) + "@" +
                std::to_string(e.m_detectMaxIndex));
  return t;
}

// An analysed workbook of one-third-octave bands (code 11) whose rows lie half a second apart
// from 2024-05-01 12:00:00: no rate, no start texts in it.
std::string HalfSecondWorkbook(const fs::path& path, int rows) {
  tarvex::excel::XlsxWriter writer(path);
  const int sheet = writer.AddSheet("1_3OCT_Analyzed");
  const char* const names[] = {"Measure Time", "Integral Time", "50Hz", "63Hz", "80Hz", "100Hz", "125Hz",
                               "160Hz", "200Hz", "250Hz", "315Hz", "400Hz", "500Hz", "630Hz", "800Hz",
                               "1kHz", "1k25Hz", "1k6Hz", "2kHz", "2k5Hz", "3k15Hz", "4kHz", "5kHz",
                               "6k3Hz", "8kHz", "10kHz"};
  for (int c = 0; c < 26; ++c) writer.WriteText(sheet, 0, c, names[c]);
  for (int r = 1; r <= rows; ++r) {
    char time[40];
    const int half = r - 1;
    std::snprintf(time, sizeof time, "2024-05-01 12:%02d:%02d.%s", half / 120, half / 2 % 60,
                  half % 2 ? "50" : "00");
    writer.WriteText(sheet, r, 0, time);
    writer.WriteText(sheet, r, 1, "1s");
    for (int c = 2; c < 26; ++c) writer.WriteNumber(sheet, r, c, 40 + c + (r % 7));
  }
  std::string error;
  EXPECT_TRUE(writer.Close(&error)) << error;
  return path.string();
}

// Closes the file-reading dialog at the at-th look the read takes at its cancel, or just after
// the read when it takes fewer looks (0: never; the looks are only counted), and tells whether
// the reader itself ended as done after the dialog closed. Answers the instrument dialogs with
// code and the database's dialog with the point P1 on 2013-05-06.
struct CloseAtLook : IDataOpenUi, IInstrumentDbUi {
  int code = 0;
  int at = 0;
  int looks = 0;
  bool doneAfterClose = false;

  bool ChooseTextInstrument(int& choice) override {
    choice = code == 20 ? 1 : 0;
    return true;
  }
  bool ChooseNxInstrument(int& chosen) override {
    chosen = code;
    return true;
  }
  bool ChooseSource(const std::vector<std::string>&, std::string& point, std::int64_t& day) override {
    point = "P1";
    day = doctest::LocalTime(2013, 5, 6, 12, 0, 0);
    return true;
  }
  void RunFileRead(FileRead& read) override {
    Watch(read);
    tarvex::readers::RunRead(read, Reader(tarvex::readers::RunReader));
    After(read);
  }

  void Watch(FileRead& read) {
    looks = 0;
    doneAfterClose = false;
    read.WatchCancelLooks([this, &read] {
      if (++looks == at) read.Cancel(true);
    });
  }
  std::function<int(FileRead&)> Reader(std::function<int(FileRead&)> reader) {
    return [this, reader](FileRead& read) {
      const int result = reader(read);  // a reader that throws did not end as done
      if (at > 0 && looks >= at) doneAfterClose = result != 0;
      return result;
    };
  }
  void After(FileRead& read) {
    if (at > looks) read.Cancel(true);
  }
};

// The maker's database behind the SQLite ODBC driver (the data source "ZiZO"): point P1 with
// twelve rows on 2013-05-06, and the login in the user's settings.
void MakeInstrumentDb() {
  ASSERT_FALSE(odbc_test::SqliteDriver().empty()) << "the SQLite ODBC driver is missing";
  odbc_test::DefineDsn("ZiZO");
  tarvex::odbc::Connection db;
  ASSERT_TRUE(db.Open("DSN=ZiZO")) << db.LastError().state;
  for (const char* sql : {"drop table if exists measureinfo", "drop table if exists real_P1",
                          "create table measureinfo (name text, MODEL text)",
                          "create table real_P1 (id integer, kind text, DataTime text, note text, level real)",
                          "insert into measureinfo values ('P1', 'NX3470E')"})
    ASSERT_TRUE(db.ExecuteDirect(sql)) << sql;
  auto level = db.Prepare("insert into real_P1 values (?, 'L', ?, '', ?)");
  for (int i = 0; i < 12; ++i) {
    char time[32];
    std::snprintf(time, sizeof time, "2013-05-06 10:00:%02d.00", i);
    ASSERT_TRUE(level->Execute({std::to_string(i + 1), time, std::to_string(50 + i)}));
  }
  AppSettings::WriteIniString("InstrumentDb", "User", "sa");
  AppSettings::WriteIniString("InstrumentDb", "Password", "735");
}

// The workbook with rows 11 and 21 of its sheet swapped in the file (read a second way, the
// whole sheet in memory).
std::string SwapTwoRows(const fs::path& from, const fs::path& to) {
  const fs::path program = to.parent_path() / "swap.py";
  std::ofstream(program) << "import re, zipfile, sys\n"
                            "src = zipfile.ZipFile(sys.argv[1])\n"
                            "dst = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
                            "for i in src.infolist():\n"
                            "    data = src.read(i)\n"
                            "    if i.filename == 'xl/worksheets/sheet1.xml':\n"
                            "        x = data.decode()\n"
                            "        a, b = re.findall(r'<row r=\"(?:11|21)\".*?</row>', x)\n"
                            "        data = x.replace(a, '@').replace(b, a).replace('@', b).encode()\n"
                            "    dst.writestr(i.filename, data)\n"
                            "dst.close()\n";
  const std::string command = "/usr/bin/python3 " + program.string() + " " + from.string() + " " + to.string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return to.string();
}

class ReadTransactionTest : public readertest::ReaderTest {
 protected:
  bool Open(const std::string& path, bool cancel = false) {
    ui.cancel = cancel;
    return OpenDataFile(doc, path, ui);
  }
  OpenUi ui;
};

}  // namespace

TEST_F(ReadTransactionTest, ARefusedOrCancelledReadLeavesTheDocumentAndEveryView) {
  ASSERT_TRUE(Open(Data("analysed_octave.xlsx")));
  ASSERT_EQ(doc.GetSampleCount(), 6);
  ASSERT_EQ(doc.Events().size(), 2u);
  View curve, list, spectrum(1), leq;
  for (View* v : {&curve, &list, &spectrum, &leq}) doc.AddView(v);
  const Seen before = SeenIn(doc);
  ASSERT_EQ(before.column, 11);
  ReaderTest::ui.owner.changes.clear();

  const fs::path cut = folder.path / "cut.xlsx";
  fs::copy_file(Data("analysed_octave.xlsx"), cut);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  const std::string noSheet = (folder.path / "third.xls").string();
  fs::copy_file(Data("analysed_third.xls"), noSheet);
  fs::copy_file(Data("analysed_third.xls"), folder.path / "good.xls");
  struct Case {
    const char* name;
    std::string path;
    bool cancel;
  } cases[] = {
      {"a damaged workbook", cut.string(), false},
      {"not a workbook", readertest::WriteGbk(folder.path / "corrupt.xlsx", std::string(3000, 'x')), false},
      {"a text export without rows", readertest::WriteGbk(folder.path / "empty.txt", "header only\r\n"), false},
      {"a good workbook, cancelled", (folder.path / "good.xls").string(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box.ClearAll();
    Open(c.path, c.cancel);
    EXPECT_EQ(Messages().empty(), c.cancel);
    EXPECT_EQ(SeenIn(doc), before);
    for (View* v : {&curve, &list, &spectrum, &leq}) {
      EXPECT_EQ(v->updates, 0);
      EXPECT_EQ(v->destroyed, 0);
    }
    EXPECT_TRUE(ReaderTest::ui.owner.changes.empty());
    EXPECT_TRUE(doc.ReadDone());
  }
  // The same workbook, not cancelled, is taken.
  box.ClearAll();
  ASSERT_TRUE(Open((folder.path / "good.xls").string()));
  EXPECT_EQ(doc.GetSampleCount(), 3);
  EXPECT_EQ(doc.FileType(), 11);
  for (View* v : {&curve, &list, &spectrum, &leq}) EXPECT_EQ(v->updates, 1);
  // One change, of the data: the owner of the views closes those of the results before.
  ASSERT_EQ(ReaderTest::ui.owner.changes.size(), 1u);
  EXPECT_TRUE(Touches(ReaderTest::ui.owner.changes[0].what, DocChange::Data));
  for (View* v : {&curve, &list, &spectrum, &leq}) doc.RemoveView(v);
}

TEST_F(ReadTransactionTest, AFileWithoutRateOrStartTextsHasThemFromItsRows) {
  // 40 rows half a second apart: 19.5 s from the first to the last, two rows a second.
  const std::string book = HalfSecondWorkbook(folder.path / "half.xlsx", 40);
  ASSERT_TRUE(Open(book));
  ASSERT_EQ(doc.GetSampleCount(), 40);
  EXPECT_FLOAT_EQ(doc.SampleRate(), 2.0f);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kStartDate), "2024-05-01");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kStartTime), "12:00:00");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kElapsedTime), "0h0m19s");
}

TEST_F(ReadTransactionTest, ASecondFileOfAnotherRateAndKindGivesWhatAFreshDocumentGives) {
  const std::string book = HalfSecondWorkbook(folder.path / "half.xlsx", 40);
  CTarvexDoc fresh;
  OpenUi freshUi;
  ASSERT_TRUE(OpenDataFile(fresh, book, freshUi));

  // First a run log of 100-ms rows (ten a second, its own band, texts and integration time),
  // with the statistics computed on it.
  ASSERT_TRUE(Open(readertest::WriteGbk(folder.path / "LOG_run.NX", loadertest::RunLogText())));
  ASSERT_GT(doc.GetSampleCount(), 0) << (Messages().empty() ? "" : Messages()[0]);
  ASSERT_NE(doc.SampleRate(), fresh.SampleRate());
  doc.OnCalculateLeq();

  ASSERT_TRUE(Open(book));
  EXPECT_EQ(SeenIn(doc), SeenIn(fresh));
  EXPECT_EQ(doc.BandCount(), fresh.BandCount());
  EXPECT_EQ(doc.RecordKind(), fresh.RecordKind());
  EXPECT_EQ(doc.IntegrationTime(), fresh.IntegrationTime());
  EXPECT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kLeq), fresh.LeqStatistics().Text(CLeqStatisticInfo::kLeq));
  EXPECT_EQ(doc.GetSampleCount(), fresh.GetSampleCount());
  for (int k = 0; k < CTarvexDoc::kColumns; ++k) {
    EXPECT_EQ(doc.ColumnMax()[k], fresh.ColumnMax()[k]) << k;
    EXPECT_EQ(doc.ColumnMin()[k], fresh.ColumnMin()[k]) << k;
  }
}

TEST_F(ReadTransactionTest, AReaderWritesOnlyItsReadAndItsReadIsWhatAFreshDocumentTakes) {
  ASSERT_TRUE(Open(Data("analysed_octave.xlsx")));
  const std::vector<std::string> before = Described(doc.DataSnapshot());
  ASSERT_FALSE(doc.Events().empty());

  // A reader that uses every operation a reader has, then refuses the file or stops on it:
  // the document's data is as before, during the read and after it.
  for (const bool aborts : {false, true}) {
    SCOPED_TRACE(aborts ? "stopped by the reader" : "refused");
    doc.PrepareRead({"other.txt", "other.txt", 21, true, nullptr});
    tarvex::readers::RunDocRead(doc, [&](FileRead& read) {
      read.SetColumnTable({"a", "b"}, 2, 1);
      read.SetBandLayout(2, 1, 3);
      read.SetFileRate(10);
      read.SetFileIntegrationTime(60);
      read.SetRecordKind(2);
      read.RetypeFile(24);
      read.SetInfoText(CTarvexDoc::kPointName, "other");
      read.ResetColumnExtremes(0, CTarvexDoc::kColumns);
      read.NoteColumnValue(0, 99);
      read.ClearSamples();
      CDateObject row;
      row.SetColumn(3, 99);
      for (int i = 0; i < 5; ++i) read.AddSample(row, 1700000000 + i, 0);
      read.TakeFileEvents({CEventObject()});
      read.SetRunSpan(1700000000, 1700000004);
      EXPECT_EQ(Described(doc.DataSnapshot()), before);
      if (aborts) throw tarvex::readers::ReadAbort{"stopped"};
      return 0;
    });
    EXPECT_FALSE(doc.FinishRead());
    EXPECT_EQ(Described(doc.DataSnapshot()), before);
  }

  // The read of a file, made aside from any document, gives what a fresh document and this
  // one (which held another file) take.
  const std::string runLog = readertest::WriteGbk(folder.path / "LOG_run.NX", loadertest::RunLogText());
  FileRead aside({runLog, "LOG_run.NX", 26, true, nullptr}, tarvex::doc::CompanionLogPath(runLog), FileRead::DbSource{});
  ASSERT_EQ(tarvex::readers::RunReader(aside), 1);
  tarvex::readers::DeriveRateAndLabels(aside);
  CTarvexDoc fresh;
  OpenUi freshUi;
  ASSERT_TRUE(OpenDataFile(fresh, runLog, freshUi));
  ASSERT_TRUE(Open(runLog));
  EXPECT_EQ(Described(aside.Data()), Described(fresh.DataSnapshot()));
  EXPECT_EQ(Described(doc.DataSnapshot()), Described(fresh.DataSnapshot()));
  EXPECT_EQ(aside.Data().channel.m_startTime, doc.Channel().m_startTime);
  EXPECT_EQ(aside.Data().channel.m_endTime, doc.Channel().m_endTime);
}

// A cancel at any point of any reader: each kind of read is run once to count the looks it
// takes at its cancel, then once with the dialog closed at each of those looks and once closed
// just after the read ended. Every such read is refused without a word, its reader never ends
// as done once closed, and the document keeps the data it held.
TEST_F(ReadTransactionTest, ACancelAtAnyPointOfAnyReaderLeavesTheDocument) {
  MakeInstrumentDb();
  using loadertest::RunLogText;
  using readertest::WriteGbk;
  const fs::path& dir = folder.path;
  const std::string oct =
      "time\t\t\tmsec\t10\t12.5\t16\t20\t25\t31.5\t40\t50\t63\t80\t100\t125\t160\t200\t250\t315\t400\t500\t"
      "630\t800\t1000\t1250\t1600\t2000\t2500\t3150\t4k\t5k\t6.3k\t8k\t10k\t12.5k\t16k\t20k\r\n";
  std::string octave = oct, octaveText = "测点名   \t  测试日期\t测试时间\t 方式 \t经历时间\t 计权\r\n"
                                         "点2 2016-03-05 08:05:00 1/312 00:00:10 A\r\n采样频率1Hz\r\nanything\r\n";
  std::string serial = "Name:PA Serial:1\r\n2016-03-05 08:05:00\r\n1/3-LOG Sample:100ms\r\n"
                       "R:30-130dB Ts=00:00:10 Wei:A\r\nx\r\ny\r\nNo.     SPL(Z) SPL(C) 1kHz\r\n";
  std::string parsed = "NX3580 File\r\n测点:一号点\r\n类型:1/3OCT\r\n开始时间:2021-05-04 10:00:00\r\n"
                       "采样间隔:100ms\r\nTm:00:00:01\r\n----data----\r\nLAeq  LCpeak Time\r\n";
  std::string text = "Project name\t Meas.Date\t  Time  \t Mode \trun time\tweight\r\n"
                     "P1 2016/3/5 8:05:00 STA01 00:10:00 A note\r\nfrequency:10Hz\r\nTime\tLAFinst(dB)\r\n5\r\n6\r\n";
  std::string level = "Time LAFi LASi LAIi LAeqt\rsecond\r";
  for (int i = 0; i < 6; ++i) {
    octave += "2016-03-05\t08:05:0" + std::to_string(i) + "\t0";
    std::string bands;
    for (int k = 0; k < 36; ++k) bands += " " + std::to_string(20 + i + k) + ".5";
    for (int k = 0; k < 34; ++k) octave += "\t" + std::to_string(40 + i + k) + ".5";
    octave += "\r\n";
    octaveText += "2016-03-05 08:05:0" + std::to_string(i) + ".00" + bands + "\r\n";
    serial += std::string(8, '0');
    for (int k = 0; k < 40; ++k) serial += readertest::Format(k == 0 ? "%9.1f" : "%7.1f", 30.0 + i + k);
    serial += "\r\n";
    parsed += std::to_string(50 + i) + ".5\t" + std::to_string(60 + i) + ".5\t10:00:0" + std::to_string(i) + ":000\r\n";
    text += readertest::Format("  %.1f\r\n", 60.0 + i);
    level += readertest::Format("%.2f 61.20 62.30 63.40\r", 60.0 + i);
  }
  const std::string third = (dir / "third.xls").string();
  fs::copy_file(Data("analysed_third.xls"), third);
  const std::string octaves = (dir / "octaves.xlsx").string();
  fs::copy_file(Data("analysed_octave.xlsx"), octaves);
  const std::string streamed = HalfSecondWorkbook(dir / "streamed.xlsx", 400);
  const std::string swapped = SwapTwoRows(streamed, dir / "swapped.xlsx");

  struct Kind {
    const char* name;
    std::function<void(CTarvexDoc&, CloseAtLook&)> read;
  };
  auto open = [](std::string path, int code) {
    return [path, code](CTarvexDoc& d, CloseAtLook& ui) {
      ui.code = code;
      OpenDataFile(d, path, ui);
    };
  };
  const std::string levelPath = WriteGbk(dir / "level.txt", level);
  const Kind kinds[] = {
      {"octave export (10)", open(WriteGbk(dir / "oct.txt", octave), 10)},
      {"analysed workbook .xls, its cells read before (11)", open(third, 11)},
      {"analysed workbook .xlsx, its rows taken as read (11)", open(streamed, 11)},
      {"analysed workbook .xlsx, its rows out of order (11)", open(swapped, 11)},
      {"octave text export (12)", open(WriteGbk(dir / "B_L_T.NX", octaveText), 12)},
      {"serial log (14)", open(WriteGbk(dir / "serial14.NX", serial), 14)},
      {"parser's file (17)", open(WriteGbk(dir / "parsed17.NX", parsed), 17)},
      {"sample log (20)", open(WriteGbk(dir / "sample.txt", loadertest::SampleLogText(6)), 20)},
      {"text export (21)", open(WriteGbk(dir / "A_L_T.NX", text), 21)},
      {"octave analysis workbook (22)", open(octaves, 22)},
      {"serial log (24)", open(WriteGbk(dir / "serial24.NX", serial), 24)},
      {"run log (26)", open(WriteGbk(dir / "LOG_run.NX", RunLogText()), 26)},
      {"parser's file (27)", open(WriteGbk(dir / "parsed27.NX", parsed), 27)},
      {"the maker's database (23)", [](CTarvexDoc& d, CloseAtLook& ui) { tarvex::readers::ImportInstrumentDb(d, ui); }},
      {"level log", [levelPath](CTarvexDoc& d, CloseAtLook& ui) {
         FileRead& read = d.PrepareRead({levelPath, d.FileName(), d.FileType(), false, nullptr});
         read.ContinueHeader(d.DataSnapshot());
         ui.Watch(read);
         tarvex::readers::RunDocRead(d, ui.Reader([&levelPath](FileRead& r) {
           return tarvex::readers::ReadLevelLogRows(r, nullptr, levelPath);
         }));
         ui.After(read);
         d.FinishRead();
       }},
  };

  // The document holds a workbook with its events.
  OpenUi plain;
  ASSERT_TRUE(OpenDataFile(doc, Data("analysed_octave.xlsx"), plain));
  ASSERT_FALSE(doc.Events().empty());
  const std::vector<std::string> before = Described(doc.DataSnapshot());
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Not cancelled, the read is taken (by a fresh document): the looks it takes are counted.
    CloseAtLook ui;
    CTarvexDoc fresh;
    box.ClearAll();
    kind.read(fresh, ui);
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    ASSERT_GT(fresh.GetSampleCount(), 0);
    const int looks = ui.looks;
    ASSERT_GE(looks, 3);  // the read has a middle
    for (int at = 1; at <= looks + 1; ++at) {
      SCOPED_TRACE("closed at look " + std::to_string(at) + " of " + std::to_string(looks));
      ui.at = at;
      kind.read(doc, ui);
      EXPECT_FALSE(ui.doneAfterClose) << "the reader ended as done after the dialog closed";
      EXPECT_TRUE(Messages().empty()) << Messages()[0];
      EXPECT_EQ(Described(doc.DataSnapshot()), before);
      EXPECT_TRUE(doc.ReadDone());
      if (HasFailure()) return;
    }
  }
}
