// The plain-name check for names that become part of a path.
#include <gtest/gtest.h>

#include "core/NameCheck.h"

TEST(NameCheck, OnlyPlainNamesPass) {
  for (const char* good : {"halbaddierer", "Zähler 4", "a.b", "a..", "x~", "-", "in"}) {
    EXPECT_TRUE(isPlainName(good)) << good;
  }
  for (const char* bad : {"", ".", "..", ".versteckt", "../x", "a/b", "/", "/etc/passwd", "a/"}) {
    EXPECT_FALSE(isPlainName(bad)) << bad;
  }
  EXPECT_FALSE(isPlainName(std::string("a\0b", 3)));
  EXPECT_FALSE(isPlainName(std::string("\0", 1)));
}
