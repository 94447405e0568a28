#include "tools/search-server/SearchServer.h"

#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace quorvex::searchserver {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kSearchFormPath = "/cgi/search_form.pl";
constexpr const char* kSearchPostPath = "/cgi/nph-search.pl";
constexpr const char* kDefaultsPath = "/cgi/form_defaults.pl";
constexpr const char* kTitleFile = "title.txt";
constexpr const char* kSearchFile = "search.json";
constexpr const char* kQueryFile = "query.dat";
constexpr const char* kDefaultsFile = "defaults.json";

// One search parameter of the Quorvex forms: its field name, its label and the choices offered
// (an empty list makes it a text field).
struct Parameter {
  const char* name;
  const char* label;
  std::vector<const char*> choices;
  const char* initial;
};

const std::vector<Parameter>& searchParameters() {
  static const std::vector<Parameter> parameters = {
      {"DB", "Database", {"SwissProt", "NCBIprot", "contaminants", "Example"}, "SwissProt"},
      {"TAXONOMY", "Taxonomy", {"All entries", "Homo sapiens (human)", "Mus musculus (mouse)", "Escherichia coli"},
       "All entries"},
      {"CLE", "Enzyme", {"Trypsin", "Trypsin/P", "Lys-C", "Asp-N", "Chymotrypsin", "None"}, "Trypsin"},
      {"PFA", "Allow up to missed cleavages", {"0", "1", "2", "3"}, "1"},
      {"MODS", "Fixed modifications", {}, "Carbamidomethyl (C)"},
      {"IT_MODS", "Variable modifications", {}, "Oxidation (M)"},
      {"TOL", "Peptide tolerance", {}, "1.2"},
      {"TOLU", "Peptide tolerance unit", {"Da", "mmu", "ppm", "%"}, "Da"},
      {"ITOL", "MS/MS tolerance", {}, "0.6"},
      {"ITOLU", "MS/MS tolerance unit", {"Da", "mmu"}, "Da"},
      {"CHARGE", "Peptide charge", {"1+", "2+", "3+", "2+ and 3+"}, "2+ and 3+"},
      {"MASS", "Monoisotopic or average", {"Monoisotopic", "Average"}, "Monoisotopic"},
      {"FORMAT", "Data file format", {"Quorvex generic", "Other"}, "Quorvex generic"},
  };
  return parameters;
}

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeWhole(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw std::runtime_error("Cannot write " + path.string());
}

// Characters std::regex treats specially, so that a configured path matches only itself.
std::string regexForPath(std::string_view path) {
  std::string pattern;
  for (const char c : path) {
    if (std::strchr(".[]{}()*+?^$|\\", c)) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return false;
  return name != kTitleFile && name != kSearchFile && name != kQueryFile;
}

std::string page(std::string_view title, std::string_view body) {
  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
  html += escapeHtml(title);
  html += "</title>\n<style>body{font-family:sans-serif;margin:2em}label{display:inline-block;width:16em}"
          "fieldset{margin-bottom:1em}</style></head>\n<body>\n";
  html += body;
  html += "\n</body></html>\n";
  return html;
}

std::string parameterControl(const Parameter& p, const std::string& value) {
  std::string html = "<p><label for=\"" + std::string(p.name) + "\">" + escapeHtml(p.label) + "</label>";
  if (p.choices.empty()) {
    html += "<input type=\"text\" id=\"" + std::string(p.name) + "\" name=\"" + p.name + "\" value=\"" +
            escapeHtml(value) + "\">";
  } else {
    html += "<select id=\"" + std::string(p.name) + "\" name=\"" + p.name + "\">";
    for (const char* choice : p.choices) {
      html += "<option";
      if (value == choice) html += " selected";
      html += ">" + escapeHtml(choice) + "</option>";
    }
    html += "</select>";
  }
  return html + "</p>\n";
}

void sendPage(httplib::Response& response, int status, std::string_view title, std::string_view body) {
  response.status = status;
  response.set_content(page(title, body), "text/html; charset=utf-8");
}

}  // namespace

