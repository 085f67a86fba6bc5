#include <gtest/gtest.h>

#include <string>

#include "TextUtil.h"

namespace {

char Expected(char C) {
  return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

// Lowering works on whole words of the text: every byte value at every position of a word, and
// every length of a tail, must come out as the byte-wise rule says.
TEST(LowerAscii, ChangesOnlyAToZAtEveryPositionAndLength) {
  std::string All;
  for (int B = 0; B < 256; ++B) All += static_cast<char>(B);
  for (size_t Shift = 0; Shift < 9; ++Shift) {
    const std::string Text = std::string(Shift, 'Q') + All + All.substr(0, Shift);
    std::string Want;
    for (char C : Text) Want += Expected(C);
    EXPECT_EQ(LowerAscii(Text), Want) << "shift " << Shift;
  }
  for (size_t Len = 0; Len < 20; ++Len) {
    const std::string Text = std::string(Len, 'Z');
    EXPECT_EQ(LowerAscii(Text), std::string(Len, 'z'));
  }
  // The bytes of multi-byte characters stay as they are.
  EXPECT_EQ(LowerAscii("ÀÉ猫HTTP://Host/图片/A.GIF"), "ÀÉ猫http://host/图片/a.gif");
  EXPECT_EQ(LowerAscii(std::string("A\0B@[`{", 7)), std::string("a\0b@[`{", 7));
}

}  // namespace
