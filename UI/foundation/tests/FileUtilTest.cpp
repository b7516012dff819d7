#include "foundation/FileUtil.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/os/Paths.h"
#include "platform/testing/InChild.h"

using tarvex::test_support::ReturnsInChild;

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tarvex-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    tarvex::os::SetProgramFolder({});
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(FilesTest, ExeDirectoryEndsWithSeparator) {
  const std::string exe = GetExeDirectory();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.back(), '/');
  EXPECT_EQ(fs::path(exe + "foundation_tests"), tarvex::os::ProgramPath());
  tarvex::os::SetProgramFolder(dir_);
  EXPECT_EQ(GetExeDirectory(), dir_.string() + "/");
}

TEST_F(FilesTest, ExistsDeleteAndCopy) {
  const std::string f = (dir_ / "a.txt").string();
  EXPECT_TRUE(FileExists(dir_.string()));  // a directory counts
  EXPECT_FALSE(FileExists(f));
  EXPECT_FALSE(DeleteFileChecked(f));
  { std::ofstream(f) << "hello"; }
  EXPECT_TRUE(IsFileReadable(f));
  EXPECT_TRUE(IsFileWritable(f));
  EXPECT_FALSE(IsFileWritable((dir_ / "none").string()));

  const std::string g = (dir_ / "b.txt").string();
  EXPECT_TRUE(CopyFileByStream(true, f, g));
  std::ifstream in(g);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "hello");
  EXPECT_TRUE(CopyFileByStream(false, f, g));
  EXPECT_EQ(fs::file_size(g), 0u);

  testing::internal::CaptureStdout();
  EXPECT_FALSE(CopyFileByStream(true, (dir_ / "missing").string(), g));
  EXPECT_FALSE(CopyFileByStream(true, f, (dir_ / "no" / "x").string()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error 1: Fail to open the source file.\nError 2: Fail to create the new file.\n");

  chmod(f.c_str(), 0444);  // read-only files are deleted too
  EXPECT_TRUE(DeleteFileChecked(f));
  EXPECT_FALSE(FileExists(f));

  fs::create_directory(dir_ / "sub");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(DeleteFileChecked((dir_ / "sub").string()));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("无法删除"), std::string::npos);
}

TEST_F(FilesTest, APipeIsNoFileToCopy) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  EXPECT_TRUE(ReturnsInChild([&] { return !CopyFileByStream(true, (dir_ / "pipe").string(), (dir_ / "copy").string()); }));
}
