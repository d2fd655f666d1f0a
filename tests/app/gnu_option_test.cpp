#include <gtest/gtest.h>

#include <vector>

#include "app/kesp.h"

namespace kesp {
namespace {

// --help, -h and --version count only as the whole command line; anywhere
// else they are command text like any other ("kesp 5 -h" plays track 5).
TEST(ReadGnuOption, OnlyAsTheWholeCommandLine) {
  const struct {
    std::vector<const char*> args;
    GnuOption option;
  } cases[] = {
      {{"kesp", "--help"}, GnuOption::kHelp},     {{"kesp", "-h"}, GnuOption::kHelp},
      {{"kesp", "--version"}, GnuOption::kVersion}, {{"kesp"}, GnuOption::kNone},
      {{"kesp", "5", "-h"}, GnuOption::kNone},    {{"kesp", "/S", "--help"}, GnuOption::kNone},
      {{"kesp", "--version", "5"}, GnuOption::kNone}, {{"kesp", "-H"}, GnuOption::kNone},
      {{"kesp", "/?"}, GnuOption::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadGnuOption(static_cast<int>(c.args.size()), c.args.data()), c.option)
        << c.args.size() << " arguments, last " << c.args.back();
  }
}

}  // namespace
}  // namespace kesp
