// The module monitor's API: live figures per module, and a Stop that unloads one by force.
#include "phonesim/profile_table.h"
#include "phonesim/serve/http.h"

namespace phonesim::serve {

// Serves the module list and the forced stop by handing lambdas to the PhoneThread. The list is
// turned into JSON inside the lambda, so only a finished value comes back to the server's thread.
// Stop checks its body before it asks the phone for anything.
void addModuleRoutes(httplib::Server& server, PhoneThread& phone) {
  server.Get("/api/modules", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    fw::Json list = phone.call([](PhoneSession& s) {
      fw::Json out = fw::Json::array();
      for (auto& module : s.phone().modules()) out.push_back(moduleJson(module));
      return out;
    });
    sendJson(res, 200, list);
  });
  server.Post("/api/modules/stop", [&](const httplib::Request& req, httplib::Response& res) {
    fw::Json body = fw::Json::parse(req.body, nullptr, false);
    // Malformed text parses to a discarded value, which is_object refuses like a body of the wrong
    // shape; an id of -1, 1.5 or \"3\" is refused too.
    if (!body.is_object() || !body.contains("id") || !body["id"].is_number_unsigned())
      return sendError(res, 400, "the body is {\"id\": MODULE}");
    uint32_t id = body["id"].get<uint32_t>();
    auto answer = phone.input([id](PhoneSession& s) { return s.stopModule(id); });
    if (!answer) return sendError(res, 404, "no module " + std::to_string(id) + " is loaded");
    (*answer)["ok"] = true;
    sendJson(res, 200, *answer);
  });
}

}  // namespace phonesim::serve
