#include "tools/search-server/SearchServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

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

#include "platform/system/ReplacementFile.h"
#include "tools/search-server/BoundedServer.h"

namespace quorvex::searchserver {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kSearchFormPath = "/cgi/search_form.pl";
constexpr const char* kSearchPostPath = "/cgi/nph-search.pl";
constexpr const char* kDefaultsPath = "/cgi/form_defaults.pl";
// These three names inside a search folder belong to the server: isPlainFileName refuses them, so
// an engine cannot overwrite them and they cannot be fetched as result files. The defaults file
// lies in the store itself, beside the search folders.
constexpr const char* kTitleFile = "title.txt";
constexpr const char* kSearchFile = "search.json";
constexpr const char* kQueryFile = "query.dat";
constexpr const char* kDefaultsFile = "defaults.json";
// A search being received is written into a hidden folder of the store by this name and unique
// part, renamed to its id only once complete.
constexpr const char* kIncomingPrefix = ".incoming-";
// The form's fields (everything but the query file) are kept in memory: so much and no more.
constexpr std::size_t kMaxFieldBytes = 1024 * 1024;

// One search parameter of the Quorvex forms: its field name, its label and the choices offered
// (an empty list makes it a text field).
struct Parameter {
  // Serves as form field name, element id and key in the defaults file, and goes into the HTML
  // unescaped, so it must stay free of markup characters. Renaming one orphans the value saved
  // under the old name.
  const char* name;
  const char* label;
  std::vector<const char*> choices;
  // For a parameter with choices this must equal one of them exactly, or no option is marked as
  // selected.
  const char* initial;
};

// Built once, on first use, and not changed afterwards, so request threads can read it without a
// lock. Its order is the order of the controls on the forms.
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

// A file that cannot be opened reads as an empty string, the same as an empty file. Callers that
// must tell the two apart have to check beforehand.
std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failure whose message is shown to the client as it stands: it says what failed, never where
// the store is.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// False, with errno set, when the file system refuses a part (a full disk).
bool writeAll(int fd, std::string_view bytes) {
  // write() may take only part of what it is given: if 60 of 100 bytes are accepted, the next
  // round offers the remaining 40.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // A signal that arrives before anything was written is no failure; the same bytes are offered
    // again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes a file whole; `what` names it in the StoreError thrown when that fails.
void writeNewFile(const fs::path& path, std::string_view content, const std::string& what) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written = fd >= 0 && writeAll(fd, content);
  // Kept at once, because the close below may overwrite errno.
  int error = errno;
  // Some file systems report a failed write only on close, so the file counts as written only
  // after that succeeds. An earlier write error is kept in preference to the one from close.
  if (fd >= 0 && ::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) throw StoreError("writing " + what + " failed: " + std::strerror(error));
}

// The new content whole or the earlier file as it was (a full disk leaves no part of a file).
void replaceFile(const fs::path& path, std::string_view content, const std::string& what) {
  system::ReplacementFile file(path);
  // The content goes to the replacement's own path first; if writing throws, commit() is not
  // reached and the earlier file is still in place.
  writeNewFile(file.path(), content, what);
  file.commit();
}

// At least five digits and nothing else: "00042" and "123456" pass, "42" and a hidden incoming
// folder do not. This has to agree with the "%05zu" in publish() and with the route for result
// files.
bool isSearchId(std::string_view name) {
  return name.size() >= 5 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The bytes of <store>/<id>/<name> when that is a regular file in a search folder of the store.
// No link is followed on the way (it could lead anywhere), and a FIFO or a device is refused
// before it is read.
std::optional<std::string> readResultFile(const fs::path& store, const std::string& id, const std::string& name) {
  // Closes its descriptor on every way out of the function; a failed open leaves -1, which is
  // skipped.
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  };
  // The store's own path may be a link, since the operator chose it. From here on names are
  // resolved relative to open descriptors, so renaming a folder meanwhile cannot redirect the
  // lookup.
  const Descriptor storeFolder{::open(store.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (storeFolder.fd < 0) return std::nullopt;
  const Descriptor searchFolder{::openat(storeFolder.fd, id.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (searchFolder.fd < 0) return std::nullopt;
  struct stat status {};
  // Looked at before opening, because merely opening a device can have effects.
  // AT_SYMLINK_NOFOLLOW makes a link show up as a link, which is not a regular file.
  if (::fstatat(searchFolder.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  // Checked once more on the opened file: something else may have been put in its place.
  const Descriptor file{::openat(searchFolder.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  // The status now comes from the descriptor itself, so it describes exactly what will be read.
  // O_NONBLOCK above keeps the open from waiting for a writer if a FIFO has taken the name in
  // between.
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read error drops what was collected, so a caller does not get a shortened file as if it
    // were whole.
    if (got < 0) return std::nullopt;
    // An empty file gives an empty string, which differs from the nullopt of a missing or refused
    // one.
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

// Characters std::regex treats specially, so that a configured path matches only itself.
std::string regexForPath(std::string_view path) {
  // The HTTP library treats a route as a regular expression. Unescaped, the dot in "/a/b.cgi"
  // would also match "/a/bxcgi"; here it becomes "/a/b\.cgi".
  std::string pattern;
  for (const char c : path) {
    if (std::strchr(".[]{}()*+?^$|\\", c)) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Applied both when an engine's file is written and when one is requested, so the two sides agree
// on what a result file may be called. A slash or a dot name could lead out of the search folder,
// and a NUL would cut the name short in the system calls.
bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return false;
  return name != kTitleFile && name != kSearchFile && name != kQueryFile;
}

// Escapes the title but inserts the body as it stands, so whoever builds the body must escape the
// values put into it.
std::string page(std::string_view title, std::string_view body) {
  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
  html += escapeHtml(title);
  html += "</title>\n<style>body{font-family:sans-serif;margin:2em}label{display:inline-block;width:16em}"
          "fieldset{margin-bottom:1em}</style></head>\n<body>\n";
  html += body;
  html += "\n</body></html>\n";
  return html;
}

// An empty list of choices gives a text field, otherwise a drop-down list. A value that equals
// none of the choices leaves no option marked, and a browser then normally shows the first one.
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

// Takes the text in pieces cut anywhere: the unfinished line waits in m_line for the next call.
// "BEGIN IO" followed by "NS\n" therefore counts as one block, as if it had come in one piece.
void QuerySummariser::add(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // Bounds the memory a file without line breaks can take. Once the flag is set, takeLine
    // ignores the line whatever m_line holds of it.
    if (m_line.size() + piece.size() <= kLongestLine)
      m_line += piece;
    else
      m_lineTooLong = true;
    // No line end in this piece, so the line is still open and must not be judged yet.
    if (end == std::string_view::npos) return;
    takeLine();
    bytes.remove_prefix(end + 1);
  }
}

// Counts a last line that has no newline. Since takeLine empties m_line, calling this again
// without new input gives the same summary.
QuerySummary QuerySummariser::finish() {
  if (!m_line.empty()) takeLine();
  return m_summary;
}

// Judges one finished line, with blanks and a carriage return trimmed so that files with Windows
// line ends are read alike. The view points into m_line, which may therefore be cleared only at
// the end.
void QuerySummariser::takeLine() {
  std::string_view line = m_line;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (m_lineTooLong) {
    // Neither a block's first or last line nor a precursor: left out.
  } else if (line == "BEGIN IONS") {
    ++m_summary.queries;
    // True only while the first block is open: a second BEGIN IONS makes the count 2 and so ends
    // it, even if the first block had no END IONS.
    m_inFirstBlock = m_summary.queries == 1;
  } else if (line == "END IONS") {
    m_inFirstBlock = false;
  } else if (m_inFirstBlock && !m_summary.firstPrecursor && line.starts_with("PEPMASS=")) {
    // Skips the 8 characters of "PEPMASS=" and keeps the rest as text, so "PEPMASS=896.05 25674.3"
    // gives "896.05 25674.3". The first such line of the first block wins; one outside that block
    // is not taken.
    m_summary.firstPrecursor = std::string(line.substr(8));
  }
  m_line.clear();
  m_lineTooLong = false;
}

QuerySummary summariseQueryText(std::string_view text) {
  QuerySummariser summariser;
  summariser.add(text);
  return summariser.finish();
}

// Escapes both kinds of quote too, so the result can stand inside an attribute value as well as in
// text. One pass over the input means that the ampersands it adds are not escaped again. Other
// bytes, UTF-8 sequences included, pass through unchanged.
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

namespace {

// A search as it arrives: its fields kept, its query file written as it comes into a hidden
// folder of the store, which is renamed to the search's id only once everything is in it. Until
// then a failure (a full disk, an upload too large, a client gone) removes the folder whole.
class IncomingSearch {
 public:
  // mkdtemp replaces the X's in place, so the string afterwards holds the name of the folder it
  // made. The folder is made inside the store so that publishing it can be a plain rename within
  // one file system.
  IncomingSearch(const fs::path& store, std::string fileField) : m_fileField(std::move(fileField)) {
    std::string pattern = (store / kIncomingPrefix).string() + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
      throw StoreError(std::string("The search could not be stored: making its folder failed: ") + std::strerror(errno));
    m_folder = pattern;
  }
  // This is the cleanup for each early return and exception while a search is received. Errors in
  // removing are ignored because a destructor must not throw.
  ~IncomingSearch() {
    if (m_queryFile >= 0) ::close(m_queryFile);
    std::error_code ignored;
    if (!m_published) fs::remove_all(m_folder, ignored);
  }
  // A copy would close the same descriptor and remove the same folder a second time.
  IncomingSearch(const IncomingSearch&) = delete;
  IncomingSearch& operator=(const IncomingSearch&) = delete;

  // The content receivers of a multipart body. The first part of the file field is the query
  // file; a later one is dropped. Returning false stops the reading.
  bool beginPart(const httplib::MultipartFormData& part) {
    // Nothing is the starting point for each part, so the bytes of a dropped part cannot run into
    // the field or file before it.
    m_into = Into::Nothing;
    if (part.name != m_fileField) {
      // A field sent more than once keeps its values in order, joined by commas: MODS sent as "A"
      // and then "B" is stored as "A,B".
      auto [field, added] = m_fields.try_emplace(part.name);
      if (!added) field->second += ',';
      // Stays valid while further fields are added, because inserting into a std::map does not
      // move its elements.
      m_field = &field->second;
      m_into = Into::Field;
      return true;
    }
    if (m_fileSeen) return true;
    m_fileSeen = true;
    m_fileName = part.filename;
    m_contentType = part.content_type;
    // Browsers send the file field with an empty file name when nothing was chosen. No file is
    // made then, and hasQueryFile() reports the lack once the body has been read.
    if (m_fileName.empty()) return true;
    // The folder is new, so the file cannot exist yet; O_EXCL turns any surprise there into an
    // error instead of writing over something.
    m_queryFile = ::open((m_folder / kQueryFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (m_queryFile < 0) return failWrite();
    m_into = Into::QueryFile;
    return true;
  }
  bool receive(const char* data, std::size_t size) {
    const std::string_view bytes(data, size);
    switch (m_into) {
      case Into::QueryFile:
        if (!writeAll(m_queryFile, bytes)) return failWrite();
        // Counted and summarised only after the bytes are on file, so the size and the summary
        // describe what was stored.
        m_querySize += size;
        m_summary.add(bytes);
        return true;
      case Into::Field:
        // The sum runs over the values of all form fields together, not per field. Exactly 1048576
        // bytes still pass; one more stops the reading.
        m_fieldBytes += size;
        if (m_fieldBytes > kMaxFieldBytes) {
          m_fieldsTooLarge = true;
          return false;
        }
        m_field->append(bytes);
        return true;
      case Into::Nothing:
        // True, so that the rest of the body is still read although these bytes are dropped.
        return true;
    }
    return true;
  }

  // Ends the query file; throws StoreError when it could not be written whole.
  void completeQueryFile() {
    // The close can be the first to report a failed write. An error already noted by failWrite is
    // kept, as it is the original cause.
    if (m_queryFile >= 0 && ::close(m_queryFile) != 0 && m_writeError == 0) m_writeError = errno;
    // Keeps the destructor from closing the number again, which by then could belong to another
    // request's file.
    m_queryFile = -1;
    if (m_writeError != 0)
      throw StoreError(std::string("The search could not be stored: writing the query file failed: ") +
                       std::strerror(m_writeError));
  }

  const fs::path& folder() const { return m_folder; }
  // To be called once the rename has succeeded; from then on the destructor leaves the stored
  // search alone.
  void published() { m_published = true; }
  // Goes by the file name, so a chosen file of zero bytes still counts as uploaded.
  bool hasQueryFile() const { return !m_fileName.empty(); }
  bool fieldsTooLarge() const { return m_fieldsTooLarge; }
  // Not const, so that receiveSearch can move the fields out instead of copying up to a megabyte.
  std::map<std::string, std::string>& fields() { return m_fields; }
  const std::string& fileName() const { return m_fileName; }
  const std::string& contentType() const { return m_contentType; }
  std::size_t querySize() const { return m_querySize; }
  // Meant for after the last byte, since finishing closes a line that is still open.
  QuerySummary summary() { return m_summary.finish(); }

 private:
  enum class Into { Nothing, Field, QueryFile };
  // The receivers can only answer true or false, so the reason is kept here until
  // completeQueryFile throws it.
  bool failWrite() {
    m_writeError = errno;
    return false;
  }

  std::string m_fileField;
  fs::path m_folder;
  bool m_published = false;
  std::map<std::string, std::string> m_fields;
  // Points into m_fields and is used only while m_into is Field.
  std::string* m_field = nullptr;
  std::size_t m_fieldBytes = 0;
  bool m_fieldsTooLarge = false;
  bool m_fileSeen = false;
  std::string m_fileName;
  std::string m_contentType;
  int m_queryFile = -1;
  std::size_t m_querySize = 0;
  int m_writeError = 0;
  QuerySummariser m_summary;
  Into m_into = Into::Nothing;
};

}  // namespace

// Everything the server needs, held behind one pointer. The handlers capture this object's
// address, which stays the same for the server's lifetime.
struct SearchServer::Impl {
  Impl(ServerOptions serverOptions, SearchEngine searchEngine)
      : options(std::move(serverOptions)), engine(std::move(searchEngine)), server(options.connections) {}

  // Must stay declared before server: members are initialised in this order, and server is built
  // from options.connections.
  ServerOptions options;
  SearchEngine engine;
  BoundedServer server;
  int port = 0;
  // Used by start() only; with run() the caller's thread serves and this one stays empty.
  std::thread thread;
  mutable std::mutex storeMutex;  // id allocation and the defaults file
  // Holds a value for each entry of searchParameters() once loadDefaults has run, which is why the
  // forms can use at(). Request handlers may touch it only under storeMutex.
  std::map<std::string, std::string> defaults;

  void loadDefaults() {
    // Start from the built-in values, so a missing file, an unknown key or a value that is no
    // string leaves a usable default.
    for (const Parameter& p : searchParameters()) defaults[p.name] = p.initial;
    const fs::path file = options.store / kDefaultsFile;
    if (!fs::exists(file)) return;
    try {
      // A file that does not parse throws before any value is taken over, so the built-in defaults
      // remain and the server still starts.
      const json stored = json::parse(readWhole(file));
      for (const Parameter& p : searchParameters())
        if (stored.contains(p.name) && stored[p.name].is_string()) defaults[p.name] = stored[p.name];
    } catch (const json::exception& e) {
      std::cerr << "search-server: ignoring unreadable " << file << ": " << e.what() << "\n";
    }
  }

  // Returns a copy, so the lock is not held while a page is put together.
  std::map<std::string, std::string> currentDefaults() const {
    std::lock_guard lock(storeMutex);
    return defaults;
  }

  // The search type goes into the page unescaped; the route lets only "MIS" and "PMF" through to
  // here.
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
      // Tolerance of the fragment ions and the charge have a meaning only for MS/MS data, so the
      // fingerprint form leaves them out.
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

  // The names "comment" and "upload_data" are the ones receiveSearch looks for when a search comes
  // in from this form; they have to change together.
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

  // Gives the complete incoming folder the next free id, with its record, in one rename. Ids
  // count up from the number of searches already there.
  void publish(IncomingSearch& incoming, StoredSearch& search, json& record) {
    // Held from the count to the rename, so two searches received by this server at once cannot be
    // given the same id.
    std::lock_guard lock(storeMutex);
    // Only a first guess: with 00001 and 00003 present it starts at 3, finds that taken and ends
    // with 00004.
    std::size_t next = 1;
    for (const auto& entry : fs::directory_iterator(options.store))
      if (isSearchId(entry.path().filename().string())) ++next;
    for (;; ++next) {
      char id[16];
      // Pads to five digits, so 7 becomes "00007"; larger numbers simply grow, 123456 giving six
      // digits.
      std::snprintf(id, sizeof id, "%05zu", next);
      const fs::path folder = options.store / id;
      // Asks about the name itself without following a link, so a link that leads nowhere also
      // counts as taken.
      if (fs::exists(fs::symlink_status(folder))) continue;
      // The record carries the id, so it is written again for each id tried, and before the
      // rename, so that a published folder already has it.
      record["id"] = id;
      // Invalid UTF-8 from a browser must not lose the search: replace it in the record only;
      // title.txt and query.dat keep the bytes.
      writeNewFile(incoming.folder() / kSearchFile, record.dump(2, ' ', false, json::error_handler_t::replace) + "\n",
                   "its record");
      // A plain rename would silently replace an empty folder of that name; RENAME_NOREPLACE fails
      // with EEXIST instead and the loop tries the next number.
      if (::renameat2(AT_FDCWD, incoming.folder().c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0) {
        incoming.published();
        search.id = id;
        search.folder = folder;
        search.queryFile = folder / kQueryFile;
        return;
      }
      // Another server on the same store took the id meanwhile.
      if (errno != EEXIST)
        throw StoreError(std::string("The search could not be stored: naming its folder failed: ") + std::strerror(errno));
    }
  }

  // Receives one posted search, stores it, runs the engine if there is one and answers with a
  // summary page. Returning or throwing before publish() leaves no trace in the store, because
  // incoming removes its folder. A StoreError travels on to the exception handler.
  void receiveSearch(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader,
                     bool prospector) {
    if (!request.is_multipart_form_data()) {
      BoundedServer::closeAfterResponse(response);  // the body is not read
      sendPage(response, 400, "Search error", "<h1>Search error</h1>\n<p>The search must be posted as multipart/form-data.</p>");
      return;
    }
    StoredSearch search;
    search.fileField = prospector ? "upload_data" : "File";
    IncomingSearch incoming(options.store, search.fileField);
    // False when a receiver stopped the reading or the body broke off. The checks that follow go
    // from the specific causes to the general one, since each of them can also make this false.
    const bool complete = reader([&](const httplib::MultipartFormData& part) { return incoming.beginPart(part); },
                                 [&](const char* data, std::size_t size) { return incoming.receive(data, size); });
    if (incoming.fieldsTooLarge()) {
      BoundedServer::closeAfterResponse(response);
      sendPage(response, 413, "Upload too large",
               "<h1>Upload too large</h1>\n<p id=\"error\">The form's fields are larger than the limit of " +
                   std::to_string(kMaxFieldBytes) + " bytes.</p>");
      return;
    }
    if (BoundedServer::bodyTooLarge() || response.status == 413) {
      response.status = 413;  // the page comes from the error handler
      return;
    }
    // Comes before the test of complete: a full disk stops the reading too, and must be reported
    // as a storage failure and not as an upload that was cut off.
    incoming.completeQueryFile();
    if (!complete) {
      BoundedServer::closeAfterResponse(response);
      sendPage(response, 400, "Search error", "<h1>Search error</h1>\n<p id=\"error\">The upload did not arrive whole.</p>");
      return;
    }
    if (!incoming.hasQueryFile()) {
      sendPage(response, 400, "Search error",
               "<h1>Search error</h1>\n<p id=\"error\">No query file was uploaded (field " + escapeHtml(search.fileField) +
                   ").</p>");
      return;
    }
    // Only the fields are moved out; the file name, type and size are still read from incoming
    // further down.
    search.fields = std::move(incoming.fields());
    const std::string titleField = prospector ? "comment" : "COM";
    // A form type that is missing or unknown is treated as an MS/MS search rather than refused.
    search.form = prospector ? "PROSPECTOR" : (search.fields.count("SEARCH") ? search.fields["SEARCH"] : "MIS");
    if (search.form != "MIS" && search.form != "PMF" && search.form != "PROSPECTOR") search.form = "MIS";
    search.title = search.fields.count(titleField) ? search.fields[titleField] : "";
    search.fileName = incoming.fileName();
    const QuerySummary summary = incoming.summary();
    search.queries = summary.queries;
    search.firstPrecursor = summary.firstPrecursor;

    // The title also has a file of its own because the record may have invalid UTF-8 replaced;
    // searches() reads it back from here.
    writeNewFile(incoming.folder() / kTitleFile, search.title, "its title");
    json record = {{"form", search.form},
                   {"title", search.title},
                   {"fields", search.fields},
                   {"file",
                    {{"field", search.fileField},
                     {"filename", search.fileName},
                     {"contentType", incoming.contentType()},
                     {"size", incoming.querySize()},
                     {"storedAs", kQueryFile}}},
                   {"queries", search.queries},
                   {"firstPrecursor", search.firstPrecursor ? json(*search.firstPrecursor) : json(nullptr)}};
    // From here on the search is stored and has its id, folder and query file filled in. What goes
    // wrong later no longer removes it.
    publish(incoming, search, record);

    std::string body = "<h1>Search received</h1>\n";
    body += "<p>Search <span id=\"search-id\">" + search.id + "</span> (" + escapeHtml(search.form) + ")</p>\n";
    body += "<p>Title: <span id=\"title\">" + escapeHtml(search.title) + "</span></p>\n";
    body += "<p>Query file: <span id=\"filename\">" + escapeHtml(search.fileName) + "</span>, " +
            std::to_string(incoming.querySize()) + " bytes</p>\n";
    body += "<p>Queries (BEGIN IONS blocks): <span id=\"queries\">" + std::to_string(search.queries) + "</span></p>\n";
    body += "<p>First precursor: <span id=\"first-precursor\">" +
            escapeHtml(search.firstPrecursor ? *search.firstPrecursor : std::string("none")) + "</span></p>\n";
    // Run after publishing, so the engine sees the final folder, and without storeMutex, so a long
    // search does not hold up other requests.
    if (engine) body += runEngine(search);
    sendPage(response, 200, "Search received: " + search.title, body);
  }

  // Turns a failing engine into a paragraph on the page; the answer stays 200 because the search
  // itself has been stored.
  std::string runEngine(const StoredSearch& search) {
    try {
      SearchResult result = engine(search);
      // Inserted into the page as it stands: the engine delivers markup, and escaping what it puts
      // in there is its own task.
      std::string html = result.html;
      if (!result.files.empty()) {
        html += "\n<ul id=\"result-files\">\n";
        for (const ResultFile& file : result.files) {
          // Checked before the name is joined to the folder path. Files earlier in the list have
          // been written by then and stay.
          if (!isPlainFileName(file.name)) throw std::runtime_error("The engine returned a bad file name: " + file.name);
          replaceFile(search.folder / file.name, file.content, "the engine's file " + file.name);
          html += "<li><a href=\"/searches/" + search.id + "/" + escapeHtml(file.name) + "\">" + escapeHtml(file.name) +
                  "</a></li>\n";
        }
        html += "</ul>";
      }
      return html;
    } catch (const std::exception& e) {
      // The log gets the full message, the page one without the store's location.
      std::cerr << "search-server: search " << search.id << ": " << e.what() << "\n";
      return "<p id=\"engine-error\">The search engine failed: " + escapeHtml(withoutStorePath(e.what())) + "</p>";
    }
  }

  // Fields that are absent, too long or not among the choices are passed over without a message
  // and keep their earlier value.
  void saveDefaults(const httplib::Request& request, httplib::Response& response) {
    {
      // Covers the change in memory and the writing of the file, so two saves cannot leave the
      // file older than the memory. The block must end before defaultsPage is called: that takes
      // the same mutex, which a thread cannot lock twice.
      std::lock_guard lock(storeMutex);
      for (const Parameter& p : searchParameters()) {
        if (!request.has_param(p.name)) continue;
        const std::string value = request.get_param_value(p.name);
        if (value.size() > 200) continue;
        // A drop-down value must equal an offered choice exactly: for TOLU "ppm" is taken, while
        // "PPM" leaves the earlier unit.
        if (!p.choices.empty() &&
            std::find_if(p.choices.begin(), p.choices.end(), [&](const char* c) { return value == c; }) == p.choices.end())
          continue;
        defaults[p.name] = value;
      }
      replaceFile(options.store / kDefaultsFile, json(defaults).dump(2) + "\n", "the form defaults");
    }
    response.set_content(defaultsPage("Defaults saved."), "text/html; charset=utf-8");
  }

  void serveResultFile(const httplib::Request& request, httplib::Response& response) {
    // The route's pattern has already limited this to five or more digits, so it cannot name a
    // hidden incoming folder.
    const std::string id = request.matches[1];
    const std::string name = request.matches[2];
    // A refused name and a missing file get the same 404, so the answer does not tell which it
    // was.
    const std::optional<std::string> content = isPlainFileName(name) ? readResultFile(options.store, id, name) : std::nullopt;
    if (!content) {
      sendPage(response, 404, "Not found", "<h1>Not found</h1>");
      return;
    }
    // Sent as plain text whatever the file is called, so a browser shows its content instead of
    // treating it as a page.
    response.set_content(*content, "text/plain; charset=utf-8");
  }

  // A message for a page: what failed, not where the store is (a path in the store is told from
  // the store on, "00001/results.txt").
  std::string withoutStorePath(std::string message) const {
    std::error_code ignored;
    // The store may appear in a message as configured or with its links resolved, so both
    // spellings are removed.
    for (const std::string& store : {options.store.string(), fs::weakly_canonical(options.store, ignored).string()}) {
      // The resolved path is empty when resolving failed, and searching for an empty string would
      // succeed for ever.
      if (store.empty()) continue;
      // The form with the slash goes first: "/data/store/00001/a.txt" becomes "00001/a.txt". Were
      // the bare path replaced first, it would read "the store/00001/a.txt".
      for (std::size_t at; (at = message.find(store + "/")) != std::string::npos;) message.erase(at, store.size() + 1);
      for (std::size_t at; (at = message.find(store)) != std::string::npos;) message.replace(at, store.size(), "the store");
    }
    return message;
  }

  void routes() {
    server.Get(kSearchFormPath, [this](const httplib::Request& request, httplib::Response& response) {
      // A missing parameter reads as an empty string and so gets the 400 as well.
      const std::string search = request.get_param_value("SEARCH");
      if (search != "MIS" && search != "PMF") {
        sendPage(response, 400, "Search error", "<h1>Search error</h1>\n<p>Unknown search type.</p>");
        return;
      }
      response.set_content(searchForm(search), "text/html; charset=utf-8");
    });
    // Taking a content reader makes the library hand over the body as it arrives, so a large query
    // file is not gathered in memory.
    server.Post(kSearchPostPath, [this](const httplib::Request& request, httplib::Response& response,
                                        const httplib::ContentReader& reader) {
      receiveSearch(request, response, reader, false);
    });
    server.Get(kDefaultsPath, [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(defaultsPage(""), "text/html; charset=utf-8");
    });
    server.Post(kDefaultsPath, [this](const httplib::Request& request, httplib::Response& response) {
      saveDefaults(request, response);
    });
    // This path comes from the options, so unlike the fixed ones it is escaped to match literally.
    const std::string prospector = regexForPath(options.prospectorPath);
    server.Get(prospector, [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(prospectorForm(), "text/html; charset=utf-8");
    });
    server.Post(prospector, [this](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& reader) {
      receiveSearch(request, response, reader, true);
    });
    // The first group fits what isSearchId accepts; the second is a single path segment, which
    // isPlainFileName checks again after decoding.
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
    // The exception has already unwound the handler, so a half-received search is gone from the
    // store by now. Something thrown that is no std::exception keeps the text "unknown error".
    server.set_exception_handler([this](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
      std::string what = "unknown error";
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      std::cerr << "search-server: " << what << "\n";
      sendPage(response, 500, "Server error", "<h1>Server error</h1>\n<p>" + escapeHtml(withoutStorePath(what)) + "</p>");
    });
    // What the library answers 400 or 413 without a page: a request that did not arrive in time,
    // a body over the limit (refused by its declared length or as it arrived).
    server.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request&, httplib::Response& response) {
      // Asked first, because a late request reaches this point as a plain 400 and would otherwise
      // not be told apart from a malformed one.
      if (BoundedServer::requestLate()) {
        BoundedServer::closeAfterResponse(response);
        sendPage(response, 408, "Request timeout",
                 "<h1>Request timeout</h1>\n<p id=\"error\">The request did not arrive in time.</p>");
      } else if (response.status == 413 || BoundedServer::bodyTooLarge()) {
        BoundedServer::closeAfterResponse(response);
        sendPage(response, 413, "Upload too large",
                 "<h1>Upload too large</h1>\n<p id=\"error\">The upload is larger than the limit of " +
                     std::to_string(BoundedServer::bodyLimit()) + " bytes.</p>");
      } else {
        // Other error answers keep the page their handler made, such as the 404 for a result file.
        return httplib::Server::HandlerResponse::Unhandled;
      }
      return httplib::Server::HandlerResponse::Handled;
    }));
  }
};

SearchServer::SearchServer(ServerOptions options, SearchEngine engine)
    : m_impl(std::make_unique<Impl>(std::move(options), std::move(engine))) {
  // The path becomes a route of its own, so it must not coincide with the fixed pages or lie under
  // the result files. A question mark is refused because a route is matched against the path
  // without its query.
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
  // Fixed to an absolute path before anything is read from it, so a later change of the working
  // directory does not move the store.
  m_impl->options.store = fs::absolute(m_impl->options.store);
  m_impl->loadDefaults();
  // The overall ceiling; the function set below lowers it for requests that carry no file.
  m_impl->server.set_payload_max_length(m_impl->options.maxUploadBytes);
  // Only a search carries a file; every other request is a form's fields at most.
  m_impl->server.setBodyLimit([impl = m_impl.get()](const httplib::Request& request) {
    const bool search = request.method == "POST" &&
                        (request.path == kSearchPostPath || request.path == impl->options.prospectorPath);
    // With an upload limit of 100 MiB a defaults form may have 1 MiB; with a limit of 512 KiB it
    // gets 512 KiB too.
    return search ? impl->options.maxUploadBytes : std::min(kMaxFieldBytes, impl->options.maxUploadBytes);
  });
  // The handlers are in place before the port is bound, so no client can reach a server without
  // routes.
  m_impl->routes();
  // Bound to the loopback address, so only programs on this machine can connect. The port reported
  // here is the one port() returns.
  m_impl->port = m_impl->server.bind("127.0.0.1", m_impl->options.port);
  if (m_impl->port <= 0)
    throw std::runtime_error("Cannot listen on 127.0.0.1 port " + std::to_string(m_impl->options.port));
}

// A std::thread that is destroyed while still joinable ends the program, so the serving thread is
// stopped and joined first.
SearchServer::~SearchServer() { stop(); }

int SearchServer::port() const { return m_impl->port; }
const ServerOptions& SearchServer::options() const { return m_impl->options; }

// Serves on the calling thread and returns only when serving ends, for example after stop() from
// another thread.
bool SearchServer::run() { return m_impl->server.listen_after_bind(); }

// Serves on a thread of its own and returns once the server reports that it is running, so the
// caller can connect right away. A second call while that thread exists does nothing.
void SearchServer::start() {
  if (m_impl->thread.joinable()) return;
  m_impl->thread = std::thread([this] { m_impl->server.listen_after_bind(); });
  while (!m_impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Waits for the thread of start() to finish, so it must not be called from that thread. After
// run() there is nothing to join.
void SearchServer::stop() {
  m_impl->server.stop();
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

// Reads the store anew on each call, so searches from earlier runs are included. Folders without a
// record are passed over; a record that does not parse or lacks a key throws to the caller.
std::vector<StoredSearch> SearchServer::searches() const {
  std::vector<StoredSearch> result;
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(m_impl->options.store))
    if (isSearchId(entry.path().filename().string()) && entry.is_directory() && fs::exists(entry.path() / kSearchFile))
      folders.push_back(entry.path());
  // A directory is listed in no set order; sorted as text, zero-padded ids of equal length come
  // out in ascending order.
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    const json record = json::parse(readWhole(folder / kSearchFile));
    StoredSearch search;
    search.id = record.at("id");
    search.folder = folder;
    search.form = record.at("form");
    // Taken from title.txt and not from the record, so the bytes are those the browser sent.
    search.title = readWhole(folder / kTitleFile);
    search.fields = record.at("fields").get<std::map<std::string, std::string>>();
    search.fileField = record.at("file").at("field");
    search.fileName = record.at("file").at("filename");
    search.queryFile = folder / kQueryFile;
    search.queries = record.at("queries");
    // A null in the record means that no precursor was found, and the optional then stays empty.
    if (record.at("firstPrecursor").is_string()) search.firstPrecursor = record.at("firstPrecursor");
    result.push_back(std::move(search));
  }
  return result;
}

namespace {

// How the signal-waiting thread finds the server. Null means that there is none to stop.
std::atomic<SearchServer*> g_running{nullptr};

}  // namespace

// Serves until SIGINT or SIGTERM and returns the process's exit code: 0 when serving ended
// normally, 1 when it failed or the server could not be set up.
int serveUntilSignalled(const ServerOptions& options, SearchEngine engine, const std::string& listeningNote) {
  try {
    SearchServer server(options, std::move(engine));
    g_running = &server;
    // The signal only asks the server to stop; the waiting thread does the work, so nothing
    // unsafe runs inside a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the waiter and the serving start, because new threads inherit the mask. A
    // signal then stays pending for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread waiter([signals] {
      int received = 0;
      sigwait(&signals, &received);
      if (SearchServer* running = g_running.load()) running->stop();
    });
    // However serving ends, the waiter is done with the server before it is destroyed: woken by a
    // signal of its own if none came, it finds no server left to stop.
    struct WaiterJoin {
      // The guard is declared after server and so is destroyed before it, also when an exception
      // leaves the block.
      std::thread& waiter;
      ~WaiterJoin() {
        // Cleared before the signal is sent, so that a waiter woken by it finds null.
        g_running = nullptr;
        // Sent to that one thread, where the blocked signal is picked up by sigwait. If the waiter
        // has already finished, its handle is still valid until the join.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
      }
    } joinWaiter{waiter};
    // The socket listens from the bind on, so a client may connect as soon as it reads this line.
    std::cout << "Listening on http://127.0.0.1:" << server.port() << "/" << listeningNote << std::endl;
    std::cout << "Searches are stored in " << server.options().store.string() << std::endl;
    // Blocks here until the waiter calls stop() or listening fails.
    return server.run() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "search-server: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace quorvex::searchserver
