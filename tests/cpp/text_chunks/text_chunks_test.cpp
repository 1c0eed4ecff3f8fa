/*
 * Exercises TextChunks, which builds each call's per-member texts from numbered chunks and can
 * keep named chunks, or named UTF-16 ranges of a stored answer, for the next call to reuse. Chunks
 * come in through add or add_kept, and take hands over the texts and chunk counts once. release,
 * release_kept and release_unused, the last driven by an injected clock, decide how long held
 * texts last.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/gtk/text_chunks.h"

namespace {

using host::gtk::TextChunks;

TEST(TextChunks, ChunksInOrderMakeTheWholeTexts) {
  TextChunks chunks;
  // Each member counts its own indices from 0. The embedded NUL and the empty chunk show that
  // bytes are appended as given and that an empty chunk still counts.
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
  // The fifth argument, given with the first chunk, is the whole length in UTF-16 units. At three
  // bytes a unit, 3000 units ask for at least 9000 bytes.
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
  // Zero reserves nothing, 2^40 units times three bytes is too large to reserve, and the largest
  // size_t overflows when tripled. add must still succeed, and the text grows chunk by chunk.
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
  // A call must start at index 0 and go up by one. Starting at 1, skipping to 2 or repeating 0 is
  // refused, and the refusal also throws away the chunks the call already had.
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

// The whole text of `member` once `call` is taken; "<refused>" when it is not.
std::string whole(TextChunks& chunks, const std::string& call, const std::string& member = "content") {
  auto arrived = chunks.take(call);
  return arrived ? arrived->texts[member] : "<refused>";
}

TEST(TextChunks, ANextCallNamesTheChunksTheLastOneKept) {
  TextChunks chunks;
  // The sixth argument names the chunk so that the next call may reuse it: call 1 keeps "aa" as a
  // and "bb" as b.
  ASSERT_TRUE(chunks.add("1", "content", 0, "aa", 6, "a"));
  ASSERT_TRUE(chunks.add("1", "content", 1, "bb", 0, "b"));
  ASSERT_TRUE(chunks.add("1", "content", 2, "cc"));  // not kept
  EXPECT_EQ(whole(chunks, "1"), "aabbcc");

  ASSERT_TRUE(chunks.add_kept("2", "content", 0, {"a"}, 6));
  ASSERT_TRUE(chunks.add("2", "content", 1, "BB", 0, "B"));
  // Traced: chunk 0 is kept a ("aa"), chunk 1 is "BB" kept as B, and chunk 2 is a then a ("aaaa"),
  // which gives "aaBBaaaa".
  ASSERT_TRUE(chunks.add_kept("2", "content", 2, {"a", "a"}));
  EXPECT_EQ(whole(chunks, "2"), "aaBBaaaa");

  // Only the last call's chunks are kept: "b" went with call 1, "c" was never kept.
  EXPECT_TRUE(chunks.add_kept("3", "content", 0, {"a"}));
  EXPECT_FALSE(chunks.add_kept("3", "content", 1, {"B", "b"}));
  EXPECT_EQ(whole(chunks, "3"), "<refused>");
  EXPECT_FALSE(chunks.add_kept("4", "content", 0, {"c"}));
  // A refused call leaves what was kept before.
  ASSERT_TRUE(chunks.add_kept("5", "content", 0, {"B"}));
  EXPECT_EQ(whole(chunks, "5"), "BB");
  // Call 5 named only B, so once it is taken, a is no longer kept.
  EXPECT_FALSE(chunks.add_kept("6", "content", 0, {"a"}));
}

TEST(TextChunks, RangesOfAKeptAnswerBecomeTheKeptChunks) {
  // UTF-16 units: "a" 1, "ü" 1 (2 bytes), "日" 1 (3 bytes), "🙂" 2 (4 bytes).
  const std::string answer = "aü日🙂" + std::string(20, 'x') + "🙂end";
  TextChunks chunks;
  chunks.keep_answer("answer-1", answer);
  // Ranges count UTF-16 units of the answer. first, 0-5, is a, ü, 日 and both units of the pair;
  // middle, 5-25, is the twenty x; last, 25-30, is the pair and "end".
  ASSERT_TRUE(chunks.keep_answer_ranges(
      "answer-1", {{"first", 0, 5}, {"middle", 5, 25}, {"last", 25, 30}}));
  ASSERT_TRUE(chunks.add_kept("c", "content", 0, {"last", "middle"}));
  ASSERT_TRUE(chunks.add_kept("c", "content", 1, {"first"}));
  EXPECT_EQ(whole(chunks, "c"), "🙂end" + std::string(20, 'x') + "aü日🙂");
}

TEST(TextChunks, RangesOffTheAnswerKeepNothingAndTheAnswerIsLetGo) {
  const std::string answer = "a🙂b";  // units: a 0, pair 1-2, b 3
  const std::vector<std::vector<TextChunks::Range>> wrong = {
      {{"r", 0, 2}},             // ends inside the pair
      {{"r", 2, 4}},             // starts inside it
      {{"r", 0, 5}},             // past the end
      {{"r", 3, 1}},             // backwards
      {{"", 0, 1}},              // no name
  };
  for (const auto& ranges : wrong) {
    TextChunks chunks;
    chunks.keep_answer("answer-1", answer);
    // A rejected list also lets the answer go, so the name r is unknown afterwards.
    EXPECT_FALSE(chunks.keep_answer_ranges("answer-1", ranges)) << ranges[0].start << "-" << ranges[0].end;
    EXPECT_FALSE(chunks.add_kept("c", "content", 0, {"r"}));
  }
  TextChunks chunks;
  chunks.keep_answer("answer-1", answer);
  // An unknown answer id fails and still lets answer-1 go, as the next line shows.
  EXPECT_FALSE(chunks.keep_answer_ranges("answer-2", {{"r", 0, 1}}));
  EXPECT_FALSE(chunks.keep_answer_ranges("answer-1", {{"r", 0, 1}}));  // let go by the first
  chunks.keep_answer("answer-3", answer);
  ASSERT_TRUE(chunks.keep_answer_ranges("answer-3", {{"r", 0, 1}, {"s", 0, 4}}));  // any order
  ASSERT_TRUE(chunks.add_kept("c", "content", 0, {"s"}));
  EXPECT_EQ(whole(chunks, "c"), answer);
  // A call taken lets a kept answer go.
  chunks.keep_answer("answer-4", answer);
  ASSERT_TRUE(chunks.add("d", "content", 0, "x"));
  ASSERT_TRUE(chunks.take("d").has_value());
  // Taking any call releases the stored answer, so even an empty range list is refused.
  EXPECT_FALSE(chunks.keep_answer_ranges("answer-4", {}));
}

// Kept chunks, a kept answer and the chunks of a call that never came.
void hold_every_kind(TextChunks& chunks) {
  ASSERT_TRUE(chunks.add("saved", "content", 0, "aa", 0, "a"));
  ASSERT_TRUE(chunks.take("saved").has_value());
  chunks.keep_answer("answer-1", "opened");
  ASSERT_TRUE(chunks.add("lost", "content", 0, "x", 2));
}

TEST(TextChunks, ReleaseLetsGoOfEverything) {
  TextChunks chunks;
  EXPECT_FALSE(chunks.holds_texts());
  hold_every_kind(chunks);
  EXPECT_TRUE(chunks.holds_texts());
  chunks.release();
  EXPECT_FALSE(chunks.holds_texts());
  EXPECT_FALSE(chunks.add("lost", "content", 1, "y"));
  EXPECT_FALSE(chunks.keep_answer_ranges("answer-1", {{"r", 0, 1}}));
  EXPECT_FALSE(chunks.add_kept("next", "content", 0, {"a"}));
}

TEST(TextChunks, ReleasingTheKeptTextsLeavesACallOnItsWay) {
  TextChunks chunks;
  hold_every_kind(chunks);
  // release_kept drops the kept chunks and the stored answer but leaves the pending call able to
  // finish.
  chunks.release_kept();
  EXPECT_TRUE(chunks.holds_texts());
  EXPECT_FALSE(chunks.keep_answer_ranges("answer-1", {{"r", 0, 1}}));
  ASSERT_TRUE(chunks.add("lost", "content", 1, "y"));
  EXPECT_EQ(whole(chunks, "lost"), "xy");
  EXPECT_FALSE(chunks.add_kept("next", "content", 0, {"a"}));
}

TEST(TextChunks, WhatIsNotUsedForAWhileIsLetGo) {
  // Time starts an hour in and moves only when the test changes now, which the lambda captures by
  // reference.
  TextChunks::Clock::time_point now{std::chrono::hours(1)};
  TextChunks chunks([&now] { return now; });
  hold_every_kind(chunks);
  const auto almost = TextChunks::kUnusedFor - std::chrono::seconds(1);
  now += almost;
  chunks.release_unused();
  ASSERT_TRUE(chunks.holds_texts());
  // Each use counts from its own time: a kept chunk named again stays.
  ASSERT_TRUE(chunks.add_kept("next", "content", 0, {"a"}));
  EXPECT_EQ(whole(chunks, "next"), "aa");
  now += almost;
  chunks.release_unused();
  ASSERT_TRUE(chunks.holds_texts());
  ASSERT_TRUE(chunks.add_kept("again", "content", 0, {"a"}));
  // A full kUnusedFor after the last use everything goes, including the pending call again, so its
  // next part is refused.
  now += TextChunks::kUnusedFor;
  chunks.release_unused();
  EXPECT_FALSE(chunks.holds_texts());
  EXPECT_FALSE(chunks.add("again", "content", 1, "y"));
}

}  // namespace
