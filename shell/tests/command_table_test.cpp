/*
 * Tests the command table and the worker pool. Lookup must match only names that were added, and
 * the unknown-command message has a fixed form. The pool must run posted jobs on a thread other
 * than the caller's. Its destructor must wait for a job already running, while jobs still queued
 * are dropped.
 */
#include "command_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "worker_pool.h"

namespace corvane {
namespace {

TEST(CommandTable, FindsRegisteredCommandsOnly) {
  CommandTable table;
  table.add("echo", CommandTable::Mode::kSync, [](const CommandContext&, std::string_view args) {
    return CommandResult::success(std::string(args));
  });
  const auto* echo = table.find("echo");
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->handler({}, "{\"a\":1}").value, "{\"a\":1}");
  // Lookup is exact: a prefix of a registered name finds nothing, and a new table holds only what
  // was added to it.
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
  std::promise<void> started;
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<bool> busy_job_finished{false};
  std::atomic<int> leftovers_run{0};

  auto pool = std::make_unique<WorkerPool>(1);
  pool->post([&started, gate, &busy_job_finished] {
    started.set_value();
    gate.wait();
    busy_job_finished = true;
  });
  // These ten jobs queue behind the busy job on the pool's single thread.
  for (int i = 0; i < 10; ++i) pool->post([&leftovers_run] { ++leftovers_run; });
  ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

  // The pool's only thread is held inside the busy job, so the leftovers stay queued
  // while the destructor begins.
  auto destroyed = std::async(std::launch::async, [&pool, &busy_job_finished] {
    pool.reset();
    return busy_job_finished.load();
  });
  // Time for a destructor that does not wait for its threads to return early.
  EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(5)), std::future_status::ready);

  // `busy_job_finished` is read right after `reset` returns, so true means the destructor waited
  // for the running job.
  EXPECT_TRUE(destroyed.get()) << "the destructor returned before the running job finished";
  // None of the queued jobs ran, so destruction drops jobs that never started.
  EXPECT_EQ(leftovers_run.load(), 0);
}

}  // namespace
}  // namespace corvane
