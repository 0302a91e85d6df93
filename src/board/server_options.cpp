/*
 * Reads the command line into ServerOptions and works out from it where the board is kept.
 * ParseServerOptions goes through the arguments once, stops at the first bad one with a message in
 * `error`, and checks the options against each other at the end. DatabaseOf relies on those
 * checks: it takes at most one of `data` and `database` to be given, and neither to be empty.
 */
#include "server_options.h"

#include <cstdlib>
#include <string_view>

namespace board {

namespace {

// Writes `out` only on success. The empty text needs its own test, since strtol then stops at the
// terminating zero just as after a good number; "80x" fails because the stop is at the x, and a
// number too big for a long sets errno, which is why it is cleared first.
bool Number(std::string_view name, const char* text, long low, long high, long& out,
            std::string& error) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno != 0 || value < low || value > high) {
    error = std::string(name) + " takes a whole number from " + std::to_string(low) + " to " +
            std::to_string(high) + ", not \"" + std::string(text).substr(0, 40) + "\"";
    return false;
  }
  out = value;
  return true;
}

}  // namespace

// On false, `o` may already hold the options before the bad one. --help and --version do not end
// the loop, so a later mistake is still reported. An option given twice keeps its last value.
bool ParseServerOptions(int argc, const char* const* argv, ServerOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    if (name == "--version") {
      o.version = true;
      continue;
    }
    if (name == "--replay-worker") {
      o.replayWorker = true;
      continue;
    }
    // A new option with a value must be named both here and in the chain below: missing here it is
    // unknown, missing there its value is dropped without a word. Names match whole, so
    // "--port=80" is unknown.
    const bool takesValue = name == "--listen" || name == "--port" || name == "--data" ||
                            name == "--database" || name == "--page" || name == "--workers" ||
                            name == "--replay-seconds" || name == "--answer-seconds" ||
                            name == "--body-seconds" || name == "--submissions-per-minute" ||
                            name == "--requests-per-minute";
    if (!takesValue) {
      error = "unknown option \"" + std::string(name).substr(0, 40) + "\" (see --help)";
      return false;
    }
    if (i + 1 >= argc) {
      error = std::string(name) + " needs a value";
      return false;
    }
    // The next argument is the value whatever it looks like: "--page --help" sets the page to
    // "--help".
    const char* value = argv[++i];
    long n = 0;
    bool ok = true;
    if (name == "--listen") {
      o.listen = value;
    } else if (name == "--data") {
      o.data = value;
    } else if (name == "--database") {
      o.database = value;
    } else if (name == "--page") {
      o.page = value;
    } else if (name == "--port") {
      ok = Number(name, value, 0, 65535, n, error);
      // The range, at most 65535, fits an int. After a failure n is still 0, and the check of `ok`
      // below returns before it is used.
      o.port = static_cast<int>(n);
    } else if (name == "--workers") {
      // 0 is let through because it means one worker a processor, which the server fills in at its
      // start.
      ok = Number(name, value, 0, 256, n, error);
      o.workers = static_cast<unsigned>(n);
    } else if (name == "--replay-seconds") {
      ok = Number(name, value, 1, 3600, o.replaySeconds, error);
    } else if (name == "--answer-seconds") {
      ok = Number(name, value, 0, 600, o.answerSeconds, error);
    } else if (name == "--body-seconds") {
      ok = Number(name, value, 1, 600, o.bodySeconds, error);
    } else if (name == "--submissions-per-minute") {
      ok = Number(name, value, 1, 1'000'000, o.submissionsPerMinute, error);
    } else if (name == "--requests-per-minute") {
      ok = Number(name, value, 1, 100'000'000, o.requestsPerMinute, error);
    }
    if (!ok) return false;
  }
  // Tested after the loop, so that the order of the two options does not matter.
  if (o.data && o.database) {
    error = "--data and --database name two places for one board: give one";
    return false;
  }
  // An empty directory would otherwise turn into "sqlite:/board.sqlite", a file at the root.
  if ((o.data && o.data->empty()) || (o.database && o.database->empty()) ||
      (o.page && o.page->empty()) || o.listen.empty()) {
    error = "an option's value is empty";
    return false;
  }
  return true;
}

std::string DatabaseOf(const ServerOptions& o) {
  if (o.database) return *o.database;
  if (o.data) return "sqlite:" + *o.data + "/board.sqlite";
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Only absolute paths count: with XDG_DATA_HOME=data and HOME=/home/u the base is
  // /home/u/.local/share. Without either, the board goes below the current directory.
  const std::string base = xdg && *xdg == '/'     ? std::string(xdg)
                           : home && *home == '/' ? std::string(home) + "/.local/share"
                                                  : std::string(".");
  return "sqlite:" + base + "/rotorflug-board/board.sqlite";
}

// The defaults in brackets are plain text, so a default changed elsewhere must be changed here
// too.
std::string ServerHelpText() {
  return "Usage: rotorflug-board [OPTION]...\n"
         "The shared high-score board of Rotorflug: every game sent to it is replayed,\n"
         "and only what the replay shows is ranked.\n"
         "\n"
         "  --listen ADDRESS      the address to listen on (127.0.0.1)\n"
         "  --port PORT           the port (8480; 0: any free one, printed at the start)\n"
         "  --data DIR            keep the board in DIR/board.sqlite\n"
         "  --database URL        sqlite:PATH, or postgresql://USER@HOST:PORT/DB for a\n"
         "                        board that several servers share\n"
         "  --page DIR            serve the built page from DIR at /\n"
         "  --workers N           replay workers (one a processor)\n"
         "  --replay-seconds N    a replay's limit of real time (20)\n"
         "  --answer-seconds N    how long a submission waits for its replay before\n"
         "                        it is answered 202, to be asked again (10)\n"
         "  --body-seconds N      how long a client may take to send a body (10)\n"
         "  --submissions-per-minute N   from one address (30)\n"
         "  --requests-per-minute N      of any kind from one address (1200)\n"
         "  --help, --version\n"
         "\n"
         "Without --data or --database the board is kept in\n"
         "$XDG_DATA_HOME/rotorflug-board/ (~/.local/share/rotorflug-board/).\n";
}

}  // namespace board
