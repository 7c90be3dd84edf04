// Inside the page's server: the HTTP routes, kept apart from the headers others include.
#pragma once
#include <filesystem>
#include <string>

#include <httplib.h>

#include "core/phone_core.h"
#include "phonesim/serve_loop.h"

namespace phonesim::serve {

void sendJson(httplib::Response& res, int status, const fw::Json& body);
void sendError(httplib::Response& res, int status, const std::string& message);

// /api/...: state, screen, keys, commands, clock, events, files, scenario.
void addApiRoutes(httplib::Server& server, PhoneThread& phone);
// /api/modules: the module monitor's figures, and a Stop that unloads a module by force.
void addModuleRoutes(httplib::Server& server, PhoneThread& phone);
// Everything else: read-only files from the web folder, names kept inside it.
void addStaticRoutes(httplib::Server& server, const std::filesystem::path& webRoot);

}  // namespace phonesim::serve
