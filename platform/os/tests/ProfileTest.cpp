#include "platform/os/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "TestFolder.h"
#include "platform/os/IniStore.h"

using namespace tarvex::os;

class Profile : public TestFolder {
 protected:
  void SetUp() override {
    TestFolder::SetUp();
    ini_ = dir_ / "setting.ini";
    // GBK file text: "名称" = C3FB B3C6, "噪声" = D4EB C9F9.
    WriteFile(ini_,
              "; comment line\r\n"
              "[General]\r\n"
              "Count = 42 \r\n"
              "Name=\xC3\xFB\xB3\xC6\r\n"
              "Quoted=\"  spaced  \"\r\n"
              "Hex=0x1F\r\n"
              "Neg=-7\r\n"
              "Text=abc\r\n"
              "Empty=\r\n"
              "\r\n"
              "[\xD4\xEB\xC9\xF9]\r\n"
              "a=1\r\n");
  }
  void TearDown() override {
    EXPECT_TRUE(FlushIniWrites());
    TestFolder::TearDown();
  }
  // The file's bytes, and another program's write of it, come after this process's writes
  // are on disk.
  std::string ReadFile(const std::filesystem::path& p) {
    EXPECT_TRUE(FlushIniWrites());
    return TestFolder::ReadFile(p);
  }
  void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    EXPECT_TRUE(FlushIniWrites());
    TestFolder::WriteFile(p, bytes);
  }
  std::filesystem::path ini_;
};

TEST_F(Profile, ReadsValuesWithoutCaseAndInUtf8) {
  EXPECT_EQ(GetPrivateProfileString("general", "NAME", "", 256, ini_), "名称");
  EXPECT_EQ(GetPrivateProfileString("GENERAL", "count", "", 256, ini_), "42");
  EXPECT_EQ(GetPrivateProfileString("General", "Quoted", "", 256, ini_), "  spaced  ");
  EXPECT_EQ(GetPrivateProfileString("噪声", "A", "", 256, ini_), "1");
  EXPECT_EQ(GetPrivateProfileString("General", "missing", "def  ", 256, ini_), "def");
  EXPECT_EQ(GetPrivateProfileString("General", "missing", nullptr, 256, ini_), "");
  EXPECT_EQ(GetPrivateProfileString("Nope", "Count", "d", 256, ini_), "d");
  EXPECT_EQ(GetProfileText("General", "Text", "", ini_), "abc");
  EXPECT_EQ(GetProfileText("General", "x", "y", dir_ / "missing.ini"), "y");
}

TEST_F(Profile, ResultsAreLimitedToTheBufferInGbkBytes) {
  EXPECT_EQ(GetPrivateProfileString("General", "Text", "", 3, ini_), "ab");
  EXPECT_EQ(GetPrivateProfileString("General", "Text", "", 0, ini_), "");
  // "名称" is 4 GBK bytes: a 4-byte buffer holds only the first character.
  EXPECT_EQ(GetPrivateProfileString("General", "Name", "", 4, ini_), "名");
  EXPECT_EQ(GetPrivateProfileString("General", "Name", "", 3, ini_), "名");
  EXPECT_EQ(GetPrivateProfileString("General", "Name", "", 2, ini_), "");
}

TEST_F(Profile, ListsSectionAndKeyNames) {
  using namespace std::string_literals;
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", 256, ini_), "General\0噪声\0"s);
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", 6, ini_), "Gene\0"s);
  // "General\0" fills all but the final terminator of a 9-byte buffer: nothing more fits.
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", 9, ini_), "General\0"s);
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", 10, ini_), "General\0"s);
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", 13, ini_), "General\0噪\0"s);
  EXPECT_EQ(GetPrivateProfileString("噪声", nullptr, "", 256, ini_), "a\0"s);
  EXPECT_EQ(GetProfileKeyNames("general", ini_).size(), 7u);
  EXPECT_EQ(GetProfileSectionNames(ini_), (std::vector<std::string>{"General", "噪声"}));
}

