#include "hrandom.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// Known answer from an independent implementation of the generator (SM3 of the seed,
// eight states, the stated multiplier, increment and divisions).
TEST(HRandom, SeededSequenceIsTheDocumentedOne) {
  HRandom random("fixed seed for tests");
  EXPECT_EQ(random.RandomTextNarrow(), "-KGn1UrK1x|,Bq|6");
  EXPECT_EQ(random.RandomUInt32(), 0xda8425a8u);
}

TEST(HRandom, TextsUseTheSetAndDiffer) {
  EXPECT_EQ(HRandom::kTextSet.size(), 94u);
  std::set<char> distinct(HRandom::kTextSet.begin(), HRandom::kTextSet.end());
  EXPECT_EQ(distinct.size(), 94u);
  EXPECT_EQ(distinct.count(' '), 0u);

  HRandom& random = HRandom::Instance();
  const HString a = random.RandomText();
  const HString b = random.RandomText();
  ASSERT_EQ(a.Length(), 16);
  EXPECT_NE(a, b);
  for (char16_t c : a.view()) EXPECT_NE(HRandom::kTextSet.find(char(c)), std::string_view::npos);
}

TEST(HRandom, ConcurrentDrawsStayValid) {
  std::vector<std::thread> threads;
  std::vector<std::set<std::string>> seen(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < 500; ++i) seen[t].insert(HRandom::Instance().RandomTextNarrow());
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& s : seen) {
    for (const auto& text : s) {
      EXPECT_EQ(text.size(), 16u);
      all.insert(text);
    }
  }
  EXPECT_EQ(all.size(), 2000u);  // no two draws handed out the same states
}

}  // namespace
