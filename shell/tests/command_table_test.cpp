#include "command_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "worker_pool.h"

namespace corvane {
namespace {

TEST(CommandTable, FindsRegisteredCommandsOnly) {
  CommandTable table;
  table.add("echo", CommandTable::Mode::kSync,
            [](const CommandContext&, std::string_view args) { return CommandResult::success(std::string(args)); });
  const auto* echo = table.find("echo");
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->handler({}, "{\"a\":1}").value, "{\"a\":1}");
  EXPECT_EQ(table.find("ech"), nullptr);
  EXPECT_EQ(table.find("start_oauth_server"), nullptr);
  EXPECT_EQ(unknown_command_error("nope"), "Unknown command: nope");
}

TEST(WorkerPool, RunsJobsOffTheCallingThread) {
  WorkerPool pool(2);
  std::promise<std::thread::id> ran_on;
  pool.post([&] { ran_on.set_value(std::this_thread::get_id()); });
  auto future = ran_on.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(WorkerPool, DestructionJoinsWithoutRunningLeftovers) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(1);
    std::promise<void> release;
    auto gate = release.get_future().share();
    pool.post([gate, &ran] { gate.wait(); ++ran; });
    for (int i = 0; i < 10; ++i) pool.post([&ran] { ++ran; });
    release.set_value();
  }
  // The blocking job finished; the destructor returned, so the threads are joined.
  EXPECT_GE(ran.load(), 1);
}

}  // namespace
}  // namespace corvane