QuerySummary summariseQueryText(std::string_view text) {
  QuerySummary summary;
  bool inFirstBlock = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line == "BEGIN IONS") {
      ++summary.queries;
      inFirstBlock = summary.queries == 1;
    } else if (line == "END IONS") {
      inFirstBlock = false;
    } else if (inFirstBlock && !summary.firstPrecursor && line.starts_with("PEPMASS=")) {
      summary.firstPrecursor = std::string(line.substr(8));
    }
  }
  return summary;
}

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

struct SearchServer::Impl {
  ServerOptions options;
  SearchEngine engine;
  httplib::Server server;
  int port = 0;
  std::thread thread;
  mutable std::mutex storeMutex;  // id allocation and the defaults file
  std::map<std::string, std::string> defaults;

  void loadDefaults() {
    for (const Parameter& p : searchParameters()) defaults[p.name] = p.initial;
    const fs::path file = options.store / kDefaultsFile;
    if (!fs::exists(file)) return;
    try {
      const json stored = json::parse(readWhole(file));
      for (const Parameter& p : searchParameters())
        if (stored.contains(p.name) && stored[p.name].is_string()) defaults[p.name] = stored[p.name];
    } catch (const json::exception& e) {
      std::cerr << "search-server: ignoring unreadable " << file << ": " << e.what() << "\n";
    }
  }

  std::map<std::string, std::string> currentDefaults() const {
    std::lock_guard lock(storeMutex);
    return defaults;
  }

  std::string searchForm(const std::string& search) const {
    const bool msms = search == "MIS";
    const auto values = currentDefaults();
    std::string body = std::string("<h1>") + (msms ? "MS/MS Ions Search" : "Peptide Mass Fingerprint") + "</h1>\n";
    body += "<form method=\"post\" action=\"" + std::string(kSearchPostPath) +
            "\" enctype=\"multipart/form-data\" name=\"mainSearch\">\n";
    body += "<input type=\"hidden\" name=\"SEARCH\" value=\"" + search + "\">\n";
    body += "<input type=\"hidden\" name=\"FORMVER\" value=\"2.1\">\n";
    body += "<fieldset><legend>Your details</legend>\n"
            "<p><label for=\"USERNAME\">Your name</label><input type=\"text\" id=\"USERNAME\" name=\"USERNAME\"></p>\n"
            "<p><label for=\"USEREMAIL\">Email</label><input type=\"text\" id=\"USEREMAIL\" name=\"USEREMAIL\"></p>\n"
            "<p><label for=\"COM\">Search title</label><input type=\"text\" id=\"COM\" name=\"COM\" size=\"60\"></p>\n"
            "</fieldset>\n<fieldset><legend>Search parameters</legend>\n";
    for (const Parameter& p : searchParameters()) {
      if (!msms && (std::strcmp(p.name, "ITOL") == 0 || std::strcmp(p.name, "ITOLU") == 0 ||
                    std::strcmp(p.name, "CHARGE") == 0))
        continue;
      body += parameterControl(p, values.at(p.name));
    }
    body += "</fieldset>\n<fieldset><legend>Query</legend>\n"
            "<p><label for=\"File\">Data file</label><input type=\"file\" id=\"File\" name=\"File\"></p>\n"
            "</fieldset>\n<p><input type=\"submit\" name=\"Submit\" value=\"Start Search ...\">"
            " <input type=\"reset\" value=\"Reset Form\"></p>\n</form>\n"
            "<p><a href=\"" + std::string(kDefaultsPath) + "\">Change the default values of this form</a></p>";
    return page(msms ? "MS/MS Ions Search" : "Peptide Mass Fingerprint", body);
  }

