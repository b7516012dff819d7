// A python3 program run from a test, its output shown when it fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Runs python3 (openpyxl and zipfile make the packages and workbooks other writers make).
inline void RunPython(const std::string& program) {
  std::string command = "/usr/bin/python3 -c \"" + program + "\" 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ASSERT_EQ(pclose(p), 0) << out;
  }
}