TEST_F(Profile, ReadsIntegers) {
  struct Case { const char* key; int def; int want; };
  const Case cases[] = {{"Count", 5, 42}, {"Hex", 0, 31}, {"Neg", 0, -7},
                        {"Text", 5, 0},   {"Empty", 5, 5}, {"Missing", 9, 9}};
  for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileInt("General", c.key, c.def, ini_), c.want) << c.key;
}

TEST_F(Profile, WritesKeepTheRestOfTheFileAndItsEncoding) {
  ASSERT_TRUE(WritePrivateProfileString("general", "count", "43", ini_));
  ASSERT_TRUE(WritePrivateProfileString("General", "New", "噪声", ini_));
  ASSERT_TRUE(WritePrivateProfileString("新节", "k", "v", ini_));
  ASSERT_TRUE(WritePrivateProfileString("噪声", "a", nullptr, ini_));
  ASSERT_TRUE(WritePrivateProfileString("General", "Empty", nullptr, ini_));
  ASSERT_TRUE(WritePrivateProfileString("General", "Missing", nullptr, ini_));  // no-op

  const std::string bytes = ReadFile(ini_);
  EXPECT_NE(bytes.find("; comment line\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("Count=43\r\n"), std::string::npos);     // original key spelling kept
  EXPECT_NE(bytes.find("Text=abc\r\nNew=\xD4\xEB\xC9\xF9\r\n"), std::string::npos);  // GBK
  EXPECT_NE(bytes.find("[\xD0\xC2\xBD\xDA]\r\nk=v\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("Empty"), std::string::npos);
  EXPECT_EQ(GetPrivateProfileInt("GENERAL", "COUNT", 0, ini_), 43);
  EXPECT_EQ(GetPrivateProfileString("噪声", "a", "gone", 256, ini_), "gone");

  ASSERT_TRUE(WritePrivateProfileString("General", nullptr, nullptr, ini_));
  EXPECT_EQ(GetProfileSectionNames(ini_), (std::vector<std::string>{"噪声", "新节"}));
}

TEST_F(Profile, UnchangedLinesKeepTheirBytes) {
  // A comment in UTF-8 and a byte GBK does not define: both must survive a rewrite.
  const std::string odd = "; \xE6\xB3\xA8\xE9\x87\x8A \xFF\r\n[S]\r\nName=\xFF\x80x\r\n";
  const auto f = dir_ / "odd.ini";
  WriteFile(f, odd);
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", f));
  EXPECT_EQ(ReadFile(f), odd + "K=v\r\n");
}

TEST_F(Profile, WriteCreatesFileAndRejectsBadInput) {
  const auto fresh = dir_ / "sub" / "init.ini";
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "V", fresh));
  EXPECT_EQ(ReadFile(fresh), "[S]\r\nK=V\r\n");
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "K", "V", fresh));
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "a\nB=c", fresh));
  WriteFile(dir_ / "plain", "x");  // a file where a folder would have to be
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", dir_ / "plain" / "f.ini"));
}

TEST_F(Profile, Utf8FileWithByteOrderMarkStaysUtf8) {
  const auto f = dir_ / "u.ini";
  WriteFile(f, "\xEF\xBB\xBF[S]\nName=名称\n");
  EXPECT_EQ(GetProfileText("s", "name", "", f), "名称");
  ASSERT_TRUE(WritePrivateProfileString("S", "Other", "噪声", f));
  EXPECT_EQ(ReadFile(f), "\xEF\xBB\xBF[S]\nName=名称\nOther=噪声\n");
}

namespace {
unsigned ModeOf(const std::filesystem::path& p) {
  EXPECT_TRUE(FlushIniWrites());
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}
}  // namespace

