/*
 * Each pool thread owns one worker process and feeds it jobs from the shared queue. Submit adds a
 * job under the mutex and wakes a thread; Serve takes it, Replay sends the recording as a frame
 * and waits for the outcome, then the callback runs and the future is set. A worker is started by
 * the first job that needs one and kept for the next, until it fails to answer or the pool closes.
 */
#include "replay_pool.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "board/frames.h"
#include "board/replay_worker.h"

extern char** environ;

namespace board {

namespace {

// Time a worker has past its own limit before it is taken for hung.
constexpr auto kGrace = std::chrono::seconds(5);

Outcome Failed(std::string error, std::string problem) {
  Outcome o;
  o.error = std::move(error);
  o.problem = std::move(problem);
  return o;
}

}  // namespace

ReplayPool::ReplayPool(PoolSettings settings) : settings_(std::move(settings)) {
  if (settings_.workers == 0) settings_.workers = 1;
  for (std::size_t i = 0; i < settings_.workers; ++i)
    threads_.emplace_back([this, i] { Serve(i); });
}

ReplayPool::~ReplayPool() {
  {
    // Set under the lock though atomic: a thread that has tested the condition but is not yet
    // asleep would otherwise miss the notify.
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  waiting_.notify_all();
  for (std::thread& t : threads_) t.join();
}

std::size_t ReplayPool::Room() {
  std::lock_guard lock(mutex_);
  return queue_.size() >= settings_.queueLimit ? 0 : settings_.queueLimit - queue_.size();
}

std::optional<std::shared_future<Outcome>> ReplayPool::Submit(
    std::string recording, std::function<void(const Outcome&)> done) {
  std::shared_future<Outcome> future;
  {
    std::lock_guard lock(mutex_);
    if (closing_ || queue_.size() >= settings_.queueLimit) return std::nullopt;
    Job& job = queue_.emplace_back();
    job.recording = std::move(recording);
    job.done = std::move(done);
    future = job.promise.get_future().share();
  }
  waiting_.notify_one();
  return future;
}

void ReplayPool::Serve(std::size_t) {
  Worker worker;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      waiting_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      // Closing wins over a filled queue: jobs left there are destroyed with the pool, and their
      // futures then throw broken_promise.
      if (closing_) break;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    const Outcome outcome = Replay(worker, job.recording);
    // A worker ended with the server says nothing: the run stays pending.
    const bool cutByTheEnd = closing_ && outcome.SaysNothingOfTheGame();
    if (job.done && !cutByTheEnd) job.done(outcome);
    job.promise.set_value(outcome);
  }
  Stop(worker);
}

Outcome ReplayPool::Replay(Worker& worker, const std::string& recording) {
  if (worker.pid < 0 && !Start(worker)) {
    return Failed("replay_failed", "the server cannot start a replay worker");
  }
  // With a limit of 20 s the server waits 25 s, so a worker, given the same 20 s, has time to
  // report the overrun itself.
  const auto deadline = std::chrono::steady_clock::now() + settings_.realTime + kGrace;
  std::optional<std::string> answer;
  if (WriteFrame(worker.toWorker, recording)) {
    answer = ReadFrame(worker.fromWorker, kLargestFrame, deadline);
  }
  if (answer) {
    try {
      return OutcomeFromJson(*answer);
    } catch (const std::exception&) {
    }
  }
  const bool late = std::chrono::steady_clock::now() >= deadline;
  // A worker without a usable answer is not kept: a late answer left in its pipe would be taken
  // for the next job's.
  Stop(worker);
  if (late) return Failed("too_slow", "the replay took longer than its limit of real time");
  return Failed("replay_failed", "the replay worker ended during the replay");
}

bool ReplayPool::Start(Worker& worker) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of workers that other threads start meanwhile, whose copies
  // would hold the pipe open. The dup2 copies on 0 and 1 lack the flag and so reach the worker.
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string seconds = std::to_string(settings_.realTime.count());
  std::string program = settings_.program;
  std::string flag = "--replay-worker";
  std::string limitFlag = "--replay-seconds";
  std::string limit = seconds;
  char* argv[] = {program.data(), flag.data(), limitFlag.data(), limit.data(), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The worker's ends are closed here, or its death would not show as the pipe's end and ReadFrame
  // would wait out the deadline.
  close(in[0]);
  close(out[1]);
  if (failed != 0) {
    close(in[1]);
    close(out[0]);
    std::fprintf(stderr, "rotorflug-board: cannot start a replay worker %s\n", program.c_str());
    return false;
  }
  worker = {pid, in[1], out[0]};
  return true;
}

void ReplayPool::Stop(Worker& worker) {
  if (worker.pid < 0) return;
  close(worker.toWorker);
  close(worker.fromWorker);
  // A worker holds nothing worth keeping: it is killed, never asked.
  kill(worker.pid, SIGKILL);
  int status = 0;
  while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // With pid back at -1 the next Replay starts a new worker, and a second Stop does nothing.
  worker = {};
}

}  // namespace board
