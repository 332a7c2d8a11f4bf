#include "tidelink/tlcrypto.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "hrc4.h"

namespace {

std::vector<uint8_t> Fresh(const std::string& key, std::vector<uint8_t> data) {
  HRc4 rc4;
  rc4.SetKey(key.data(), key.size());
  rc4.Crypt(data.data(), static_cast<int64_t>(data.size()));
  return data;
}

// The schedule kept for the last key must never serve another key, also one that shares a
// prefix with it or differs only in length.
TEST(TLRc4Apply, EachKeyGetsItsOwnStreamWhateverCameBefore) {
  const std::vector<uint8_t> plain(300, 0x5A);
  const char* keys[] = {"session-key-0001", "session-key-0002", "session-key-000", "session-key-0001",
                        "session-key-00010", "session-key-0001"};
  for (const char* key : keys) {
    std::vector<uint8_t> data = plain;
    TLRc4Apply(key, data.data(), data.size());
    EXPECT_EQ(data, Fresh(key, plain)) << key;
  }
  std::vector<uint8_t> untouched = plain;
  TLRc4Apply("", untouched.data(), untouched.size());  // no key: nothing is done
  EXPECT_EQ(untouched, plain);
}

}  // namespace

namespace {

// Threads that used the per-thread key schedule end one after another while others start:
// what the receive thread of a client does at every reconnect.
TEST(TLRc4Apply, ThreadsThatUsedItEndCleanly) {
  const std::vector<uint8_t> plain(64, 0x11);
  const std::vector<uint8_t> expected = Fresh("thread-key", plain);
  for (int round = 0; round < 20; ++round) {
    std::vector<uint8_t> data = plain;
    std::thread user([&] { TLRc4Apply("thread-key", data.data(), data.size()); });
    user.join();
    EXPECT_EQ(data, expected) << round;
  }
}

}  // namespace
