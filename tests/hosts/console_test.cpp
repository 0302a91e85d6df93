/*
 * Checks the conversion between code page 437 and Unicode, for whole strings and for output that
 * comes in chunks.
 */
#include <gtest/gtest.h>

#include "hosts/common/console.h"

namespace {

TEST(ConsoleTest, Cp437BecomesUtf8AndDosLineEndsBecomeNewlines) {
  EXPECT_EQ(hosts::Cp437ToUtf8("Fehler beim \x99"
                               "ffnen\r\n"),
            "Fehler beim \xC3\x96"
            "ffnen\n");
  EXPECT_EQ(hosts::Cp437ToUtf8("\x84\x94\x81\x8E\x9A\xE1"), "äöüÄÜß");
  hosts::ConsoleDecoder d;
  // A CR ending a chunk gives nothing itself.
  EXPECT_EQ(d.Feed("a\r"), "a");
  EXPECT_EQ(d.Feed("\nb"), "\nb");
  EXPECT_EQ(hosts::UnicodeToCp437(U'ö'), 0x94);
  EXPECT_EQ(hosts::UnicodeToCp437(U'ß'), 0xE1);
  EXPECT_EQ(hosts::UnicodeToCp437(U'€'), 0);
}

}  // namespace
