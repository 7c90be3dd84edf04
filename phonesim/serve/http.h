// Inside the page's server: the HTTP routes, kept apart from the headers others include.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include <httplib.h>

#include "core/json.h"
#include "core/phone_core.h"
#include "phonesim/serve/loop.h"

namespace phonesim::serve {

void sendJson(httplib::Response& res, int status, const fw::Json& body);
void sendError(httplib::Response& res, int status, const std::string& message);

// /api/...: state, screen, keys, commands, clock, events, files, scenario.
void addApiRoutes(httplib::Server& server, PhoneThread& phone);
// /api/modules: the module monitor's figures, and a Stop that unloads a module by force.
void addModuleRoutes(httplib::Server& server, PhoneThread& phone);
// /api/profile: the phone restarted as a named profile, which chosen keeps for the factory.
void addProfileRoutes(httplib::Server& server, PhoneThread& phone, std::shared_ptr<std::string> chosen);
// The named profiles as the page's picker lists them: name, about, width, height.
fw::Json phoneProfilesJson();
// Everything else: read-only files from the web folder, names kept inside it.
void addStaticRoutes(httplib::Server& server, const std::filesystem::path& webRoot);

}  // namespace phonesim::serve
