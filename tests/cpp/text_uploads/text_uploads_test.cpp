/*
 * Exercises TextUploads, which joins numbered parts into whole texts per upload and member, and
 * hands them over once through take along with how many parts each member had. The cases match the
 * chunk tests: order of parts, room reserved from a given length, refusal of a part that does not
 * come next, and a limit on pending uploads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "host/gtk/text_uploads.h"

namespace {

using host::gtk::TextUploads;

TEST(TextUploads, PartsInOrderMakeTheWholeTexts) {
  TextUploads uploads;
  // Indices run per member from 0, and the embedded NUL and empty part show that bytes are
  // appended as given.
  EXPECT_TRUE(uploads.add_part("u", "content", 0, "ab"));
  EXPECT_TRUE(uploads.add_part("u", "other", 0, std::string("x\0y", 3)));
  EXPECT_TRUE(uploads.add_part("u", "content", 1, ""));
  EXPECT_TRUE(uploads.add_part("u", "content", 2, "cd"));
  auto upload = uploads.take("u");
  ASSERT_TRUE(upload.has_value());
  EXPECT_EQ(upload->texts, (TextUploads::Texts{{"content", "abcd"}, {"other", std::string("x\0y", 3)}}));
  EXPECT_EQ(upload->parts, (TextUploads::PartCounts{{"content", 3}, {"other", 1}}));
  EXPECT_FALSE(uploads.take("u").has_value());
}

TEST(TextUploads, ALengthGivenWithTheFirstPartMakesRoomForTheWholeText) {
  TextUploads uploads;
  const std::string part(1000, 'x');
  // 3000 UTF-16 units, at three bytes each, reserve at least 9000 bytes before the rest arrives.
  ASSERT_TRUE(uploads.add_part("u", "content", 0, part, 3000));
  ASSERT_TRUE(uploads.add_part("u", "content", 1, part));
  ASSERT_TRUE(uploads.add_part("u", "content", 2, part));
  auto upload = uploads.take("u");
  ASSERT_TRUE(upload.has_value());
  const std::string& whole = upload->texts["content"];
  EXPECT_EQ(whole, std::string(3000, 'x'));
  // Room for UTF-8 at its longest: three bytes for every unit.
  EXPECT_GE(whole.capacity(), 9000u);
}

TEST(TextUploads, LengthsThatCannotBeReservedLeaveTheTextToGrow) {
  for (std::size_t length : {std::size_t{0}, std::size_t{1} << 40, std::numeric_limits<std::size_t>::max()}) {
    TextUploads uploads;
    ASSERT_TRUE(uploads.add_part("u", "content", 0, "ab", length)) << length;
    ASSERT_TRUE(uploads.add_part("u", "content", 1, "cd")) << length;
    auto upload = uploads.take("u");
    ASSERT_TRUE(upload.has_value());
    EXPECT_EQ(upload->texts["content"], "abcd") << length;
  }
}

TEST(TextUploads, APartThatDoesNotComeNextIsRefusedAndDropsTheUpload) {
  TextUploads uploads;
  // Starting at 1, skipping an index or repeating 0 is refused, and the whole upload is dropped
  // with it.
  EXPECT_FALSE(uploads.add_part("late", "content", 1, "x", 10));
  EXPECT_FALSE(uploads.take("late").has_value());

  ASSERT_TRUE(uploads.add_part("gap", "content", 0, "x", 10));
  EXPECT_FALSE(uploads.add_part("gap", "content", 2, "z"));
  EXPECT_FALSE(uploads.take("gap").has_value());

  ASSERT_TRUE(uploads.add_part("again", "content", 0, "x", 10));
  EXPECT_FALSE(uploads.add_part("again", "content", 0, "x", 10));
  EXPECT_FALSE(uploads.take("again").has_value());
}

TEST(TextUploads, OnlyTheNewestPendingUploadsAreKept) {
  TextUploads uploads;
  // The ninth pending upload pushes out the first, and the other eight all remain.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(uploads.add_part("u" + std::to_string(i), "content", 0, "x", 1));
  EXPECT_FALSE(uploads.take("u0").has_value());
  for (int i = 1; i < 9; ++i) EXPECT_TRUE(uploads.take("u" + std::to_string(i)).has_value()) << i;
}

}  // namespace
