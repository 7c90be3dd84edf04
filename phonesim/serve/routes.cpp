// The API: the same language as scenario files, each request handled on the phone's thread.
#include "phonesim/serve/http.h"
#include "phonesim/serve/versions.h"

namespace phonesim::serve {
namespace {

using httplib::Request;
using httplib::Response;

// Each route reads its request on a server thread, does the phone's part through PhoneThread and
// answers with what comes back. Helpers and handlers throw for a bad request, and guarded, wrapped
// round each handler, turns those exceptions into error answers. The event stream differs: its
// handler only opens the stream, and the server then pulls messages from it until it closes or the
// client leaves.
constexpr auto kKeepAlive = std::chrono::seconds(15);

// Parsing reports malformed text as a discarded value instead of throwing. Arrays, numbers and
// plain strings are refused as well, so callers can look up fields without checking the shape
// again.
fw::Json jsonBody(const Request& req) {
  fw::Json body = fw::Json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) throw RequestError(400, "the body is not a JSON object");
  return body;
}

// A field of another type gets the same 400 as a missing one, with the field's name in the
// message.
std::string stringField(const fw::Json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string()) throw RequestError(400, std::string("\"") + name + "\" is missing or not a text");
  return it->get<std::string>();
}

// Goes by the ending of the name alone, in either case: PHOTO.JPG gives image/jpeg. Null means no
// known picture, and the file route then sends plain bytes.
const char* pictureType(const std::string& name) {
  auto ends = [&](const char* ext) {
    std::string n = name;
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    for (auto& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    return n.ends_with(ext);
  };
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".gif")) return "image/gif";
  if (ends(".bmp")) return "image/bmp";
  return nullptr;
}

// Runs a handler and turns what it throws into an answer: refused requests, bad commands with
// the message `run` prints, and a phone that has gone away.
template <class Handler>
httplib::Server::Handler guarded(Handler handler) {
  // The handler is copied in, since the server calls it long after guarded has returned.
  return [handler](const Request& req, Response& res) {
    res.set_header("Cache-Control", "no-store");
    try {
      handler(req, res);
    } catch (const VersionConflict& e) {
      sendJson(res, e.status, {{"error", e.what()}, {"version", e.current}});
    } catch (const RequestError& e) {
      sendError(res, e.status, e.what());
    } catch (const ScenarioError& e) {
      sendError(res, 400, e.what());
    } catch (const std::future_error&) {
      // A task dropped from the queue when the phone's thread stops breaks its promise, and call
      // throws that here.
      sendError(res, 503, "the phone has stopped");
    }
  };
}

// The stream is opened before any of the answer is set up, so a refusal can still go out as an
// ordinary 503. Provider and releaser share ownership of the stream, which must outlive this
// function.
void streamEvents(PhoneThread& phone, Response& res) {
  auto stream = phone.call([&](PhoneSession& s) { return s.openStream(phone.events()); });
  if (!stream) throw RequestError(503, "too many open event streams");
  res.set_header("X-Accel-Buffering", "no");
  res.set_chunked_content_provider(
      "text/event-stream",
      [stream](size_t, httplib::DataSink& sink) {
        auto message = stream->next(kKeepAlive);
        // Checked before anything is written: returning false ends the answer once the stream has
        // been closed.
        if (stream->closed()) return false;
        // With no message in the keep-alive time, a line that starts with a colon goes out. Event
        // stream clients skip it as a comment, while the write shows whether the connection still
        // stands.
        std::string text = message ? *message : std::string(": still here\n\n");
        return sink.write(text.data(), text.size());
      },
      [&hub = phone.events(), stream](bool) { hub.release(stream); });
}

}  // namespace

void sendJson(Response& res, int status, const fw::Json& body) {
  res.status = status;
  // Bytes that are not valid UTF-8, as a file name or message may hold, are replaced; by default
  // dump would throw on them.
  res.set_content(body.dump(-1, ' ', false, fw::Json::error_handler_t::replace), "application/json");
}

void sendError(Response& res, int status, const std::string& message) {
  sendJson(res, status, {{"error", message}});
}

