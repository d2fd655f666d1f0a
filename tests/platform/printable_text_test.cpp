#include "platform/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kesp {
namespace {

TEST(PrintableText, KeepsTextAndDropsControls) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Plain", "Plain"},
      {"a\x1b]0;PWNED\x07\x1b[2Jb", "a]0;PWNED[2Jb"},          // no escape reaches a terminal
      {"tab\there\r\n", "tabhere"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},            // UTF-8 stays
      {"\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},                        // Latin-1 becomes UTF-8
      {"a\xc2\x9b" "31mb", "a31mb"},                           // a UTF-8 C1 control (CSI) goes
      {"a\x9b" "31mb\x7f", "a31mb"},                            // and a Latin-1 one, and DEL
      {"\xe2\x82\xac \xf0\x9f\x8e\xb5", "\xe2\x82\xac \xf0\x9f\x8e\xb5"},  // longer sequences
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kesp
