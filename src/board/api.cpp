/*
 * Answers the board's HTTP requests: takes in recordings, has them replayed, and serves runs,
 * recordings and the ranking as JSON. A submission is stored as pending before its replay is
 * queued, and the replay's callback writes the outcome to the store, so the POST handler reads its
 * answer back from there. Whatever finds no room in the queue, or cannot be stored, stays pending
 * until a sweep claims it again. Handlers let a failing store throw, and the exception handler
 * turns that into a 503.
 */
#include "api.h"

#include <httplib.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "board/submission.h"

namespace board {

namespace {

using nlohmann::json;

// How long a server holds a pending run it has queued before another may take it.
constexpr long long kClaimMs = 5 * 60 * 1000;
// The largest `limit` a board query may ask for; 101 is refused with 400, not cut down to 100.
constexpr long long kLongestPage = 100;

// The `replace` handler writes U+FFFD for bytes that are not valid UTF-8. With the default one,
// dump would throw on them, and a single odd name would cost the whole answer.
void Send(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n",
                  "application/json; charset=utf-8");
}

void SendError(httplib::Response& res, int status, const std::string& error,
               const std::string& reason) {
  Send(res, status, {{"error", error}, {"reason", reason}});
}

// The fields depend on the status: a pending run has no outcome yet and ends early, a rejected one
// gives its error and reason, and any other gives the game's results. Only verified and pending
// runs get a link to their recording.
json RunJson(const Run& run) {
  json j = {{"id", run.id},
            {"sha256", run.sha256},
            {"status", run.status},
            {"receivedMs", run.receivedMs}};
  const Outcome& o = run.outcome;
  if (run.status == "verified" || run.status == "pending") {
    j["recording"] = "/api/runs/" + std::to_string(run.id) + "/recording";
  }
  if (run.status == "pending") return j;
  if (run.verifiedMs) j["verifiedMs"] = *run.verifiedMs;
  if (run.status == "rejected") {
    j["error"] = o.error;
    j["reason"] = o.problem;
  } else {
    j["name"] = o.name ? json(*o.name) : json(nullptr);
    j["nameCp437"] = o.nameCp437 ? json(*o.nameCp437) : json(nullptr);
    j["score"] = o.score;
    j["levelsCompleted"] = o.levels;
    j["won"] = o.won;
    j["control"] = o.control.empty() ? json(nullptr) : json(o.control);
    j["autopilot"] = o.autopilot;
    j["ranked"] = o.ranked;
    j["gameSeconds"] = static_cast<double>(o.gameMs) / 1000.0;
  }
  if (!o.verdict.empty()) {
    // The verdict is stored as JSON text and is parsed so that it nests as an object instead of a
    // quoted string. The right side is evaluated before j["verdict"] is made, so text that does
    // not parse leaves the key out and the rest of the answer stands.
    try {
      j["verdict"] = json::parse(o.verdict);
    } catch (const json::exception&) {
    }
  }
  return j;
}

// The answer to a submission of `run`: 201 for a new verified run, 200 for
// one stored before, 202 while its replay waits, 422 for a rejected one.
void SendRun(httplib::Response& res, const Run& run, bool added) {
  json j = RunJson(run);
  j["duplicate"] = !added;
  if (run.status == "pending") {
    res.set_header("Location", "/api/runs/" + std::to_string(run.id));
    Send(res, 202, j);
  } else if (run.status == "rejected") {
    Send(res, 422, j);
  } else {
    if (!run.outcome.ranked) {
      j["note"] = run.outcome.autopilot
                      ? "the autopilot's games are kept apart from players' (autopilot=true)"
                      : "no game of it was played to its end: there is nothing to rank";
    }
    Send(res, added ? 201 : 200, j);
  }
}

// At most 18 digits, so that stoll cannot overflow: 999999999999999999 still fits a long long,
// while some numbers of 19 digits do not. The callers pass only what their route matched as \d+,
// so stoll finds a number.
std::optional<long long> Id(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  return std::stoll(text);
}

// A query parameter as a whole number in [low, high]; `fallback` when absent.
bool Param(const httplib::Request& req, const char* name, long long low, long long high,
           long long& out, std::string& error) {
  // An absent parameter leaves `out` as it is, so the fallback is whatever the caller put there
  // before.
  if (!req.has_param(name)) return true;
  const std::string text = req.get_param_value(name);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise look like one of this call.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The empty text needs its own test: strtoll stops at once on it, with *end already '\0'.
  // Anything after the digits, as in "10x", fails on *end.
  if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high) {
    error = std::string(name) + " is a whole number from " + std::to_string(low) + " to " +
            std::to_string(high);
    return false;
  }
  out = v;
  return true;
}

}  // namespace

