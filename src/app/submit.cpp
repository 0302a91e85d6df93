/*
 * Uploads one recording over HTTP and turns the board's answer into output and an exit code.
 * RunSubmit turns down conflicting options, a malformed URL or an unreadable file before it opens
 * a connection, then posts the bytes and polls while the answer is 202. The status of the last
 * answer kept decides the exit code, so polled answers are recoded to match those of the first
 * post.
 */
#include "submit.h"

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/run.h"
#include "hosts/common/printable.h"
#include "hosts/common/script.h"

namespace app {

namespace {

// How long a game the board has stored but not yet replayed is asked after.
constexpr auto kPendingWait = std::chrono::seconds(60);

struct BoardAddress {
  std::string origin;  // scheme://host[:port]
  std::string prefix;  // the path the board is served under, without its last '/'
};

std::optional<BoardAddress> ParseBoardUrl(const std::string& url) {
  const bool http = url.rfind("http://", 0) == 0;
  const bool https = url.rfind("https://", 0) == 0;
  if (!http && !https) return std::nullopt;
  const std::size_t hostStart = url.find("://") + 3;
  const std::size_t slash = url.find('/', hostStart);
  BoardAddress a;
  a.origin = url.substr(0, slash);
  if (a.origin.size() == hostStart) return std::nullopt;
  if (slash != std::string::npos) a.prefix = url.substr(slash);
  while (!a.prefix.empty() && a.prefix.back() == '/') a.prefix.pop_back();
  // A path appended after a query or fragment would become part of it, so such a URL is refused.
  if (a.prefix.find_first_of("?# ") != std::string::npos) return std::nullopt;
  return a;
}

// Falls back to the HTTP status when the body is not JSON or has no string `reason`. The result is
// dereferenced unchecked, so it must hold an answer.
std::string Reason(const httplib::Result& result) {
  try {
    const nlohmann::json j = nlohmann::json::parse(result->body);
    if (j.contains("reason") && j["reason"].is_string()) return j["reason"].get<std::string>();
  } catch (const nlohmann::json::exception&) {
  }
  return "HTTP " + std::to_string(result->status);
}

std::string Status(const httplib::Result& result) {
  try {
    const nlohmann::json j = nlohmann::json::parse(result->body);
    if (j.contains("status") && j["status"].is_string()) return j["status"].get<std::string>();
  } catch (const nlohmann::json::exception&) {
  }
  return "";
}

}  // namespace

int RunSubmit(const Options& options, std::ostream& out, std::ostream& err) {
  if (options.script || options.record || options.autopilot || options.verify || options.trace ||
      options.wav || !options.screenshots.empty() || options.headless) {
    err << "rotorflug: --submit sends a recording alone: no other option with it\n";
    return kExitUsage;
  }
  const std::optional<BoardAddress> board = ParseBoardUrl(*options.submit);
  if (!board) {
    err << "rotorflug: --submit needs the board's http:// or https:// URL, not "
        << hosts::QuoteForMessage(*options.submit) << '\n';
    return kExitUsage;
  }
  std::string recording, reason;
  if (hosts::ReadFileWithLimit(*options.submitFile, hosts::kInputFileLimit, recording, reason) !=
      hosts::FileRead::kRead) {
    err << "rotorflug: cannot read recording " << hosts::QuoteForMessage(*options.submitFile)
        << ": " << reason << '\n';
    return kExitUsage;
  }

  httplib::Client client(board->origin);
  client.set_connection_timeout(std::chrono::seconds(10));
  client.set_read_timeout(std::chrono::seconds(60));
  client.set_write_timeout(std::chrono::seconds(30));
  httplib::Result result =
      client.Post(board->prefix + "/api/runs", recording, "text/plain; charset=utf-8");
  // A game stored but still waiting for its replay is asked after, a while.
  const auto deadline = std::chrono::steady_clock::now() + kPendingWait;
  // The deadline is checked only between rounds, so a slow request can run past it.
  while (result && result->status == 202 && std::chrono::steady_clock::now() < deadline) {
    const std::string location = result->get_header_value("Location");
    if (location.empty()) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    httplib::Result again = client.Get(board->prefix + location);
    // A failed poll keeps the earlier 202 answer: the user still learns that the game is stored,
    // not that the board is unreachable.
    if (!again || again->status != 200) break;
    if (Status(again) != "pending") {
      // A poll answers 200 whatever the verdict, so anything but "verified" becomes 422 here,
      // including a body without a readable status.
      again->status = Status(again) == "verified" ? 200 : 422;
    } else {
      again->status = 202;
    }
    result = std::move(again);
  }
  if (!result) {
    err << "rotorflug: cannot reach the board at " << hosts::QuoteForMessage(*options.submit)
        << ": " << httplib::to_string(result.error()) << '\n';
    return 1;
  }
  out << result->body;
  if (result->body.empty() || result->body.back() != '\n') out << '\n';
  out.flush();
  if (result->status == 200 || result->status == 201) return 0;
  if (result->status == 202) {
    err << "rotorflug: the board has stored the game but not replayed it yet; ask again at "
        << *options.submit << result->get_header_value("Location") << '\n';
    return 1;
  }
  err << "rotorflug: the board refused the recording: " << Reason(result) << '\n';
  return 1;
}

}  // namespace app