  std::string defaultsPage(std::string_view note) const {
    const auto values = currentDefaults();
    std::string body = "<h1>Search form defaults</h1>\n";
    if (!note.empty()) body += "<p id=\"note\">" + escapeHtml(note) + "</p>\n";
    body += "<form method=\"post\" action=\"" + std::string(kDefaultsPath) + "\" name=\"defaults\">\n";
    for (const Parameter& p : searchParameters()) body += parameterControl(p, values.at(p.name));
    body += "<p><input type=\"submit\" name=\"Save\" value=\"Save defaults\"></p>\n</form>\n"
            "<p><a href=\"" + std::string(kSearchFormPath) + "?SEARCH=MIS\">MS/MS Ions Search</a> | "
            "<a href=\"" + std::string(kSearchFormPath) + "?SEARCH=PMF\">Peptide Mass Fingerprint</a></p>";
    return page("Search form defaults", body);
  }

  std::string prospectorForm() const {
    std::string body =
        "<h1>Batch-Tag</h1>\n<form method=\"post\" action=\"" + escapeHtml(options.prospectorPath) +
        "\" enctype=\"multipart/form-data\" name=\"msform\">\n"
        "<input type=\"hidden\" name=\"search_name\" value=\"batchtag\">\n"
        "<p><label for=\"comment\">Search title</label><input type=\"text\" id=\"comment\" name=\"comment\" size=\"60\"></p>\n"
        "<p><label for=\"database\">Database</label><select id=\"database\" name=\"database\">"
        "<option selected>SwissProt</option><option>UniProtKB</option></select></p>\n"
        "<p><label for=\"enzyme\">Digest</label><select id=\"enzyme\" name=\"enzyme\">"
        "<option selected>Trypsin</option><option>Lys-C</option><option>No enzyme</option></select></p>\n"
        "<p><label for=\"msms_parent_mass_tolerance\">Parent tolerance</label>"
        "<input type=\"text\" id=\"msms_parent_mass_tolerance\" name=\"msms_parent_mass_tolerance\" value=\"20\"> ppm</p>\n"
        "<p><label for=\"upload_data\">Peak list</label><input type=\"file\" id=\"upload_data\" name=\"upload_data\"></p>\n"
        "<p><input type=\"submit\" name=\"Start\" value=\"Start Search\"></p>\n</form>";
    return page("Protein Prospector Batch-Tag", body);
  }

  // A new, empty search folder; ids count up from the number of folders already there.
  std::pair<std::string, fs::path> newSearchFolder() {
    std::lock_guard lock(storeMutex);
    std::size_t next = 1;
    for (const auto& entry : fs::directory_iterator(options.store))
      if (entry.is_directory()) ++next;
    for (;; ++next) {
      char id[16];
      std::snprintf(id, sizeof id, "%05zu", next);
      const fs::path folder = options.store / id;
      if (::mkdir(folder.c_str(), 0755) == 0) return {id, folder};
      if (errno != EEXIST) throw std::runtime_error("Cannot create " + folder.string() + ": " + std::strerror(errno));
    }
  }