// Wall clock, not steady_clock: these times are stored with the runs and have to mean the same
// after a restart.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The limiters read settings_, not `settings`, which has been moved from by then. settings_ must
// therefore be declared before them in the class, since members are initialised in that order.
BoardService::BoardService(Store& store, ReplayPool& pool, ServiceSettings settings)
    : store_(store),
      pool_(pool),
      settings_(std::move(settings)),
      submissions_(settings_.submissionsPerMinute),
      requests_(settings_.requestsPerMinute) {}

// Queues the replay of a run that is already stored and claimed. Returns nothing when the pool
// takes no more; the claim is then given back, so that the run need not wait for it to run out.
// The callback holds `this`, so the service must outlive the replays it has queued.
std::optional<std::shared_future<Outcome>> BoardService::Replay(long long id,
                                                                std::string recording) {
  auto done = [this, id](const Outcome& outcome) {
    // A failing store is caught here because the callback belongs to the replay, not to a request:
    // the server's exception handler is not around it.
    try {
      store_.Finish(id, outcome, NowMs());
    } catch (const Unavailable& e) {
      // It stays pending: its claim runs out, and it is replayed again.
      std::fprintf(stderr, "rotorflug-board: run %lld not stored: %s\n", id, e.what());
    }
  };
  std::optional<std::shared_future<Outcome>> replay = pool_.Submit(std::move(recording), done);
  if (!replay) {
    try {
      store_.Release(id);  // the next sweep, or another server, takes it
    } catch (const Unavailable&) {
      // Its claim runs out all the same.
    }
  }
  return replay;
}

// Claims no more pending runs than the pool has room for, since a claimed run is held back from
// other servers for kClaimMs. If the room is gone by the time a run is submitted, Replay releases
// it. When the store fails midway, the loop ends and the runs not yet reached wait until their
// claims expire.
void BoardService::Sweep() {
  const std::size_t room = pool_.Room();
  if (room == 0) return;
  try {
    const long long now = NowMs();
    for (long long id : store_.ClaimPending(now, now + kClaimMs, room)) {
      if (std::optional<std::string> recording = store_.Recording(id)) {
        Replay(id, std::move(*recording));
      }
    }
  } catch (const Unavailable& e) {
    std::fprintf(stderr, "rotorflug-board: pending runs wait: %s\n", e.what());
  }
}

