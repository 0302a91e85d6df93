// rotorflug-board's command line. Every argument is outside input: a mistake
// in it is one error message, never a crash.
#pragma once

#include <optional>
#include <string>

namespace board {

struct ServerOptions {
  std::string listen = "127.0.0.1";
  int port = 8480;                      // 0: any free port, printed at the start
  std::optional<std::string> data;      // sqlite in DIR/board.sqlite
  std::optional<std::string> database;  // sqlite:PATH or postgresql://...
  std::optional<std::string> page;      // the built page, served at /
  unsigned workers = 0;                 // 0: one a processor
  long replaySeconds = 20;              // a replay's limit of real time
  long answerSeconds = 10;              // how long a submission waits for its replay
  long bodySeconds = 10;                // how long a client may take to send its body
  long submissionsPerMinute = 30;       // from one address
  long requestsPerMinute = 1200;        // from one address, of any kind
  bool replayWorker = false;            // this process is a replay worker
  bool help = false;
  bool version = false;
};

bool ParseServerOptions(int argc, const char* const* argv, ServerOptions& options,
                        std::string& error);

// The database the options name: --database, or the SQLite file of --data,
// or that of the user's data directory.
std::string DatabaseOf(const ServerOptions& options);

std::string ServerHelpText();

}  // namespace board