// The handlers keep a reference to phone, so it must outlive the server's use of these routes.
void addApiRoutes(httplib::Server& server, PhoneThread& phone) {
  server.Get("/api/state", guarded([&](const Request&, Response& res) {
    sendJson(res, 200, phone.call([](PhoneSession& s) { return s.state(); }));
  }));
  server.Get("/api/screen.png", guarded([&](const Request&, Response& res) {
    res.set_content(phone.call([](PhoneSession& s) { return s.screenPng(); }), "image/png");
  }));
  server.Post("/api/key", guarded([&](const Request& req, Response& res) {
    fw::Json body = jsonBody(req);
    std::string key = stringField(body, "key"), action = body.contains("action") ? stringField(body, "action") : "press";
    // The time is read in the same task as the key, so no other request comes between them.
    uint64_t now = phone.call([&](PhoneSession& s) {
      s.key(key, action);
      return s.phone().now();
    });
    sendJson(res, 200, {{"ok", true}, {"now", now}});
  }));
  server.Post("/api/command", guarded([&](const Request& req, Response& res) {
    std::string line = stringField(jsonBody(req), "line");
    // A long wait goes on in slices on the phone's thread: this request waits for it here.
    phone.call([&](PhoneSession& s) { return s.command(line); }).get();
    // A second call, because the phone's time may have moved on during the wait; a command that
    // failed has already thrown from get and does not come this far.
    uint64_t now = phone.call([](PhoneSession& s) { return s.phone().now(); });
    sendJson(res, 200, {{"ok", true}, {"now", now}});
  }));
  server.Post("/api/clock", guarded([&](const Request& req, Response& res) {
    fw::Json body = jsonBody(req);
    // A missing field leaves that setting alone, while one that is present but not a number, null
    // included, is refused.
    auto number = [&](const char* name) -> std::optional<double> {
      auto it = body.find(name);
      if (it == body.end()) return std::nullopt;
      if (!it->is_number()) throw RequestError(400, std::string("\"") + name + "\" is not a number");
      return it->get<double>();
    };
    auto speed = number("speed"), step = number("step");
    std::optional<bool> paused;
    if (body.contains("paused")) {
      if (!body["paused"].is_boolean()) throw RequestError(400, "\"paused\" is true or false");
      paused = body["paused"].get<bool>();
    }
    // Checked before the phone is asked, so a step out of range changes neither speed nor pause.
    if (step && !(*step >= 0 && *step <= 3600000)) throw RequestError(400, "a step is 0 to 3600000 ms");
    sendJson(res, 200, phone.call([&](PhoneSession& s) {
      if (speed) s.setSpeed(*speed);
      if (paused) s.setPaused(*paused);
      // Comes after the pause, so a body with both pauses first and then steps. The cast drops
      // fractions: 16.7 steps 16 ms.
      if (step) s.step(uint64_t(*step));
      return s.state();
    }));
  }));
  server.Post("/api/restart", guarded([&](const Request&, Response& res) {
    phone.restart();
    sendJson(res, 200, {{"ok", true}});
  }));
  server.Get("/api/saved-state", guarded([&](const Request&, Response& res) {
    std::string bytes = phone.call([](PhoneSession& s) { return s.saveState(); });
    res.set_header("Content-Disposition", "attachment; filename=\"phone.state\"");
    res.set_content(bytes, "application/octet-stream");
  }));
  server.Post("/api/saved-state", guarded([&](const Request& req, Response& res) {
    // The body is the raw bytes that the GET route handed out, not JSON; a refused state leaves as
    // a RequestError for guarded to answer.
    phone.loadState(req.body);
    sendJson(res, 200, {{"ok", true}});
  }));
  server.Get("/api/events", guarded([&](const Request&, Response& res) { streamEvents(phone, res); }));
  server.Get("/api/files", guarded([&](const Request&, Response& res) {
    sendJson(res, 200, phone.call([](PhoneSession& s) { return s.files(); }));
  }));
  // The pattern takes everything after the slash, further slashes included, as the name.
  server.Get(R"(/api/files/(.+))", guarded([&](const Request& req, Response& res) {
    std::string name = req.matches[1];
    std::string bytes = phone.call([&](PhoneSession& s) { return s.readFile(name); });
    const char* type = pictureType(name);
    // Computed from the very bytes sent, so a client can return it in If-Match when it writes the
    // file back.
    res.set_header("ETag", "\"" + contentVersion(bytes) + "\"");
    res.set_content(bytes, type ? type : "application/octet-stream");
  }));
  server.Put(R"(/api/files/(.+))", guarded([&](const Request& req, Response& res) {
    std::string name = req.matches[1];
    // If-Match carries the version the page read; a quoted ETag or the bare version.
    std::optional<std::string> expected;
    if (req.has_header("If-Match")) {
      std::string tag = req.get_header_value("If-Match");
      // The length check keeps a lone quote from counting as both ends. A quoted abc is 5
      // characters, and substr(1, 3) leaves abc.
      if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') tag = tag.substr(1, tag.size() - 2);
      expected = tag;
    }
    // The expected version goes along into the task instead of being compared here, where another
    // request could change the file between the check and the write.
    phone.call([&](PhoneSession& s) { s.writeFile(name, req.body, expected); });
    // The version of what was just written lets the page save again without reading the file
    // first.
    sendJson(res, 200, {{"ok", true}, {"name", name}, {"size", req.body.size()}, {"version", contentVersion(req.body)}});
  }));
  server.Delete(R"(/api/files/(.+))", guarded([&](const Request& req, Response& res) {
    std::string name = req.matches[1];
    phone.call([&](PhoneSession& s) { s.removeFile(name); });
    sendJson(res, 200, {{"ok", true}, {"name", name}});
  }));
  server.Post("/api/recording", guarded([&](const Request& req, Response& res) {
    fw::Json body = jsonBody(req);
    std::string action = stringField(body, "action");
    std::string owner = body.contains("owner") ? stringField(body, "owner") : "";
    if (owner.size() > 64) throw RequestError(400, "a recording's owner is at most 64 bytes");
    bool takeOver = body.value("takeOver", false);
    if (action == "start") {
      phone.call([&](PhoneSession& s) { s.startRecording(owner); });
      sendJson(res, 200, {{"ok", true}});
    } else if (action == "stop") {
      std::string gif = phone.call([&](PhoneSession& s) { return s.stopRecording(owner, takeOver); });
      res.set_header("Content-Disposition", "attachment; filename=\"display.gif\"");
      res.set_content(gif, "image/gif");
    } else {
      throw RequestError(400, "a recording's action is start or stop, not '" + action + "'");
    }
  }));
  // The scenario player: load a text (on a fresh phone with "fresh"; "session" plays the session
  // recorded so far), then step its lines; every answer is the player's state.
  server.Post("/api/player", guarded([&](const Request& req, Response& res) {
    fw::Json body = jsonBody(req);
    std::string action = stringField(body, "action");
    if (action == "load") {
      bool session = body.value("session", false);
      // The session's text has to be fetched before the restart below, which replaces the session
      // that holds it.
      std::string text = session ? phone.call([](PhoneSession& s) { return s.scenario(); }) : stringField(body, "text");
      std::string name = body.contains("name") ? stringField(body, "name") : session ? "session.scn" : "pasted.scn";
      if (session || body.value("fresh", false)) phone.restart();
      // The player is reached through the session, so the load comes after any restart, or it
      // would go to the session being replaced.
      sendJson(res, 200, phone.call([&](PhoneSession& s) {
        s.player().load(text, name);
        return s.player().state();
      }));
    } else if (action == "step" || action == "state") {
      // A missing or non-integer count means one line; 0 becomes 1 and 5000 becomes 1000, which
      // bounds how many lines one request runs on the phone's thread.
      int count = body.contains("lines") && body["lines"].is_number_integer() ? std::clamp(body["lines"].get<int>(), 1, 1000) : 1;
      sendJson(res, 200, phone.call([&](PhoneSession& s) {
        // For state the first test fails and nothing is played. For step the loop also ends when a
        // line is left waiting: of 3 lines asked for, a long wait in the second leaves the third
        // for a later request.
        for (int i = 0; action == "step" && i < count && s.player().step(s); i++) {}
        return s.player().state();
      }));
    } else {
      throw RequestError(400, "the player's action is load, step or state, not '" + action + "'");
    }
  }));
  server.Get("/api/scenario", guarded([&](const Request&, Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"session.scn\"");
    res.set_content(phone.call([](PhoneSession& s) { return s.scenario(); }), "text/plain; charset=utf-8");
  }));
}

}  // namespace phonesim::serve