TEST_F(Profile, WritesKeepTheFileModeAndLeaveNoTemporaryFiles) {
  for (unsigned mode : {0600u, 0640u, 0604u}) {
    ASSERT_EQ(::chmod(ini_.c_str(), mode), 0);
    ASSERT_TRUE(WritePrivateProfileString("General", "Count", std::to_string(mode).c_str(), ini_));
    EXPECT_EQ(ModeOf(ini_), mode);
    EXPECT_EQ(GetPrivateProfileInt("General", "Count", 0, ini_), static_cast<int>(mode));
  }
  // Through a link: the linked file keeps its mode, the link stays a link.
  const auto link = dir_ / "link.ini";
  std::filesystem::create_symlink(ini_, link);
  ASSERT_TRUE(WritePrivateProfileString("General", "Via", "link", link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ModeOf(ini_), 0604u);
  EXPECT_EQ(GetProfileText("General", "Via", "", ini_), "link");

  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.ini", "setting.ini"}));
}

TEST_F(Profile, NamesThatWouldNotReadBackAreRefused) {
  const std::string before = ReadFile(ini_);
  const char* bad[] = {"a=b", "a[b", "a]b", "[a]", ";a", " a", "a ", "\ta", "a\r", "a\nb"};
  for (const char* name : bad) {
    EXPECT_FALSE(WritePrivateProfileString(name, "K", "v", ini_)) << "section " << name;
    EXPECT_FALSE(WritePrivateProfileString("General", name, "v", ini_)) << "key " << name;
    EXPECT_FALSE(WritePrivateProfileString("General", name, nullptr, ini_)) << "key " << name;
    EXPECT_FALSE(WritePrivateProfileString(name, nullptr, nullptr, ini_)) << "section " << name;
  }
  EXPECT_EQ(ReadFile(ini_), before);

  // Inner blanks and a ';' after the start read back as written.
  const char* good[] = {"a b", "a;b", "视图 1"};
  for (const char* name : good) {
    ASSERT_TRUE(WritePrivateProfileString(name, name, "v", ini_)) << name;
    EXPECT_EQ(GetProfileText(name, name, "", ini_), "v") << name;
  }
}

TEST_F(Profile, FilesWithCarriageReturnLineEndsAreReadAsLines) {
  const auto f = dir_ / "cr.ini";
  WriteFile(f, "; note\r[S]\rK=V\rL = W \r\r[T]\rX=1");
  EXPECT_EQ(GetProfileText("S", "K", "", f), "V");
  EXPECT_EQ(GetProfileText("S", "L", "", f), "W");
  EXPECT_EQ(GetPrivateProfileInt("T", "X", 0, f), 1);
  EXPECT_EQ(GetProfileSectionNames(f), (std::vector<std::string>{"S", "T"}));
  ASSERT_TRUE(WritePrivateProfileString("S", "M", "N", f));
  EXPECT_EQ(ReadFile(f), "; note\r[S]\rK=V\rL = W \rM=N\r\r[T]\rX=1\r");

  // Mixed ends: each of CR LF, LF and a lone CR ends a line.
  WriteFile(f, "[S]\r\nA=1\nB=2\rC=3\r\n");
  EXPECT_EQ(GetProfileKeyNames("S", f), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Profile, AFileThatCannotBeReadGivesTheDefaults) {
  // A folder where the file should be: every read gives its default, nothing throws, and a
  // write fails without touching the folder.
  const std::filesystem::path folder = dir_ / "init.ini";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(GetPrivateProfileString("Open Mode", "Show", "true", 256, folder), "true");
  EXPECT_EQ(GetPrivateProfileInt("General", "Count", 7, folder), 7);
  EXPECT_TRUE(GetProfileSectionNames(folder).empty());
  EXPECT_FALSE(WritePrivateProfileString("General", "Count", "1", folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // A named pipe without a writer: read as no file would be, at once (an open that waited for
  // a writer would hang the test).
  const std::filesystem::path pipe = dir_ / "pipe.ini";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(GetPrivateProfileString("Open Mode", "Show", "true", 256, pipe), "true");
  EXPECT_TRUE(GetProfileSectionNames(pipe).empty());
}

// Every read sees the file as it is now, whoever changed it: a file rewritten in place with
// text of the same size and its old times, files read in turn, a written file put back.
TEST_F(Profile, EveryReadSeesTheFileAsItIsNow) {
  struct stat before {};
  ASSERT_EQ(::stat(ini_.c_str(), &before), 0);
  EXPECT_EQ(GetPrivateProfileInt("General", "Count", 0, ini_), 42);
  const std::string text = ReadFile(ini_);
  std::string changed = text;
  changed.replace(changed.find("42"), 2, "43");
  WriteFile(ini_, changed);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, ini_.c_str(), times, 0), 0);
  EXPECT_EQ(GetPrivateProfileInt("General", "Count", 0, ini_), 43);

  // Three files read in turn, each with its own value, then one of them changed.
  const std::filesystem::path files[] = {dir_ / "a.ini", dir_ / "b.ini", dir_ / "c.ini"};
  for (int i = 0; i < 3; ++i) WriteFile(files[i], "[S]\nK=" + std::to_string(i) + "\n");
  for (int round = 0; round < 2; ++round)
    for (int i : {0, 1, 2, 1, 0, 2})
      EXPECT_EQ(GetPrivateProfileInt("S", "K", -1, files[i]), i) << "file " << i;
  WriteFile(files[1], "[S]\nK=7\n");
  EXPECT_EQ(GetPrivateProfileInt("S", "K", -1, files[1]), 7);
  EXPECT_EQ(GetProfileKeyNames("S", files[2]), (std::vector<std::string>{"K"}));

  // A key written, read, then the file put back as it was by someone else.
  ASSERT_TRUE(WritePrivateProfileString("General", "Count", "44", ini_));
  EXPECT_EQ(GetPrivateProfileInt("General", "Count", 0, ini_), 44);
  WriteFile(ini_, text);
  EXPECT_EQ(GetPrivateProfileInt("General", "Count", 0, ini_), 42);
  ASSERT_TRUE(WritePrivateProfileString("General", "Count", "45", ini_));
  std::string written = text;
  written.replace(written.find("Count = 42 "), 11, "Count=45");
  EXPECT_EQ(ReadFile(ini_), written);
  std::filesystem::remove(ini_);
  EXPECT_EQ(GetPrivateProfileInt("General", "Count", 9, ini_), 9);
}

// Several keys in one replace of the file: the same bytes as the keys written one by one, in
// order; entries that would not read back are left out and reported, the rest written.
TEST_F(Profile, ManyKeysInOneWriteGiveTheSameFileAsOneByOne) {
  const auto single = dir_ / "single.ini";
  std::filesystem::copy_file(ini_, single);
  const std::vector<ProfileEntry> entries = {
      {"General", "count", "7"},        {"噪声", "b", "名称"}, {"New", "K", "v"},
      {"General", "Count", "8"},        {"general", "Added", " x "}};
  for (const ProfileEntry& e : entries)
    ASSERT_TRUE(WritePrivateProfileString(e.section.c_str(), e.key.c_str(), e.value.c_str(), single));
  ASSERT_TRUE(WritePrivateProfileStrings(entries, ini_));
  EXPECT_EQ(ReadFile(ini_), ReadFile(single));
  EXPECT_EQ(GetPrivateProfileInt("General", "Count", 0, ini_), 8);

  EXPECT_FALSE(WritePrivateProfileStrings({{"General", "a=b", "1"}, {"General", "Ok", "2"},
                                           {"General", "Bad", "x\ny"}},
                                          ini_));
  EXPECT_EQ(GetProfileText("General", "Ok", "", ini_), "2");
  EXPECT_EQ(GetProfileText("General", "Bad", "none", ini_), "none");
  EXPECT_FALSE(WritePrivateProfileStrings({{"[x]", "K", "1"}}, ini_));
  EXPECT_TRUE(WritePrivateProfileStrings({}, ini_));

  // A file that cannot be replaced stays as it was.
  const std::filesystem::path folder = dir_ / "init.ini";
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(WritePrivateProfileStrings({{"S", "K", "v"}}, folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}
