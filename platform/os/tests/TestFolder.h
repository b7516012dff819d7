/*
 * Supplies the gtest base fixture: derived fixtures call its SetUp before using dir_ and its
 * TearDown last.
 */
#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

class TestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "tarvex-test-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so templ then holds the real path.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    // The error_code overload reports a failed removal without throwing.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }
  std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path dir_;
};
