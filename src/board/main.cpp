// rotorflug-board: the shared high-score board. Every game sent to it is
// replayed by the game itself, and only what the replay shows is ranked.
#include <httplib.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <thread>

#include "board/api.h"
#include "board/replay_pool.h"
#include "board/replay_worker.h"
#include "board/server_options.h"
#include "board/store.h"
#include "board/submission.h"
#include "game/main_sequence.h"

namespace {

constexpr int kExitUsage = 2;

std::string ThisProgram(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return argv0;
  return std::string(path, static_cast<std::size_t>(n));
}

int Serve(const board::ServerOptions& options, const std::string& program) {
  // Stop signals are taken by one thread, which ends the server; every other
  // thread, started after this, keeps them blocked.
  sigset_t stops;
  sigemptyset(&stops);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, s);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const unsigned workers = options.workers ? options.workers : processors;
  const std::size_t httpThreads = std::max<std::size_t>(16, 4 * processors);

  std::unique_ptr<board::Store> store;
  try {
    // Several servers share one PostgreSQL, whose connections are few (100).
    const std::size_t sessions = std::min<std::size_t>(httpThreads, 16) + 2;
    store = std::make_unique<board::Store>(board::DatabaseOf(options), sessions);
    // Runs a server held when it was stopped or killed are replayed now.
    store->ReleaseClaims();
  } catch (const std::exception& e) {
    std::cerr << "rotorflug-board: " << e.what() << '\n';
    return 1;
  }
  board::PoolSettings pool{program, workers, std::chrono::seconds(options.replaySeconds),
                           std::max<std::size_t>(64, 8 * workers)};
  board::ReplayPool replays(pool);
  board::ServiceSettings settings;
  settings.answerWithin = std::chrono::seconds(options.answerSeconds);
  settings.bodyWithin = std::chrono::seconds(options.bodySeconds);
  settings.submissionsPerMinute = options.submissionsPerMinute;
  settings.requestsPerMinute = options.requestsPerMinute;
  settings.page = options.page;
  board::BoardService service(*store, replays, settings);

  httplib::Server server;
  server.new_task_queue = [httpThreads] { return new httplib::ThreadPool(httpThreads); };
  server.set_payload_max_length(board::kLargestSubmission);
  server.set_read_timeout(std::chrono::seconds(5));
  server.set_write_timeout(std::chrono::seconds(10));
  server.set_keep_alive_timeout(5);
  // An answer's header and body are two writes: with Nagle's algorithm the
  // body waits for the client's delayed ACK, 40 ms on every kept-alive answer.
  server.set_tcp_nodelay(true);
  service.Install(server);
  if (options.page && !server.set_mount_point("/", *options.page)) {
    std::cerr << "rotorflug-board: cannot serve the page: " << *options.page
              << " is not a directory\n";
    return 1;
  }

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.listen);
  } else if (!server.bind_to_port(options.listen, port)) {
    port = -1;
  }
  if (port < 0) {
    std::cerr << "rotorflug-board: cannot listen on " << options.listen << " port " << options.port
              << '\n';
    return 1;
  }
  std::cout << "rotorflug-board: listening on http://" << options.listen << ':' << port << "/ ("
            << workers << " replay workers)" << std::endl;

  std::mutex mutex;
  std::condition_variable stopping;
  bool stopped = false;
  std::thread sweeper([&] {
    std::unique_lock lock(mutex);
    while (!stopped) {
      lock.unlock();
      service.Sweep();
      lock.lock();
      stopping.wait_for(lock, std::chrono::seconds(2), [&] { return stopped; });
    }
  });
  std::atomic<int> signalled{0};
  std::thread signals([&] {
    int s = 0;
    sigwait(&stops, &s);
    signalled = s;
    server.stop();
  });
  server.listen_after_bind();
  {
    std::lock_guard lock(mutex);
    stopped = true;
  }
  stopping.notify_all();
  sweeper.join();
  if (signalled == 0) {
    pthread_kill(signals.native_handle(), SIGTERM);  // the thread is still waiting for one
  }
  signals.join();
  return signalled ? 128 + signalled : 1;
}

}  // namespace

int main(int argc, char** argv) {
  board::ServerOptions options;
  std::string error;
  if (!board::ParseServerOptions(argc, argv, options, error)) {
    std::cerr << "rotorflug-board: " << error << '\n';
    return kExitUsage;
  }
  if (options.help) {
    std::cout << board::ServerHelpText();
    return 0;
  }
  if (options.version) {
    std::cout << "rotorflug-board " << ROTORFLUG_VERSION << '\n';
    return 0;
  }
  if (options.replayWorker) {
    // A worker ends when the server closes its input, or is killed by it; a
    // Ctrl-C or a stop for the whole group must not end a replay half done.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_IGN);
    return board::RunReplayWorker(0, 1, std::chrono::seconds(options.replaySeconds),
                                  [] { RunGame(); });
  }
  return Serve(options, ThisProgram(argv[0]));
}
