/*
 * Exercises the registry calls against an INI store kept in a fresh folder for each test. The
 * fixture points XDG_CONFIG_HOME at that folder before the first call, so RegistryFile() resolves
 * inside it. Tests that look at the file itself flush first, and teardown flushes again.
 */
#include "platform/os/Registry.h"

#include <sys/stat.h>

#include "TestFolder.h"
#include "platform/os/IniStore.h"

using namespace tarvex::os;

class Registry : public TestFolder {
 protected:
  void SetUp() override {
    TestFolder::SetUp();
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    // Flushing comes before the variable is unset and the folder removed, so outstanding writes
    // still find their target.
    EXPECT_TRUE(FlushIniWrites());
    unsetenv("XDG_CONFIG_HOME");
    TestFolder::TearDown();
  }
};

TEST_F(Registry, StoresStringsAndDwordsPerKeyPath) {
  const char* key = "Software\\Tarvex\\Settings";
  EXPECT_EQ(RegistryFile(), dir_ / "tarvex" / "registry.ini");
  std::string s;
  std::uint32_t d = 0;
  EXPECT_EQ(RegGetString(key, "Path", s), RegStatus::NotFound);

  // Outer spaces, a backslash, non-ASCII text, separators, a literal %20 and a newline must all
  // come back unchanged.
  const std::string tricky = "  C:\\数据\\a=b;%20\nline2  ";
  ASSERT_EQ(RegSetString(key, "Path", tricky), RegStatus::Ok);
  ASSERT_EQ(RegSetDword(key, "Count", 4294967295u), RegStatus::Ok);
  ASSERT_EQ(RegSetString(key, "", "default"), RegStatus::Ok);
  ASSERT_EQ(RegSetString(key, "[odd=name@]", "x"), RegStatus::Ok);

  // Lookup ignores case in key paths and value names, while RegValueNames below returns the
  // spelling first written, in order of creation.
  EXPECT_EQ(RegGetString("software\\TARVEX\\settings", "PATH", s), RegStatus::Ok);
  EXPECT_EQ(s, tricky);
  EXPECT_EQ(RegGetDword(key, "count", d), RegStatus::Ok);
  EXPECT_EQ(d, 4294967295u);
  EXPECT_EQ(RegGetString(key, "", s), RegStatus::Ok);
  EXPECT_EQ(s, "default");
  EXPECT_EQ(RegGetString(key, "[odd=name@]", s), RegStatus::Ok);
  EXPECT_EQ(s, "x");
  EXPECT_EQ(RegValueNames(key), (std::vector<std::string>{"Path", "Count", "", "[odd=name@]"}));

  EXPECT_EQ(RegGetDword(key, "Path", d), RegStatus::WrongType);
  EXPECT_EQ(RegGetString(key, "Count", s), RegStatus::WrongType);
  // An empty key path is refused, although an empty value name is valid.
  EXPECT_EQ(RegGetString("", "x", s), RegStatus::BadName);
}

TEST_F(Registry, DeletesValuesAndKeysWithSubkeys) {
  ASSERT_EQ(RegSetString("A\\B", "v", "1"), RegStatus::Ok);
  ASSERT_EQ(RegSetString("A\\B\\C", "v", "2"), RegStatus::Ok);
  // A\BC shares the text prefix A\B but lacks the separator after it, so deleting by bare prefix
  // would fail this test.
  ASSERT_EQ(RegSetString("A\\BC", "v", "3"), RegStatus::Ok);
  std::string s;
  EXPECT_EQ(RegDeleteValue("A\\B", "v"), RegStatus::Ok);
  EXPECT_EQ(RegDeleteValue("A\\B", "v"), RegStatus::NotFound);
  EXPECT_EQ(RegDeleteKey("a\\b"), RegStatus::Ok);
  EXPECT_EQ(RegGetString("A\\B\\C", "v", s), RegStatus::NotFound);
  EXPECT_EQ(RegGetString("A\\BC", "v", s), RegStatus::Ok);  // a sibling, not a subkey
  EXPECT_EQ(RegDeleteKey("A\\B"), RegStatus::NotFound);
}

TEST_F(Registry, StoreIsPrivateToTheUser) {
  ASSERT_EQ(RegSetDword("K", "v", 1), RegStatus::Ok);
  ASSERT_TRUE(FlushIniWrites());
  struct stat st {};
  ASSERT_EQ(::stat(RegistryFile().c_str(), &st), 0);
  // The mask drops the file type and keeps the permission and special bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A second round of changes checks that rewriting an existing store keeps its mode.
  ASSERT_EQ(RegSetString("K", "w", "secret"), RegStatus::Ok);
  ASSERT_EQ(RegDeleteValue("K", "v"), RegStatus::Ok);
  ASSERT_TRUE(FlushIniWrites());
  ASSERT_EQ(::stat(RegistryFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(Registry, AnyKeyPathReadsBack) {
  // These paths hold characters that have meaning in INI section and comment lines, plus outer
  // spaces.
  const char* paths[] = {" ;a]b[ ", "[x]", "a=b", ";lead"};
  for (const char* path : paths) {
    ASSERT_EQ(RegSetString(path, " =v ", path), RegStatus::Ok) << path;
    std::string s;
    EXPECT_EQ(RegGetString(path, " =v ", s), RegStatus::Ok) << path;
    EXPECT_EQ(s, path);
    EXPECT_EQ(RegValueNames(path), (std::vector<std::string>{" =v "})) << path;
  }
}

TEST_F(Registry, ReportsAnUnwritableStore) {
  // The configuration folder is a file: nothing can be written below it.
  WriteFile(dir_ / "blocked", "x");
  setenv("XDG_CONFIG_HOME", (dir_ / "blocked").c_str(), 1);
  // Teardown still expects its flush to succeed after this failed write.
  EXPECT_EQ(RegSetDword("K", "v", 1), RegStatus::IoError);
  EXPECT_STRNE(RegStatusText(RegStatus::IoError), "");
}