  void receiveSearch(const httplib::Request& request, httplib::Response& response, bool prospector) {
    if (!request.is_multipart_form_data()) {
      sendPage(response, 400, "Search error", "<h1>Search error</h1>\n<p>The search must be posted as multipart/form-data.</p>");
      return;
    }
    StoredSearch search;
    search.fileField = prospector ? "upload_data" : "File";
    const std::string titleField = prospector ? "comment" : "COM";
    const httplib::MultipartFormData* upload = nullptr;
    for (const auto& [name, part] : request.files) {
      if (name == search.fileField) {
        if (!upload) upload = &part;
        continue;
      }
      auto [it, inserted] = search.fields.emplace(name, part.content);
      if (!inserted) it->second += "," + part.content;
    }
    if (!upload || upload->filename.empty()) {
      sendPage(response, 400, "Search error",
               "<h1>Search error</h1>\n<p id=\"error\">No query file was uploaded (field " + escapeHtml(search.fileField) +
                   ").</p>");
      return;
    }
    search.form = prospector ? "PROSPECTOR" : (search.fields.count("SEARCH") ? search.fields["SEARCH"] : "MIS");
    if (search.form != "MIS" && search.form != "PMF" && search.form != "PROSPECTOR") search.form = "MIS";
    search.title = search.fields.count(titleField) ? search.fields[titleField] : "";
    search.fileName = upload->filename;
    const QuerySummary summary = summariseQueryText(upload->content);
    search.queries = summary.queries;
    search.firstPrecursor = summary.firstPrecursor;

    std::tie(search.id, search.folder) = newSearchFolder();
    search.queryFile = search.folder / kQueryFile;
    writeWhole(search.folder / kTitleFile, search.title);
    writeWhole(search.queryFile, upload->content);
    json record = {{"id", search.id},
                   {"form", search.form},
                   {"title", search.title},
                   {"fields", search.fields},
                   {"file",
                    {{"field", search.fileField},
                     {"filename", search.fileName},
                     {"contentType", upload->content_type},
                     {"size", upload->content.size()},
                     {"storedAs", kQueryFile}}},
                   {"queries", search.queries},
                   {"firstPrecursor", search.firstPrecursor ? json(*search.firstPrecursor) : json(nullptr)}};
    // Invalid UTF-8 from a browser must not lose the search: replace it in the record only;
    // title.txt and query.dat keep the bytes.
    writeWhole(search.folder / kSearchFile, record.dump(2, ' ', false, json::error_handler_t::replace) + "\n");

    std::string body = "<h1>Search received</h1>\n";
    body += "<p>Search <span id=\"search-id\">" + search.id + "</span> (" + escapeHtml(search.form) + ")</p>\n";
    body += "<p>Title: <span id=\"title\">" + escapeHtml(search.title) + "</span></p>\n";
    body += "<p>Query file: <span id=\"filename\">" + escapeHtml(search.fileName) + "</span>, " +
            std::to_string(upload->content.size()) + " bytes</p>\n";
    body += "<p>Queries (BEGIN IONS blocks): <span id=\"queries\">" + std::to_string(search.queries) + "</span></p>\n";
    body += "<p>First precursor: <span id=\"first-precursor\">" +
            escapeHtml(search.firstPrecursor ? *search.firstPrecursor : std::string("none")) + "</span></p>\n";
    if (engine) body += runEngine(search);
    sendPage(response, 200, "Search received: " + search.title, body);
  }

  std::string runEngine(const StoredSearch& search) {
    try {
      SearchResult result = engine(search);
      std::string html = result.html;
      if (!result.files.empty()) {
        html += "\n<ul id=\"result-files\">\n";
        for (const ResultFile& file : result.files) {
          if (!isPlainFileName(file.name)) throw std::runtime_error("The engine returned a bad file name: " + file.name);
          writeWhole(search.folder / file.name, file.content);
          html += "<li><a href=\"/searches/" + search.id + "/" + escapeHtml(file.name) + "\">" + escapeHtml(file.name) +
                  "</a></li>\n";
        }
        html += "</ul>";
      }
      return html;
    } catch (const std::exception& e) {
      std::cerr << "search-server: search " << search.id << ": " << e.what() << "\n";
      return "<p id=\"engine-error\">The search engine failed: " + escapeHtml(e.what()) + "</p>";
    }
  }

