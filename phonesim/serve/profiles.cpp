// The page's phone picker: POST /api/profile {"profile": NAME} restarts the phone as that named
// profile (the choice stays for later restarts).
#include "phonesim/phone_profiles.h"
#include "phonesim/serve/http.h"

namespace phonesim::serve {

fw::Json phoneProfilesJson() {
  fw::Json list = fw::Json::array();
  for (auto& p : phoneProfiles())
    list.push_back({{"name", p.name}, {"about", p.about}, {"width", p.phone.width}, {"height", p.phone.height}});
  return list;
}

void addProfileRoutes(httplib::Server& server, PhoneThread& phone, std::shared_ptr<std::string> chosen) {
  server.Post("/api/profile", [&phone, chosen](const httplib::Request& req, httplib::Response& res) {
    fw::Json body = fw::Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("profile") || !body["profile"].is_string())
      return sendError(res, 400, "the body is {\"profile\": NAME}");
    std::string name = body["profile"].get<std::string>();
    if (!findPhoneProfile(name))
      return sendError(res, 400, "no phone profile '" + name + "' (the profiles are: " + phoneProfileNames() + ")");
    // The factory reads the choice on the phone's thread; a fresh phone that fails to start
    // leaves the running one, and the choice, as they were.
    std::string previous;
    try {
      phone.call([&](PhoneSession&) { previous = std::exchange(*chosen, name); });
      try {
        phone.restart();
      } catch (...) {
        phone.call([&](PhoneSession&) { *chosen = previous; });
        throw;
      }
    } catch (const RequestError& e) {
      return sendError(res, e.status, e.what());
    } catch (const std::future_error&) {
      return sendError(res, 503, "the phone has stopped");
    } catch (const std::exception& e) {
      return sendError(res, 400, std::string("the phone could not start as '") + name + "': " + e.what());
    }
    sendJson(res, 200, {{"ok", true}, {"profile", name}});
  });
}

}  // namespace phonesim::serve
