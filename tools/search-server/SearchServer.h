#pragma once
// A local stand-in of a protein-identification search server: the search forms a browser fills
// in, the defaults page, a Protein Prospector style form, and the upload handler that stores every
// submitted search and answers with a page that shows what arrived.
//
// Addresses served (all on 127.0.0.1 only):
//   GET  /cgi/search_form.pl?SEARCH=MIS   MS/MS ion search form
//   GET  /cgi/search_form.pl?SEARCH=PMF   peptide mass fingerprint form
//        The first form of either page has the text field "COM" (search title), the file field
//        "File" (query file), further search parameters and a submit button; it is posted as
//        multipart/form-data to /cgi/nph-search.pl.
//   POST /cgi/nph-search.pl               stores the search, answers with the answer page
//   GET  /cgi/form_defaults.pl            defaults page (the initial values of the search forms)
//   POST /cgi/form_defaults.pl            saves new defaults (application/x-www-form-urlencoded)
//   GET  <prospector path>                Protein Prospector form: "comment" and "upload_data",
//                                         posted as multipart/form-data to the same path
//   POST <prospector path>                stores the search like /cgi/nph-search.pl
//   GET  /searches/<id>/<file>            a file the search engine left with a stored search
//
// Store layout: one folder per submitted search under the store folder, named by a five-digit
// sequence number ("00001", "00002", ...), holding
//   title.txt     the search title exactly as received (bytes, no line end added)
//   search.json   {"id", "form": "MIS" | "PMF" | "PROSPECTOR", "title", "fields": {name: value},
//                  "file": {"field", "filename", "contentType", "size", "storedAs"},
//                  "queries": number of BEGIN IONS blocks, "firstPrecursor": text or null}
//   query.dat     the uploaded query file's exact bytes
//   plus whatever files the search engine returns.
// A search is received into a hidden folder of the store (".incoming-" and a unique part), the
// query file written as it arrives, and renamed to its id only once complete: a failure (a full
// disk, an upload over the limit, a client gone) leaves nothing. A result file is served only when
// it is a regular file in a search folder, reached without following a link.
// The defaults live in <store>/defaults.json.
//
// Plugging a search engine in: give SearchServer a SearchEngine. It runs on the server's worker
// thread for each search after the search folder is complete (query.dat and search.json written),
// and returns an HTML fragment for the answer page and files to keep beside the search. The
// files are written into the search folder and linked from the answer page as
// /searches/<id>/<name>. An engine that throws does not lose the search: the answer page shows
// the stored search and the engine's error message. Searches may run concurrently: an engine
// must be safe to call from several threads at once (or lock itself).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/search-server/ConnectionLimits.h"

namespace quorvex::searchserver {

// What the server stored of one submitted search.
struct StoredSearch {
  std::string id;                    // folder name, e.g. "00001"
  std::filesystem::path folder;      // <store>/<id>
  std::string form;                  // "MIS", "PMF" or "PROSPECTOR"
  std::string title;                 // value of "COM" (Quorvex forms) or "comment" (Prospector)
  std::map<std::string, std::string> fields;  // every non-file field as posted
  std::string fileField;             // "File" or "upload_data"
  std::string fileName;              // the file name the browser sent (never used as a path)
  std::filesystem::path queryFile;   // <folder>/query.dat, the exact bytes uploaded
  std::size_t queries = 0;           // number of "BEGIN IONS" lines
  std::optional<std::string> firstPrecursor;  // PEPMASS value of the first block
};

// A file an engine leaves beside a search. The name must be a plain file name (no "/", not "."
// or ".." and not one of the server's own names: title.txt, search.json, query.dat).
struct ResultFile {
  std::string name;
  std::string content;
};

struct SearchResult {
  std::string html;               // appended to the answer page as it stands (trusted markup)
  std::vector<ResultFile> files;  // written into the search folder, linked from the answer page
};

using SearchEngine = std::function<SearchResult(const StoredSearch& search)>;

// Summary of a query text in the generic peak-list format.
struct QuerySummary {
  std::size_t queries = 0;
  std::optional<std::string> firstPrecursor;
};
QuerySummary summariseQueryText(std::string_view text);

// The same summary made as the text arrives, in pieces cut anywhere. A line longer than
// kLongestLine is neither a block's first or last line nor a precursor; it is not kept.
class QuerySummariser {
 public:
  static constexpr std::size_t kLongestLine = 4096;
  void add(std::string_view bytes);
  QuerySummary finish();

 private:
  void takeLine();

  QuerySummary m_summary;
  std::string m_line;
  bool m_lineTooLong = false;
  bool m_inFirstBlock = false;
};

// Text made safe inside HTML element content and attribute values.
std::string escapeHtml(std::string_view text);

struct ServerOptions {
  int port = 0;                           // 0: any free port
  std::filesystem::path store = "searches";
  std::string prospectorPath = "/prospector/cgi-bin/msform.cgi";
  // The largest request body taken, however it is sent (with a length or in chunks); a larger
  // one is answered 413 and nothing of it is kept.
  std::size_t maxUploadBytes = 512u * 1024u * 1024u;
  ConnectionLimits connections{};
};

class SearchServer {
 public:
  // Creates the store folder when needed and binds 127.0.0.1:port. Throws std::runtime_error
  // when the folder cannot be made, the prospector path is not an absolute path that differs from
  // the server's own addresses, or the port cannot be bound.
  explicit SearchServer(ServerOptions options, SearchEngine engine = {});
  ~SearchServer();
  SearchServer(const SearchServer&) = delete;
  SearchServer& operator=(const SearchServer&) = delete;

  int port() const;
  const ServerOptions& options() const;

  // Serves until stop() (from another thread or a signal handler's thread). Returns false when
  // the server could not serve.
  bool run();
  // Serves on a thread of its own; returns once the server accepts connections.
  void start();
  void stop();

  // Every stored search, oldest first (read back from the store).
  std::vector<StoredSearch> searches() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Serves as the program does: prints "Listening on http://127.0.0.1:N/" as its first line once it
// accepts connections, then serves until SIGINT or SIGTERM. listeningNote is added to the end of
// that first line (" (...)" when something about the server must be seen at once). Returns the
// exit status: 0 after a signal, 1 when the server could not start or serve (said on stderr).
int serveUntilSignalled(const ServerOptions& options, SearchEngine engine = {}, const std::string& listeningNote = {});

}  // namespace quorvex::searchserver
