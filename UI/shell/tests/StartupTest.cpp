// Starts the real program under the test's X server and checks that it exits cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Startup, StartsAndExitsCleanly) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "gui tests run under xvfb-run";
  std::string cmd = std::string("TARVEX_TEST_EXIT_AFTER_MS=300 timeout 60 ") + TARVEX_BIN_DIR +
                    "/Tarvex";
  int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);
}
