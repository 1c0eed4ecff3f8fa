#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "host/gtk/text_chunks.h"

namespace {

using host::gtk::TextChunks;

TEST(TextChunks, ChunksInOrderMakeTheWholeTexts) {
  TextChunks chunks;
  EXPECT_TRUE(chunks.add("c", "content", 0, "ab"));
  EXPECT_TRUE(chunks.add("c", "other", 0, std::string("x\0y", 3)));
  EXPECT_TRUE(chunks.add("c", "content", 1, ""));
  EXPECT_TRUE(chunks.add("c", "content", 2, "cd"));
  auto arrived = chunks.take("c");
  ASSERT_TRUE(arrived.has_value());
  EXPECT_EQ(arrived->texts, (TextChunks::Texts{{"content", "abcd"}, {"other", std::string("x\0y", 3)}}));
  EXPECT_EQ(arrived->chunks, (TextChunks::ChunkCounts{{"content", 3}, {"other", 1}}));
  EXPECT_FALSE(chunks.take("c").has_value());
}

TEST(TextChunks, ALengthGivenWithTheFirstChunkMakesRoomForTheWholeText) {
  TextChunks chunks;
  const std::string chunk(1000, 'x');
  ASSERT_TRUE(chunks.add("c", "content", 0, chunk, 3000));
  ASSERT_TRUE(chunks.add("c", "content", 1, chunk));
  ASSERT_TRUE(chunks.add("c", "content", 2, chunk));
  auto arrived = chunks.take("c");
  ASSERT_TRUE(arrived.has_value());
  const std::string& whole = arrived->texts["content"];
  EXPECT_EQ(whole, std::string(3000, 'x'));
  // Room for UTF-8 at its longest: three bytes for every unit.
  EXPECT_GE(whole.capacity(), 9000u);
}

TEST(TextChunks, LengthsThatCannotBeReservedLeaveTheTextToGrow) {
  for (std::size_t length : {std::size_t{0}, std::size_t{1} << 40, std::numeric_limits<std::size_t>::max()}) {
    TextChunks chunks;
    ASSERT_TRUE(chunks.add("c", "content", 0, "ab", length)) << length;
    ASSERT_TRUE(chunks.add("c", "content", 1, "cd")) << length;
    auto arrived = chunks.take("c");
    ASSERT_TRUE(arrived.has_value());
    EXPECT_EQ(arrived->texts["content"], "abcd") << length;
  }
}

TEST(TextChunks, AChunkThatDoesNotComeNextIsRefusedAndDropsTheCallsChunks) {
  TextChunks chunks;
  EXPECT_FALSE(chunks.add("late", "content", 1, "x", 10));
  EXPECT_FALSE(chunks.take("late").has_value());

  ASSERT_TRUE(chunks.add("gap", "content", 0, "x", 10));
  EXPECT_FALSE(chunks.add("gap", "content", 2, "z"));
  EXPECT_FALSE(chunks.take("gap").has_value());

  ASSERT_TRUE(chunks.add("again", "content", 0, "x", 10));
  EXPECT_FALSE(chunks.add("again", "content", 0, "x", 10));
  EXPECT_FALSE(chunks.take("again").has_value());
}

TEST(TextChunks, OnlyTheNewestPendingCallsAreKept) {
  TextChunks chunks;
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(chunks.add("c" + std::to_string(i), "content", 0, "x", 1));
  EXPECT_FALSE(chunks.take("c0").has_value());
  for (int i = 1; i < 9; ++i) EXPECT_TRUE(chunks.take("c" + std::to_string(i)).has_value()) << i;
}

}  // namespace
