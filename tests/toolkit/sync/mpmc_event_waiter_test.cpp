#include "toolkit/sync/mpmc_event_waiter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <vector>

namespace {

// Stands in for the kernel: records every call and answers each wait as the test scripts it.
struct fake_futex {
  struct Answer {
    long result;
    int error;
    std::function<void()> sideEffect;  // what other threads do while this one "sleeps"
  };
  static inline std::vector<Answer> answers;
  static inline std::vector<std::uint32_t> waitValues;
  static inline std::vector<const timespec*> waitTimeouts;
  static inline std::vector<int> wakeCounts;

  static long wait(std::atomic<std::uint32_t>*, std::uint32_t value, const timespec* timeout) noexcept {
    waitValues.push_back(value);
    waitTimeouts.push_back(timeout);
    Answer answer = answers.front();
    answers.erase(answers.begin());
    if (answer.sideEffect) {
      answer.sideEffect();
    }
    errno = answer.error;
    return answer.result;
  }
  static long wake(std::atomic<std::uint32_t>*, int count) noexcept {
    wakeCounts.push_back(count);
    return 0;
  }
  static void reset(std::vector<Answer> script = {}) {
    answers = std::move(script);
    waitValues.clear();
    waitTimeouts.clear();
    wakeCounts.clear();
  }
};

using waiter_type = bex::sync::mpmc_event_waiter_t<1u, fake_futex>;

class EventWaiterTest : public testing::Test {
 protected:
  void SetUp() override { fake_futex::reset(); }
  waiter_type event;
  timespec timeout{0, 1000000};
};

TEST_F(EventWaiterTest, ChangedWordReturnsAtOnceWithoutASystemCall) {
  event.notifyAll();
  unsigned expected = 1;  // the word was 0 when this waiter looked
  EXPECT_EQ(event._wait(expected, &timeout), waiter_type::kChanged);
  EXPECT_EQ(expected, 3u);
  EXPECT_TRUE(fake_futex::waitValues.empty());
}

TEST_F(EventWaiterTest, NotificationAfterTheWaiterLookedPreventsTheSleep) {
  unsigned expected = event.expected();
  event.notifyOne();
  EXPECT_EQ(event._wait(expected, &timeout), waiter_type::kChanged);
  EXPECT_EQ(expected, event.value() | 1u);
  EXPECT_TRUE(fake_futex::waitValues.empty());
}

TEST_F(EventWaiterTest, NotifyWithoutSleepersIsOneAddAndNoSystemCall) {
  event.notifyAll();
  event.notifyOne();
  EXPECT_EQ(event.value(), 4u);
  EXPECT_TRUE(fake_futex::wakeCounts.empty());
}

TEST_F(EventWaiterTest, SleepAnnouncesItselfAndPassesTheTimeoutUnchanged) {
  fake_futex::reset({{-1, ETIMEDOUT, {}}});
  unsigned expected = event.expected();
  EXPECT_EQ(event._wait(expected, &timeout), waiter_type::kTimedOut);
  EXPECT_EQ(event.value(), 1u);  // bit 0: a waiter may sleep
  EXPECT_EQ(expected, 1u);
  EXPECT_EQ(fake_futex::waitValues, std::vector<std::uint32_t>{1u});
  EXPECT_EQ(fake_futex::waitTimeouts, std::vector<const timespec*>{&timeout});
}

TEST_F(EventWaiterTest, NotifyClearsTheSleeperBitAndWakesAllOrOne) {
  for (const bool all : {true, false}) {
    fake_futex::reset({{-1, ETIMEDOUT, {}}});
    unsigned expected = event.expected();
    event._wait(expected, &timeout);
    const std::uint32_t before = event.value();
    if (all) {
      event.notifyAll();
    } else {
      event.notifyOne();
    }
    EXPECT_EQ(event.value(), (before + 2) & ~1u);
    EXPECT_EQ(fake_futex::wakeCounts, std::vector<int>{all ? INT_MAX : 1});
  }
}

TEST_F(EventWaiterTest, WokenWaiterGetsTheWordWithoutBitZeroSoTheNextCallReturnsAtOnce) {
  fake_futex::reset({{0, 0, [this] { event.notifyAll(); }}, {-1, ETIMEDOUT, {}}});
  unsigned expected = event.expected();

  EXPECT_EQ(event._wait(expected, &timeout), waiter_type::kWoken);
  EXPECT_EQ(expected, 2u);
  EXPECT_EQ(event._wait(expected, &timeout), waiter_type::kChanged);
  EXPECT_EQ(expected, 3u);
  EXPECT_EQ(fake_futex::waitValues.size(), 1u);
  EXPECT_EQ(event._wait(expected, &timeout), waiter_type::kTimedOut);
  EXPECT_EQ(fake_futex::waitValues.size(), 2u);
}

TEST_F(EventWaiterTest, KernelAnswersMapToResults) {
  struct Case {
    int error;
    unsigned result;
  };
  for (const Case& c : {Case{EAGAIN, waiter_type::kChanged}, Case{ETIMEDOUT, waiter_type::kTimedOut},
                        Case{EFAULT, waiter_type::kFailed}, Case{ENOSYS, waiter_type::kFailed}}) {
    waiter_type word;
    fake_futex::reset({{-1, c.error, {}}});
    unsigned expected = word.expected();
    EXPECT_EQ(word._wait(expected, &timeout), c.result) << "errno " << c.error;
    EXPECT_EQ(expected, 1u);
    EXPECT_EQ(fake_futex::waitValues.size(), 1u);
  }
}

TEST_F(EventWaiterTest, InterruptedSleepAnnouncesAgainAndSleepsAgain) {
  fake_futex::reset({{-1, EINTR, [this] { event.notifyAll(); }}, {-1, ETIMEDOUT, {}}});
  unsigned expected = event.expected();
  // The notification during the interrupted sleep cleared bit 0 and changed the word: the restart sees it.
  EXPECT_EQ(event._wait(expected, &timeout), waiter_type::kChanged);
  EXPECT_EQ(expected, 3u);
  EXPECT_EQ(fake_futex::waitValues.size(), 1u);

  fake_futex::reset({{-1, EINTR, {}}, {-1, ETIMEDOUT, {}}});
  EXPECT_EQ(event._wait(expected, &timeout), waiter_type::kTimedOut);
  EXPECT_EQ(fake_futex::waitValues, (std::vector<std::uint32_t>{3u, 3u}));
}

TEST_F(EventWaiterTest, UnexpectedKernelResultRetries) {
  fake_futex::reset({{7, 0, {}}, {-1, ETIMEDOUT, {}}});
  unsigned expected = event.expected();
  EXPECT_EQ(event._wait(expected, &timeout), waiter_type::kTimedOut);
  EXPECT_EQ(fake_futex::waitValues.size(), 2u);
}

}  // namespace
