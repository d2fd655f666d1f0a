#include <gtest/gtest.h>

#include "drive/disc.h"
#include "fixture.h"

namespace kesp::drive {
namespace {

TEST(OpenDevice, MissingOrUnusableDrivesGiveAClearError) {
  testing_support::ScratchDir dir;
  testing_support::WriteText(dir / "plain-file", "not a drive");
  for (const std::string& path : {std::string("/nonexistent/cdrom"), dir / "plain-file"}) {
    std::string error;
    EXPECT_EQ(OpenDevice(path, error), nullptr) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(OpenDevice, TheDefaultDriveEitherOpensSoundlyOrSaysWhy) {
  std::string error;
  auto disc = OpenDevice("", error);
  if (disc == nullptr) {
    EXPECT_FALSE(error.empty());
  } else {
    EXPECT_EQ(CheckToc(disc->GetToc()), "");
    EXPECT_EQ(disc->Describe().rfind("drive ", 0), 0u);
  }
}

}  // namespace
}  // namespace kesp::drive
