// The page's files, read-only: names are checked segment by segment and must stay inside the
// web folder once links are resolved.
#include <fstream>
#include <sstream>

#include "phonesim/serve/http.h"

namespace phonesim::serve {
namespace {

namespace fs = std::filesystem;

// Scripts and styles are taken from this server's own files, so inline ones in a page do not run;
// only images may also come from data: and blob: URLs.
constexpr const char* kPolicy =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self'; script-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'none'";

// Doubles as the list of what may be served: webFile refuses a file whose extension gives nullptr.
// The match is exact, so ".HTML" is not ".html".
const char* contentType(const fs::path& path) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".svg", "image/svg+xml"},
      {".png", "image/png"}, {".ico", "image/x-icon"}, {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"}};
  for (auto& [ext, type] : types)
    if (path.extension() == ext) return type;
  return nullptr;
}

// The file a request path names inside root, or nothing.
std::optional<fs::path> webFile(const fs::path& root, const std::string& requestPath) {
  // The leading slash goes, so that "/js/app.js" becomes the relative "js/app.js".
  std::string name = requestPath.empty() || requestPath == "/" ? "index.html" : requestPath.substr(1);
  fs::path relative;
  // The leading dot rules out ".." and hidden files alike; a trailing slash gives an empty last
  // part, so "/js/" names nothing.
  for (auto& part : fs::path(name)) {
    std::string segment = part.string();
    if (segment.empty() || segment.starts_with('.') || segment.find('\\') != std::string::npos ||
        segment.find('\0') != std::string::npos)
      return std::nullopt;
    relative /= part;
  }
  std::error_code error;
  fs::path base = fs::canonical(root, error);
  if (error) return std::nullopt;
  fs::path file = fs::canonical(base / relative, error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  // Compared part by part, so with the root /srv/web a file in /srv/web2 is outside. It also
  // catches a link that leads out, and "//etc/x", whose rest is absolute and replaces base when
  // joined.
  bool inside = std::mismatch(base.begin(), base.end(), file.begin(), file.end()).first == base.end();
  if (!inside || !contentType(file)) return std::nullopt;
  return file;
}

}  // namespace

void addStaticRoutes(httplib::Server& server, const fs::path& webRoot) {
  // The pattern matches any path and httplib tries routes in the order they were added, so other
  // GET routes have to be added before this one.
  server.Get(R"(/.*)", [webRoot](const httplib::Request& req, httplib::Response& res) {
    auto file = webFile(webRoot, req.path);
    if (!file) {
      res.status = 404;
      res.set_content("not found\n", "text/plain; charset=utf-8");
      return;
    }
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    res.set_header("Content-Security-Policy", kPolicy);
    res.set_header("Cache-Control", "no-cache");
    res.set_content(bytes.str(), contentType(*file));
  });
}

}  // namespace phonesim::serve