void BoardService::Install(httplib::Server& server) {
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Set before the limits are tested, so that a page from another origin can read the 429 as
    // well.
    res.set_header("Access-Control-Allow-Origin", "*");
    long retry = 0;
    // Every request counts against the general limit, and a POST against the submission limit too.
    // The second is not asked when the first has already refused.
    if (!requests_.Allow(req.remote_addr, retry) ||
        (req.method == "POST" && !submissions_.Allow(req.remote_addr, retry))) {
      res.set_header("Retry-After", std::to_string(retry));
      SendError(res, 429, "rate_limited",
                "too many requests from one address: wait " + std::to_string(retry) + " s");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // The handlers' own errors arrive here as well, with their JSON already in the body.
        // Without this test, the 404 for an unknown run would turn into "no such page".
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        switch (res.status) {
          case 404:
            SendError(res, 404, "not_found", "no such page");
            break;
          case 413:
            SendError(res, 413, "too_large", "a recording on the board holds at most 1 MiB");
            break;
          case 408:
            SendError(res, 408, "slow_client", "the request did not come in time");
            break;
          default:
            SendError(res, res.status, "bad_request", "the request is not one this server takes");
        }
        return httplib::Server::HandlerResponse::Handled;
      }));
  // Catches what the route handlers throw. The text of Unavailable goes to the client as the
  // reason; that of other exceptions goes only to stderr.
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const Unavailable& u) {
          res.set_header("Retry-After", "5");
          SendError(res, 503, "database_unavailable", u.what());
        } catch (const std::exception& other) {
          std::fprintf(stderr, "rotorflug-board: %s\n", other.what());
          SendError(res, 500, "internal", "the server failed; it goes on");
        } catch (...) {
          SendError(res, 500, "internal", "the server failed; it goes on");
        }
      });

  // Answers the preflight a browser sends before some cross-origin requests; it may keep the
  // answer for 86400 s, one day.
  server.Options(R"(/api/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "86400");
    res.status = 204;
  });

  server.Post("/api/runs", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
    if (req.is_multipart_form_data()) {
      return SendError(res, 415, "not_a_recording",
                       "send the recording itself as the body, not a form");
    }
    // A limit on the body as a whole, tested as each piece arrives, so a client that keeps sending
    // small pieces still runs out of time.
    const auto deadline = std::chrono::steady_clock::now() + settings_.bodyWithin;
    std::string body;
    bool late = false, large = false;
    const bool whole = reader([&](const char* data, std::size_t length) {
      if (std::chrono::steady_clock::now() > deadline) {
        late = true;
        return false;
      }
      // Tested before the append, so `body` never grows past kLargestSubmission.
      if (body.size() + length > kLargestSubmission) {
        large = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    // Must come before the test of `whole`: stopping the reader for size makes it return false
    // too, and the client would be told 408 instead of 413. The status is already 413 when the
    // library's own limit stopped the body.
    if (large || res.status == 413) {
      return SendError(res, 413, "too_large", "a recording on the board holds at most 1 MiB");
    }
    if (late || !whole) {
      // The rest of the body may still be on its way, so the connection cannot serve another
      // request.
      res.set_header("Connection", "close");
      return SendError(res, 408, "slow_client",
                       "the body did not come whole within " +
                           std::to_string(settings_.bodyWithin.count()) + " s");
    }
    std::variant<Submission, Refusal> read = ReadSubmission(body);
    if (auto* refusal = std::get_if<Refusal>(&read)) {
      return SendError(res, refusal->status, refusal->error, refusal->reason);
    }
    Submission& s = std::get<Submission>(read);
    const long long now = NowMs();
    // Stored with a claim from the start, so that a sweep does not take the run while this request
    // queues it. The recording is moved out of `s` further down, so this call has to come first.
    auto [id, added] = store_.AddPending(s.sha256, s.recording, now, now + kClaimMs);
    std::optional<Run> run = store_.Find(id);
    if (!run) throw Unavailable("the run just stored is not found");
    // A rejection that says nothing of the game does not settle the run: sending the recording
    // again gets it a new replay. With `added` set, it is queued below and answered like a new
    // run, with duplicate false. Other known runs skip the replay and are answered as stored.
    if (!added && run->status == "rejected" && run->outcome.SaysNothingOfTheGame()) {
      store_.Retry(id);
      added = true;
      run->status = "pending";
    }
    if (added && run->status == "pending") {
      // A full queue: the run is stored, and a sweep replays it when there is room.
      std::optional<std::shared_future<Outcome>> replay = Replay(id, std::move(s.recording));
      // Ready only means that the replay is over; the answer is what the store holds. If the
      // outcome could not be written, Find still gives a pending run and the client gets 202, as
      // it does when the wait runs out or the queue was full.
      if (replay && replay->wait_for(settings_.answerWithin) == std::future_status::ready) {
        if (std::optional<Run> finished = store_.Find(id)) run = finished;
      }
    }
    SendRun(res, *run, added);
  });

  server.Get(R"(/api/runs/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::optional<long long> id = Id(req.matches[1]);
    // An id too long for Id counts as unknown and gets the same 404.
    std::optional<Run> run = id ? store_.Find(*id) : std::nullopt;
    if (!run) return SendError(res, 404, "not_found", "no run has this id");
    Send(res, 200, RunJson(*run));
  });

  server.Get(R"(/api/runs/(\d+)/recording)",
             [this](const httplib::Request& req, httplib::Response& res) {
               const std::optional<long long> id = Id(req.matches[1]);
               std::optional<std::string> recording = id ? store_.Recording(*id) : std::nullopt;
               if (!recording) {
                 return SendError(res, 404, "not_found", "no verified run has this id");
               }
               res.set_header("Content-Disposition",
                              "attachment; filename=\"rotorflug-" + std::to_string(*id) + ".rec\"");
               res.set_content(*recording, "text/plain; charset=utf-8");
             });

  server.Get("/api/board", [this](const httplib::Request& req, httplib::Response& res) {
    BoardQuery q;
    std::string error;
    if (!Param(req, "offset", 0, 1'000'000'000, q.offset, error) ||
        !Param(req, "limit", 1, kLongestPage, q.limit, error)) {
      return SendError(res, 400, "bad_query", error);
    }
    if (req.has_param("control")) {
      const std::string control = req.get_param_value("control");
      if (control != "mouse" && control != "joystick") {
        return SendError(res, 400, "bad_query", "control is mouse or joystick");
      }
      q.control = control;
    }
    if (req.has_param("autopilot")) {
      const std::string a = req.get_param_value("autopilot");
      if (a != "true" && a != "false") {
        return SendError(res, 400, "bad_query", "autopilot is true or false");
      }
      q.autopilot = a == "true";
    }
    const BoardPage page = store_.Board(q);
    json runs = json::array();
    for (std::size_t i = 0; i < page.runs.size(); ++i) {
      const Run& r = page.runs[i];
      // Places count from 1 over the whole ranking, not the page: with offset 20 the first run
      // listed has place 21.
      runs.push_back({{"place", q.offset + static_cast<long long>(i) + 1},
                      {"id", r.id},
                      {"name", r.outcome.name ? json(*r.outcome.name) : json(nullptr)},
                      {"score", r.outcome.score},
                      {"levelsCompleted", r.outcome.levels},
                      {"won", r.outcome.won},
                      {"control", r.outcome.control},
                      {"receivedMs", r.receivedMs},
                      {"recording", "/api/runs/" + std::to_string(r.id) + "/recording"}});
    }
    // The query is sent back as it was applied, defaults included, so a client that left out
    // `limit` can still work out the next offset.
    Send(res, 200,
         {{"total", page.total},
          {"offset", q.offset},
          {"limit", q.limit},
          {"autopilot", q.autopilot},
          {"control", q.control ? json(*q.control) : json(nullptr)},
          {"runs", runs}});
  });

  // Reports on the database, not just the process. It passes the rate limit like any other
  // request, so a frequent probe can get 429.
  server.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
    if (store_.Reachable()) return Send(res, 200, {{"database", "reachable"}});
    res.set_header("Retry-After", "5");
    Send(res, 503, {{"database", "unreachable"}});
  });

  // Browsers want these types exact: streaming compilation of WebAssembly needs application/wasm,
  // and module scripts are refused without a JavaScript type.
  if (settings_.page) {
    server.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
    server.set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
    server.set_file_extension_and_mimetype_mapping("mjs", "text/javascript");
    server.set_mount_point("/", *settings_.page);
  }
}

}  // namespace board
