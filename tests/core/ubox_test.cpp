#include "ubox.h"

#include <gtest/gtest.h>

namespace {

using Captions = std::vector<std::u16string>;

TEST(UBox, ButtonsCodeGivesCaptionsIconAndDefault) {
  const struct {
    int32_t code;
    Captions captions;
    int icon;
    int defaultButton;
  } cases[] = {
      {0, {u"確定"}, 0, 0},
      {1, {u"確定", u"取消"}, 0, 0},
      {2, {u"中止(&A)", u"重試(&R)", u"略過(&I)"}, 0, 0},
      {3 + 512, {u"是(&Y)", u"否(&N)", u"取消"}, 0, 2},
      {4 + 32 + 256, {u"是(&Y)", u"否(&N)"}, 102, 1},
      {5 + 16, {u"重試(&R)", u"取消"}, 101, 0},
      {6, {u"確定"}, 0, 0},           // unknown sets show OK alone
      {15 + 176, {u"確定"}, 111, 0},  // the last numbered icon
      {1 + 192, {u"確定", u"取消"}, qav::kUBoxOwnImage, 0},
      {1 + 240, {u"確定", u"取消"}, qav::kUBoxOwnImage, 0},
      {1 + 768, {u"確定", u"取消"}, 0, -1},   // index 3 does not exist
      {0 + 256, {u"確定"}, 0, -1},
      {3 + 0x700, {u"是(&Y)", u"否(&N)", u"取消"}, 0, -1},
      {4 + 0x1000, {u"是(&Y)", u"否(&N)"}, 0, 0},  // bits above 10 are not the default's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const Captions captions = qav::splitCaptions(qav::uBoxCaptionText(c.code));
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(qav::uBoxIcon(c.code), c.icon);
    EXPECT_EQ(qav::uBoxDefaultButton(c.code, static_cast<int>(captions.size())), c.defaultButton);
  }
}

TEST(UBox, CaptionGivesResultCode) {
  const struct {
    const char16_t* caption;
    int result;
  } cases[] = {{u"確定", 1},     {u"取消", 2},     {u"中止(&A)", 3}, {u"重試(&R)", 4},
               {u"略過(&I)", 5}, {u"是(&Y)", 6},   {u"否(&N)", 7},   {u"是", 0},
               {u"", 0},         {u"確定 ", 0}};
  for (const auto& c : cases) EXPECT_EQ(qav::uBoxResult(c.caption), c.result);
}

TEST(UBox, UpdaterCaptionGivesResultCode) {
  const struct {
    const char16_t* caption;
    int result;
  } cases[] = {{u"立即執行", 1}, {u"確定", 1}, {u"取消", 2}, {u"否(&N)", 7},
               {u"", 1},          {u"立即", 1}};  // unknown: the first button's action
  for (const auto& c : cases) EXPECT_EQ(qav::updaterResult(c.caption), c.result);
}

TEST(UBox, ArrowsMoveRoundTheButtonRow) {
  const struct {
    int index, count, step, expected;
  } cases[] = {{0, 3, 1, 1}, {2, 3, 1, 0}, {0, 3, -1, 2}, {1, 2, -1, 0}, {0, 1, 1, 0}, {0, 0, 1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(qav::buttonRowNeighbour(c.index, c.count, c.step), c.expected)
        << c.index << " of " << c.count << " by " << c.step;
}

TEST(UBox, CountdownCaption) {
  EXPECT_EQ(qav::countdownCaption(u"系統訊息", 5), u"系統訊息 (5)");
  EXPECT_EQ(qav::countdownCaption(u" 系統詢問", 0), u" 系統詢問 (0)");
}

TEST(UBox, ButtonRowLayout) {
  // Button 1200 x 360 twips; gap 50.
  const struct {
    const char* what;
    qav::ButtonRowInput in;
    int width, height, top, firstLeft;
  } cases[] = {
      // One button: row 1200, at least 3 rows wide (3600); a short prompt
      // (960 + 1800 + 300 = 3060) does not widen it.
      {"one button", {1, 1200, 360, 960, 600, 1800, 180}, 3600, 1840, 1080, 1200},
      // Three: row 3700, 1.5 rows = 5550.
      {"three buttons", {3, 1200, 360, 240, 600, 2000, 360}, 5550, 2020, 1260, 925},
      // A prompt wider than the row: 960 + 6000 + 300 = 7260, plus 240.
      {"wide prompt", {2, 1200, 360, 960, 600, 6000, 540}, 7500, 2200, 1440, 2525},
      // Odd halves are cut: row 2 * 1215 + 50 = 2480, 1.5 rows 3720.
      {"two odd buttons", {2, 1215, 375, 240, 600, 1000, 180}, 3720, 1855, 1080, 620},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const qav::ButtonRow r = qav::layoutButtonRow(c.in);
    EXPECT_EQ(r.windowWidth, c.width);
    EXPECT_EQ(r.windowHeight, c.height);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.firstLeft, c.firstLeft);
    EXPECT_EQ(r.left(c.in.count - 1) + c.in.buttonWidth,
              c.width - c.firstLeft);  // the row is centred
  }
}

}  // namespace