  void saveDefaults(const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard lock(storeMutex);
      for (const Parameter& p : searchParameters()) {
        if (!request.has_param(p.name)) continue;
        const std::string value = request.get_param_value(p.name);
        if (value.size() > 200) continue;
        if (!p.choices.empty() &&
            std::find_if(p.choices.begin(), p.choices.end(), [&](const char* c) { return value == c; }) == p.choices.end())
          continue;
        defaults[p.name] = value;
      }
      writeWhole(options.store / kDefaultsFile, json(defaults).dump(2) + "\n");
    }
    response.set_content(defaultsPage("Defaults saved."), "text/html; charset=utf-8");
  }

  void serveResultFile(const httplib::Request& request, httplib::Response& response) {
    const std::string id = request.matches[1];
    const std::string name = request.matches[2];
    const fs::path file = options.store / id / name;
    if (!isPlainFileName(name) || !fs::is_regular_file(file)) {
      sendPage(response, 404, "Not found", "<h1>Not found</h1>");
      return;
    }
    response.set_content(readWhole(file), "text/plain; charset=utf-8");
  }

  void routes() {
    server.Get(kSearchFormPath, [this](const httplib::Request& request, httplib::Response& response) {
      const std::string search = request.get_param_value("SEARCH");
      if (search != "MIS" && search != "PMF") {
        sendPage(response, 400, "Search error", "<h1>Search error</h1>\n<p>Unknown search type.</p>");
        return;
      }
      response.set_content(searchForm(search), "text/html; charset=utf-8");
    });
    server.Post(kSearchPostPath, [this](const httplib::Request& request, httplib::Response& response) {
      receiveSearch(request, response, false);
    });
    server.Get(kDefaultsPath, [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(defaultsPage(""), "text/html; charset=utf-8");
    });
    server.Post(kDefaultsPath, [this](const httplib::Request& request, httplib::Response& response) {
      saveDefaults(request, response);
    });
    const std::string prospector = regexForPath(options.prospectorPath);
    server.Get(prospector, [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(prospectorForm(), "text/html; charset=utf-8");
    });
    server.Post(prospector, [this](const httplib::Request& request, httplib::Response& response) {
      receiveSearch(request, response, true);
    });
    server.Get(R"(/searches/(\d{5,})/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
      serveResultFile(request, response);
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          page("Search server", std::string("<h1>Search server</h1>\n<ul><li><a href=\"") + kSearchFormPath +
                                    "?SEARCH=MIS\">MS/MS Ions Search</a></li><li><a href=\"" + kSearchFormPath +
                                    "?SEARCH=PMF\">Peptide Mass Fingerprint</a></li><li><a href=\"" + kDefaultsPath +
                                    "\">Form defaults</a></li></ul>"),
          "text/html; charset=utf-8");
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
      std::string what = "unknown error";
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      std::cerr << "search-server: " << what << "\n";
      sendPage(response, 500, "Server error", "<h1>Server error</h1>\n<p>" + escapeHtml(what) + "</p>");
    });
  }
};

SearchServer::SearchServer(ServerOptions options, SearchEngine engine) : m_impl(std::make_unique<Impl>()) {
  m_impl->options = std::move(options);
  m_impl->engine = std::move(engine);
  const std::string& prospector = m_impl->options.prospectorPath;
  if (prospector.empty() || prospector.front() != '/' || prospector.find('?') != std::string::npos ||
      prospector == kSearchFormPath || prospector == kSearchPostPath || prospector == kDefaultsPath ||
      prospector == "/" || prospector.starts_with("/searches/"))
    throw std::runtime_error("The Protein Prospector path must be an absolute path of its own: '" + prospector + "'");
  std::error_code error;
  fs::create_directories(m_impl->options.store, error);
  if (error || !fs::is_directory(m_impl->options.store))
    throw std::runtime_error("Cannot create the store folder " + m_impl->options.store.string() + ": " +
                             error.message());
  m_impl->options.store = fs::absolute(m_impl->options.store);
  m_impl->loadDefaults();
  m_impl->server.set_payload_max_length(m_impl->options.maxUploadBytes);
  m_impl->routes();
  if (m_impl->options.port == 0) {
    m_impl->port = m_impl->server.bind_to_any_port("127.0.0.1");
  } else if (m_impl->server.bind_to_port("127.0.0.1", m_impl->options.port)) {
    m_impl->port = m_impl->options.port;
  } else {
    m_impl->port = -1;
  }
  if (m_impl->port <= 0)
    throw std::runtime_error("Cannot listen on 127.0.0.1 port " + std::to_string(m_impl->options.port));
}

