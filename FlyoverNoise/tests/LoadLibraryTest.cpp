// Loads the built library by its file name and finds every function by name, as a program
// that only knows the exported header would.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <string>

#include "FlyoverNoise.h"

namespace {

class LoadedLibrary : public testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(FLYOVERNOISE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }
  template <typename F>
  F* Find(const char* name) {
    return reinterpret_cast<F*>(dlsym(handle_, name));
  }
  void* handle_ = nullptr;
};

TEST_F(LoadedLibrary, IsLibFlyoverNoiseInTheBinFolder) {
  EXPECT_EQ(std::string(FLYOVERNOISE_PATH), std::string(TARVEX_BIN_DIR) + "/libFlyoverNoise.so");
}

TEST_F(LoadedLibrary, ExportsAllNineNames) {
  for (const char* name : {"GetRodiN", "GetRodiN_CAAC", "GetRodiTotalN", "GetRodiLpn", "GetRodiC",
                           "GetRodiC_N", "GetRodiLtpn", "GetRodiLepn", "GetRodiLepnEX"}) {
    EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  }
}

TEST_F(LoadedLibrary, TablesAreReadyAsSoonAsItIsLoaded) {
  auto* getN = Find<decltype(GetRodiN)>("GetRodiN");
  auto* getNCaac = Find<decltype(GetRodiN_CAAC)>("GetRodiN_CAAC");
  auto* lpn = Find<decltype(GetRodiLpn)>("GetRodiLpn");
  auto* lepnEx = Find<decltype(GetRodiLepnEX)>("GetRodiLepnEX");
  ASSERT_TRUE(getN && getNCaac && lpn && lepnEx);

  float gb[24], caac[24];
  for (int i = 0; i < 24; ++i) gb[i] = caac[i] = 40.0f;
  // At 40 dB the loudest band of the GB table is 3.15 kHz (SPLc 29, Mc 0.02996).
  EXPECT_NEAR(getN(gb, 24), std::pow(10.0, 0.02996 * 11), 1e-5);
  EXPECT_NEAR(gb[13], 1.0f, 1e-6);        // 1 kHz at 40 dB is 1 noy in both tables
  getNCaac(caac, 24);
  EXPECT_NEAR(caac[13], 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(lpn(2.0f), 50.0f);

  const float pnlt[] = {90.0f};
  const char* times[] = {"2024-05-01 10:00:00. 0"};
  float duration = 0;
  int first = -1, last = -1, maxIndex = -1;
  EXPECT_NEAR(lepnEx(pnlt, times, 90.0f, &duration, 1, &first, &last, &maxIndex), 80.0f, 1e-4);
  EXPECT_EQ(maxIndex, 0);
}

}  // namespace
