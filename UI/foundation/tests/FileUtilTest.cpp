/*
 * Runs the file helpers against real files in a temporary folder made anew for each test. The
 * program folder can be redirected there, and teardown undoes both.
 */
#include "foundation/FileUtil.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/os/Paths.h"

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tarvex-files-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so templ holds the real folder name only after this
    // call.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    // The override is process-wide state; left set, it would reach later tests.
    tarvex::os::SetProgramFolder({});
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(FilesTest, ExeDirectoryEndsWithSeparator) {
  const std::string exe = GetExeDirectory();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.back(), '/');
  // Holds only while the test binary is named foundation_tests.
  EXPECT_EQ(fs::path(exe + "foundation_tests"), tarvex::os::ProgramPath());
  tarvex::os::SetProgramFolder(dir_);
  EXPECT_EQ(GetExeDirectory(), dir_.string() + "/");
}

TEST_F(FilesTest, ExistsAndDelete) {
  const std::string f = (dir_ / "a.txt").string();
  EXPECT_TRUE(FileExists(dir_.string()));  // a directory counts
  EXPECT_FALSE(FileExists(f));
  EXPECT_FALSE(DeleteFileChecked(f));
  { std::ofstream(f) << "hello"; }
  EXPECT_TRUE(IsFileReadable(f));
  EXPECT_TRUE(IsFileWritable(f));
  EXPECT_FALSE(IsFileWritable((dir_ / "none").string()));

  chmod(f.c_str(), 0444);  // read-only files are deleted too
  EXPECT_TRUE(DeleteFileChecked(f));
  EXPECT_FALSE(FileExists(f));

  fs::create_directory(dir_ / "sub");
  // A refused deletion is also reported on standard output, so that is captured around the call.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(DeleteFileChecked((dir_ / "sub").string()));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("无法删除"), std::string::npos);
}