SearchServer::~SearchServer() { stop(); }

int SearchServer::port() const { return m_impl->port; }
const ServerOptions& SearchServer::options() const { return m_impl->options; }

bool SearchServer::run() { return m_impl->server.listen_after_bind(); }

void SearchServer::start() {
  if (m_impl->thread.joinable()) return;
  m_impl->thread = std::thread([this] { m_impl->server.listen_after_bind(); });
  while (!m_impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void SearchServer::stop() {
  m_impl->server.stop();
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

std::vector<StoredSearch> SearchServer::searches() const {
  std::vector<StoredSearch> result;
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(m_impl->options.store))
    if (entry.is_directory() && fs::exists(entry.path() / kSearchFile)) folders.push_back(entry.path());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    const json record = json::parse(readWhole(folder / kSearchFile));
    StoredSearch search;
    search.id = record.at("id");
    search.folder = folder;
    search.form = record.at("form");
    search.title = readWhole(folder / kTitleFile);
    search.fields = record.at("fields").get<std::map<std::string, std::string>>();
    search.fileField = record.at("file").at("field");
    search.fileName = record.at("file").at("filename");
    search.queryFile = folder / kQueryFile;
    search.queries = record.at("queries");
    if (record.at("firstPrecursor").is_string()) search.firstPrecursor = record.at("firstPrecursor");
    result.push_back(std::move(search));
  }
  return result;
}

namespace {

std::atomic<SearchServer*> g_running{nullptr};

void usage() {
  std::cerr << "usage: search-server [--port N] [--store DIR] [--prospector-path PATH] [--engine comet --fasta FILE]\n"
               "  --port N             port on 127.0.0.1 (0, the default: any free port)\n"
               "  --store DIR          folder for the submitted searches (default: ./searches)\n"
               "  --prospector-path P  address of the Protein Prospector form (default: "
            << ServerOptions().prospectorPath << ")\n"
            << "  --engine comet       search each MS/MS query file with comet-ms against the proteins\n"
               "  --fasta FILE         of FILE (1 % FDR, target-decoy)\n";
}

}  // namespace

int searchServerMain(int argc, char** argv, SearchEngine engine, const std::string& listeningNote) {
  ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      usage();
      return 0;
    }
    if (i + 1 >= argc || (argument != "--port" && argument != "--store" && argument != "--prospector-path")) {
      std::cerr << "search-server: unknown or incomplete argument '" << argument << "'\n";
      usage();
      return 2;
    }
    const std::string value = argv[++i];
    if (argument == "--port") {
      try {
        std::size_t used = 0;
        options.port = std::stoi(value, &used);
        if (used != value.size() || options.port < 0 || options.port > 65535) throw std::out_of_range(value);
      } catch (const std::exception&) {
        std::cerr << "search-server: the port must be a number from 0 to 65535, not '" << value << "'\n";
        return 2;
      }
    } else if (argument == "--store") {
      options.store = value;
    } else {
      options.prospectorPath = value;
    }
  }
  try {
    SearchServer server(options, std::move(engine));
    g_running = &server;
    // The signal only asks the server to stop; the waiting thread does the work, so nothing
    // unsafe runs inside a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread waiter([signals] {
      int received = 0;
      sigwait(&signals, &received);
      if (SearchServer* running = g_running.load()) running->stop();
    });
    // However serving ends, the waiter is done with the server before it is destroyed: woken by a
    // signal of its own if none came, it finds no server left to stop.
    struct WaiterJoin {
      std::thread& waiter;
      ~WaiterJoin() {
        g_running = nullptr;
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
      }
    } joinWaiter{waiter};
    // The socket listens from the bind on, so a client may connect as soon as it reads this line.
    std::cout << "Listening on http://127.0.0.1:" << server.port() << "/" << listeningNote << std::endl;
    std::cout << "Searches are stored in " << server.options().store.string() << std::endl;
    return server.run() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "search-server: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace quorvex::searchserver
