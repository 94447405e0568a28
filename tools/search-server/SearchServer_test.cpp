/*
 * Exercises the search server mostly from outside: a test starts a server on a temporary store,
 * sends it HTTP requests, then compares the answer page, the list of stored searches and the files
 * on disk. The fixture owns the folder, the server and an ordinary HTTP client, while a bare
 * socket client sends the requests that must arrive incomplete or slowly. Because the server runs
 * inside the test process, a process-wide file size limit can make its writes fail. The last tests
 * need no fixture: they check constructor arguments, the query text summary, and the built program
 * run as a process of its own.
 */
#include "tools/search-server/SearchServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "platform/system/System.h"

namespace quorvex::searchserver {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF and other bytes as they are, so a comparison with the uploaded text is
// exact. A file that cannot be opened reads as an empty string, which lets a caller poll for a
// file that does not exist yet.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The query text of two spectra as the macro writes it (CR LF), with bytes a text-mode copy or a
// character-set conversion would change.
const std::string kQueryText = std::string(
    "SEARCH=MIS\r\nREPTYPE=Peptide\r\nBEGIN IONS\r\nTITLE=Cycle 1 \xe9\r\nPEPMASS=445.1200\r\nCHARGE=2+\r\n"
    "100.1 20\r\nEND IONS\r\n\r\nBEGIN IONS\r\nPEPMASS=512.3\r\n200.2 5\r\nEND IONS\r\n\0tail\n", 145);

// Each test gets a folder of its own, so sequence numbers begin at 00001 and tests can run side by
// side. No server runs until the test calls start().
class SearchServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string and the
    // folder's name is read back from the same string.
    std::string pattern = (fs::temp_directory_path() / "quorvex_search_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    // The server goes first, so that no worker thread is still writing into the folder while it is
    // removed.
    m_server.reset();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  // Starts a server with the given engine and options, and points m_client at the port it got. The
  // store in the options is always overwritten, which is why callers pass an empty one. A second
  // call in one test replaces the server but keeps the folder, and so acts as a restart.
  SearchServer& start(SearchEngine engine = {}, ServerOptions options = {}) {
    options.store = m_folder / "store";
    // The new server is constructed before the assignment destroys the old one, so for a moment
    // both exist on the same store. With port 0 each gets its own free port; a fixed port would
    // still be taken here.
    m_server = std::make_unique<SearchServer>(options, std::move(engine));
    m_server->start();
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
    return *m_server;
  }
  // Posts a small search the way a form does, with the field names left to the caller because the
  // two kinds of form name them differently. The result is empty when the exchange itself failed,
  // so callers check it before reading the status.
  httplib::Result postSearch(const std::string& path, const std::string& titleField, const std::string& title,
                             const std::string& fileField, const std::string& content, const std::string& search = "MIS") {
    // The members of an item are name, content, file name and content type. Only the last item has
    // a file name, which is what marks it as an upload rather than a plain field.
    httplib::MultipartFormDataItems items = {{titleField, title, "", ""},
                                             {"SEARCH", search, "", ""},
                                             {"DB", "SwissProt", "", ""},
                                             {fileField, content, "qvx~1A.tmp", "application/octet-stream"}};
    return m_client->Post(path.c_str(), items);
  }

  fs::path m_folder;
  std::unique_ptr<SearchServer> m_server;
  std::unique_ptr<httplib::Client> m_client;
};

// A multipart/form-data body as a browser sends the MS/MS form.
constexpr const char* kBoundary = "----qvxBoundary7MA4YWxkTrZu0gW";
// Builds by hand the body that the streaming tests need in one string, so that they can cut it at
// chosen offsets. The CR LF before the closing boundary belongs to the boundary, not to the file,
// so the stored file must equal fileContent without it.
std::string multipartBody(const std::string& title, const std::string& fileContent) {
  std::string body;
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"COM", title}, {"SEARCH", "MIS"}})
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  body += std::string("--") + kBoundary +
          "\r\nContent-Disposition: form-data; name=\"File\"; filename=\"q.qgf\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n" +
          fileContent + "\r\n--" + kBoundary + "--\r\n";
  return body;
}
// The header names the boundary without the two extra dashes that multipartBody puts before each
// use of it in the body.
const std::string kMultipartType = std::string("multipart/form-data; boundary=") + kBoundary;

// File content that is not the same from one place to the next, with line ends and bytes that
// look like the start of a boundary.
std::string patternedBytes(std::size_t size) {
  std::string bytes(size, '\0');
  // The literal has 16 bytes, NUL included, and the index walks it in steps of 7, with one more
  // step after every 13 bytes. For example i = 1 gives index 7, 'O', and i = 13 gives (91 + 1) %
  // 16 = 12, '-'. The drift keeps blocks from repeating, so a lost, doubled or swapped piece shows
  // up in a comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = "BEGIN IONS\r\n--\x00\xff"[(i * 7 + i / 13) % 16];
  return bytes;
}

// Used while the server is writing, so errors go into an error_code instead of being thrown. A
// folder that cannot be opened gives 0. Hidden folders are walked too, which matters because an
// upload lies in one until it is complete.
std::size_t largestFileBelow(const fs::path& folder) {
  std::size_t largest = 0;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    if (it->is_regular_file(ignored)) largest = std::max<std::size_t>(largest, it->file_size(ignored));
  return largest;
}

// Hidden names are listed as well, so a leftover temporary folder is noticed. The order of a
// directory listing is unspecified, hence the sort before names are compared.
std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A client on a socket of its own, for requests sent as slowly as a hostile client sends them.
class RawClient {
 public:
  // A constructor cannot return a failure, so the outcome of connect is kept for the test to
  // assert through connected().
  explicit RawClient(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(m_fd); }
  // The destructor closes the descriptor, so a copy would close it twice.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return m_connected; }
  // MSG_NOSIGNAL turns a write to a connection the server has already closed into a false result;
  // without it SIGPIPE would end the whole test program. A partly accepted write also counts as
  // failure.
  bool send(std::string_view bytes) { return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
  // True once the server has closed the connection (end of stream or reset); what it sent first
  // is kept in received().
  bool closedByServer() {
    char buffer[4096];
    for (;;) {
      // MSG_DONTWAIT makes this a poll: it takes what has arrived and returns at once. Tests
      // therefore call it repeatedly, and received() grows only through these calls.
      const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        m_received.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      // Zero is an orderly end of stream. EAGAIN or EWOULDBLOCK only means that nothing is
      // waiting, so the connection is still open; another error, such as a reset, counts as
      // closed.
      return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }
  const std::string& received() const { return m_received; }

 private:
  int m_fd;
  bool m_connected = false;
  std::string m_received;
};

// The part of a page between the first "<form" and its "</form>".
std::string firstForm(const std::string& html) {
  const auto start = html.find("<form");
  // When there is no form, start is npos and this search finds nothing either, so the next line
  // returns an empty string instead of calling substr out of range. The opening tag is part of the
  // result, so its action and enctype can be checked.
  const auto end = html.find("</form>", start);
  return start == std::string::npos || end == std::string::npos ? "" : html.substr(start, end - start);
}

// Looks only inside the first form of each page, because a field in a later form would not be
// found by a client that fills in the first one. The prospector path is not the default, which
// shows that the option decides both the address and the form's action.
TEST_F(SearchServerTest, ServesTheFormsWithTheirFieldsInTheFirstForm) {
  start({}, ServerOptions{.port = 0, .store = {}, .prospectorPath = "/pp/msform.cgi", .maxUploadBytes = 1 << 20});
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> inFirstForm;
  };
  const std::vector<Case> cases = {
      {"MS/MS", "/cgi/search_form.pl?SEARCH=MIS",
       {"name=\"COM\"", "type=\"file\" id=\"File\" name=\"File\"", "action=\"/cgi/nph-search.pl\"",
        "enctype=\"multipart/form-data\"", "value=\"MIS\"", "name=\"ITOL\"", "type=\"submit\""}},
      {"PMF", "/cgi/search_form.pl?SEARCH=PMF",
       {"name=\"COM\"", "name=\"File\"", "value=\"PMF\"", "action=\"/cgi/nph-search.pl\"", "name=\"TOL\""}},
      {"Protein Prospector", "/pp/msform.cgi",
       {"name=\"comment\"", "type=\"file\" id=\"upload_data\" name=\"upload_data\"", "action=\"/pp/msform.cgi\"",
        "enctype=\"multipart/form-data\""}},
      {"defaults", "/cgi/form_defaults.pl", {"name=\"DB\"", "name=\"TOL\"", "action=\"/cgi/form_defaults.pl\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = m_client->Get(c.path.c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const std::string form = firstForm(result->body);
    for (const std::string& piece : c.inFirstForm) EXPECT_NE(form.find(piece), std::string::npos) << piece;
  }
  const auto pmf = m_client->Get("/cgi/search_form.pl?SEARCH=PMF");
  EXPECT_EQ(pmf->body.find("name=\"ITOL\""), std::string::npos) << "no MS/MS tolerance on the PMF form";
  const auto unknown = m_client->Get("/cgi/search_form.pl?SEARCH=XYZ");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 400);
}

TEST_F(SearchServerTest, StoresEachSearchWithItsExactBytesAndAnswersWithWhatArrived) {
  start({}, ServerOptions{.port = 0, .store = {}, .prospectorPath = "/pp/msform.cgi", .maxUploadBytes = 1 << 20});
  // Two characters of several bytes in UTF-8 test that the title is stored and shown byte for
  // byte; the markup characters and both kinds of quote must be escaped on the page but not in the
  // store.
  const std::string title = "Probe \xc3\xa9\xe2\x82\xac <&>\" 'x'";
  struct Case {
    const char* name;
    std::string path, titleField, fileField, search, form;
  };
  // The Prospector case sends an empty SEARCH value, so its form name can only come from the
  // address it was posted to.
  const std::vector<Case> cases = {
      {"MS/MS", "/cgi/nph-search.pl", "COM", "File", "MIS", "MIS"},
      {"PMF", "/cgi/nph-search.pl", "COM", "File", "PMF", "PMF"},
      {"Protein Prospector", "/pp/msform.cgi", "comment", "upload_data", "", "PROSPECTOR"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const auto result = postSearch(c.path, c.titleField, title, c.fileField, kQueryText, c.search);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    EXPECT_NE(result->body.find("<title>Search received: Probe \xc3\xa9\xe2\x82\xac &lt;&amp;&gt;&quot; &#39;x&#39;</title>"),
              std::string::npos)
        << result->body;
    EXPECT_NE(result->body.find("<span id=\"queries\">2</span>"), std::string::npos);
    // The precursor is compared as text: 445.1200 must keep its trailing zeros, which a conversion
    // to a number and back would lose.
    EXPECT_NE(result->body.find("<span id=\"first-precursor\">445.1200</span>"), std::string::npos);

    // The list is read back from the store, so these checks cover what search.json holds and not
    // only what the server remembers. The new search is at the back because the oldest comes
    // first.
    const auto searches = m_server->searches();
    ASSERT_EQ(searches.size(), i + 1);
    const StoredSearch& stored = searches.back();
    EXPECT_EQ(stored.form, c.form);
    EXPECT_EQ(stored.title, title);
    EXPECT_EQ(readFile(stored.folder / "title.txt"), title);
    EXPECT_EQ(readFile(stored.queryFile), kQueryText);
    EXPECT_EQ(stored.fileField, c.fileField);
    EXPECT_EQ(stored.fileName, "qvx~1A.tmp");
    EXPECT_EQ(stored.fields.at("DB"), "SwissProt");
    EXPECT_EQ(stored.fields.count(c.fileField), 0u);
    EXPECT_EQ(stored.queries, 2u);
    EXPECT_EQ(stored.firstPrecursor, "445.1200");
  }
  EXPECT_EQ(m_server->searches().front().id, "00001");
  EXPECT_EQ(m_server->searches().back().id, "00003");
}

// Two ways of sending no file: a multipart body whose File part has neither content nor file name,
// and a body that is not multipart at all. Both must be refused before a search folder appears.
TEST_F(SearchServerTest, RefusesASearchWithoutAFileAndStoresNothing) {
  start();
  httplib::MultipartFormDataItems noFile = {{"COM", "t", "", ""}, {"File", "", "", "application/octet-stream"}};
  const auto result = m_client->Post("/cgi/nph-search.pl", noFile);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 400);
  EXPECT_NE(result->body.find("No query file was uploaded"), std::string::npos);
  const auto urlEncoded = m_client->Post("/cgi/nph-search.pl", "COM=t", "application/x-www-form-urlencoded");
  ASSERT_TRUE(urlEncoded);
  EXPECT_EQ(urlEncoded->status, 400);
  EXPECT_TRUE(m_server->searches().empty());
}

TEST_F(SearchServerTest, AnEngineAddsHtmlAndFilesAndItsFailureKeepsTheSearch) {
  // A plain int is enough, although the engine runs on a worker thread: each post waits for its
  // answer, so the calls come one after another.
  int calls = 0;
  start([&calls](const StoredSearch& search) {
    ++calls;
    if (search.title == "fail") throw std::runtime_error("engine <down>");
    // Joined to the search folder, this name would lead one level up, to escape.txt directly in
    // the store. That is the place checked at the end of the test.
    if (search.title == "bad name") return SearchResult{"", {{"../escape.txt", "x"}}};
    EXPECT_EQ(readFile(search.queryFile), kQueryText) << "the query file is complete before the engine runs";
    EXPECT_TRUE(fs::exists(search.folder / "search.json"));
    return SearchResult{"<p id=\"hits\">3 peptides</p>", {{"results.txt", "peptide list\n"}}};
  });
  const auto ok = postSearch("/cgi/nph-search.pl", "COM", "good", "File", kQueryText);
  ASSERT_TRUE(ok);
  EXPECT_NE(ok->body.find("<p id=\"hits\">3 peptides</p>"), std::string::npos);
  EXPECT_NE(ok->body.find("<a href=\"/searches/00001/results.txt\">"), std::string::npos);
  const auto file = m_client->Get("/searches/00001/results.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body, "peptide list\n");
  EXPECT_EQ(m_client->Get("/searches/00001/missing.txt")->status, 404);
  EXPECT_EQ(m_client->Get("/searches/00001/..")->status, 404);

  // Both kinds of failure, an engine that throws and an engine that returns a forbidden file name,
  // must still give status 200, because the search itself was stored. With the good search that
  // makes three calls and three stored searches.
  for (const char* title : {"fail", "bad name"}) {
    SCOPED_TRACE(title);
    const auto failed = postSearch("/cgi/nph-search.pl", "COM", title, "File", kQueryText);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 200);
    EXPECT_NE(failed->body.find("id=\"engine-error\""), std::string::npos) << failed->body;
    EXPECT_EQ(failed->body.find("engine <down>"), std::string::npos) << "the message is escaped";
  }
  EXPECT_FALSE(fs::exists(m_folder / "store" / "escape.txt"));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(m_server->searches().size(), 3u);
}

TEST_F(SearchServerTest, SavedDefaultsBecomeTheFormsInitialValuesAndSurviveARestart) {
  start();
  // CLE is a choice from a list, and the value sent is not on it. The form must go on offering
  // Trypsin, while the two valid values from the same request take effect.
  const auto saved = m_client->Post("/cgi/form_defaults.pl", "TOL=15&TOLU=ppm&CLE=NotAnEnzyme",
                                    "application/x-www-form-urlencoded");
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->body.find("Defaults saved."), std::string::npos);
  start();  // a new server on the same store
  const std::string form = m_client->Get("/cgi/search_form.pl?SEARCH=MIS")->body;
  EXPECT_NE(form.find("name=\"TOL\" value=\"15\""), std::string::npos);
  EXPECT_NE(form.find("<option selected>ppm</option>"), std::string::npos);
  EXPECT_NE(form.find("<option selected>Trypsin</option>"), std::string::npos) << "an unknown choice is ignored";
}

TEST_F(SearchServerTest, TheUploadLimitHoldsWithADeclaredLengthAndInChunks) {
  constexpr std::size_t kLimit = 64 * 1024;
  start({}, ServerOptions{.port = 0, .store = {}, .prospectorPath = "/pp/msform.cgi", .maxUploadBytes = kLimit});
  m_client->set_read_timeout(std::chrono::seconds(30));
  struct Case {
    const char* name;
    bool chunked;
    std::size_t fileSize;
    int status;
  };
  // The limit applies to the whole request body, so the accepted cases leave 1024 bytes for the
  // boundaries, part headers and title: 65536 - 1024 = 64512 bytes of file. The refused cases send
  // 262144 bytes, four times the limit.
  const std::vector<Case> cases = {
      {"declared length, within the limit", false, kLimit - 1024, 200},
      {"declared length, over the limit", false, 4 * kLimit, 413},
      {"chunked, within the limit", true, kLimit - 1024, 200},
      {"chunked, over the limit", true, 4 * kLimit, 413},
  };
  std::size_t stored = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = patternedBytes(c.fileSize);
    const std::string body = multipartBody(c.name, content);
    // httplib calls this again and again with the number of bytes produced so far. No length is
    // given to Post, so the body goes out in chunks and the server cannot know its size from the
    // headers; done() marks the end.
    const auto sendInChunks = [&body](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= body.size()) {
        sink.done();
        return true;
      }
      return sink.write(body.data() + offset, std::min<std::size_t>(8192, body.size() - offset));
    };
    const httplib::Result result = c.chunked ? m_client->Post("/cgi/nph-search.pl", sendInChunks, kMultipartType)
                                             : m_client->Post("/cgi/nph-search.pl", body, kMultipartType);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status) << result->body;
    if (c.status == 413) {
      EXPECT_NE(result->body.find("larger than the limit of 65536 bytes"), std::string::npos) << result->body;
    } else {
      ++stored;
      ASSERT_EQ(m_server->searches().size(), stored);
      EXPECT_EQ(readFile(m_server->searches().back().queryFile), content);
    }
    // Checked after each case, refused ones included: the count must not have moved. The next line
    // looks at the folder itself, where a leftover hidden folder would show although searches()
    // might not list it.
    EXPECT_EQ(m_server->searches().size(), stored);
    EXPECT_EQ(entriesOf(m_folder / "store").size(), stored) << "nothing of a refused upload is kept";
  }
  // A chunked body to any other address is held to a limit too (here the upload limit, below
  // that of a form's fields).
  const std::string fields = "TOL=" + std::string(2 << 20, '1');
  const auto defaults = m_client->Post(
      "/cgi/form_defaults.pl",
      [&fields](std::size_t offset, httplib::DataSink& sink) {
        if (offset < fields.size()) return sink.write(fields.data() + offset, std::min<std::size_t>(8192, fields.size() - offset));
        sink.done();
        return true;
      },
      "application/x-www-form-urlencoded");
  ASSERT_TRUE(defaults) << httplib::to_string(defaults.error());
  EXPECT_EQ(defaults->status, 413);
  EXPECT_NE(defaults->body.find("larger than the limit of 65536 bytes"), std::string::npos) << defaults->body;
}

TEST_F(SearchServerTest, AnUploadIsWrittenToItsFileWhileItArrives) {
  start();
  m_client->set_read_timeout(std::chrono::seconds(30));
  const std::string content = patternedBytes(1 << 20);
  const std::string body = multipartBody("streamed", content);
  const std::size_t half = body.size() / 2;
  bool seenOnDisk = false;
  // The client holds back the second half until the first is seen on disk. A server that collected
  // the whole body before writing would never show it, and the wait would run out.
  const auto result = m_client->Post(
      "/cgi/nph-search.pl",
      [&](std::size_t offset, httplib::DataSink& sink) {
        if (offset == half) {
          // Half of the upload has been sent: a server that streams it has most of that on disk.
          for (int i = 0; i < 2000 && !seenOnDisk; ++i) {
            // The margin of 64 KiB allows for bytes still in buffers or on the way. The loop waits
            // at most 2000 times 10 ms, 20 seconds, which stays below the client's read timeout of
            // 30.
            seenOnDisk = largestFileBelow(m_folder / "store") >= half - 64 * 1024;
            if (!seenOnDisk) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }
        if (offset >= body.size()) {
          sink.done();
          return true;
        }
        // Pieces are cut short at the middle so that one call gets an offset of exactly half. With
        // plain steps of 16384 bytes the offset would jump over it and the check above would never
        // run.
        const std::size_t end = offset < half ? half : body.size();
        return sink.write(body.data() + offset, std::min<std::size_t>(16384, end - offset));
      },
      kMultipartType);
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->status, 200);
  EXPECT_TRUE(seenOnDisk) << "the first half of the upload was not written while the second was awaited";
  ASSERT_EQ(m_server->searches().size(), 1u);
  EXPECT_EQ(readFile(m_server->searches().front().queryFile), content);
}

// Writes in this scope fail past `bytes` as they do on a full disk (File too large instead of No
// space left on device).
class FileSizeLimit {
 public:
  // The limit holds for each file the process writes, not for their total, and it reaches the
  // server because its threads belong to this process. Only the soft limit is lowered, so the
  // destructor may raise it again.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    // By default SIGXFSZ ends the process. Ignored, it leaves the write to fail with an error that
    // the server can report, so this must happen before the limit is lowered.
    m_savedSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is lifted before the signal's old handling returns; in the other order a write in
  // between could end the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    ::signal(SIGXFSZ, m_savedSignal);
  }

 private:
  rlimit m_saved{};
  sighandler_t m_savedSignal;
};

TEST_F(SearchServerTest, AFullStoreKeepsNoPartOfASearchAndThePageSaysWhatFailedNotWhere) {
  // The engine fails in two ways, depending on the title: its message contains the full path of
  // the search folder, or it returns a file of 256 KiB, four times what the limit allows.
  start([](const StoredSearch& search) {
    if (search.title == "engine names its folder")
      throw std::runtime_error(search.folder.string() + "/comet.params: cannot write");
    return SearchResult{"", {{"results.txt", patternedBytes(256 * 1024)}}};
  });
  const std::string storePath = (m_folder / "store").string();
  {
    // Only this block runs under the limit. The uploaded file is too large for it, while the
    // second search's small query file and its metadata fit, so there only the engine's file
    // fails.
    const FileSizeLimit full(64 * 1024);
    const auto refused = postSearch("/cgi/nph-search.pl", "COM", "too big", "File", patternedBytes(256 * 1024));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 500);
    EXPECT_NE(refused->body.find("The search could not be stored: writing the query file failed: File too large"),
              std::string::npos)
        << refused->body;
    EXPECT_EQ(refused->body.find(storePath), std::string::npos) << refused->body;
    EXPECT_TRUE(entriesOf(m_folder / "store").empty()) << "no search folder, no temporary one";

    // The search fits; the engine's file does not: the search stays, the file is not half there.
    const auto kept = postSearch("/cgi/nph-search.pl", "COM", "fits", "File", kQueryText);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 200);
    EXPECT_NE(kept->body.find("id=\"engine-error\""), std::string::npos) << kept->body;
    EXPECT_EQ(kept->body.find(storePath), std::string::npos) << kept->body;
  }
  ASSERT_EQ(m_server->searches().size(), 1u);
  EXPECT_EQ(entriesOf(m_server->searches().front().folder), (std::vector<std::string>{"query.dat", "search.json", "title.txt"}));

  // The id 00002 also shows that the refused upload used up no number: the search that fitted got
  // 00001. The message keeps the part from the id onwards and loses the path of the store.
  const auto named = postSearch("/cgi/nph-search.pl", "COM", "engine names its folder", "File", kQueryText);
  ASSERT_TRUE(named);
  EXPECT_NE(named->body.find("00002/comet.params: cannot write"), std::string::npos) << named->body;
  EXPECT_EQ(named->body.find(storePath), std::string::npos) << named->body;
}

TEST_F(SearchServerTest, ServesOnlyRegularFilesInsideTheStore) {
  // The search is made first so that a real folder 00001 exists; the links and the FIFO are then
  // placed beside its files, as something other than the server might do.
  start([](const StoredSearch&) { return SearchResult{"", {{"results.txt", "peptide list\n"}}}; });
  ASSERT_EQ(postSearch("/cgi/nph-search.pl", "COM", "t", "File", kQueryText)->status, 200);
  const fs::path store = m_folder / "store";
  const fs::path outside = m_folder / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "secret";
  fs::create_symlink(outside / "secret.txt", store / "00001" / "leak.txt");
  // This link's target is a file that may be served under its own name, so a refusal here shows
  // that links are refused as such and not only when they lead outside.
  fs::create_symlink("results.txt", store / "00001" / "alias.txt");
  fs::create_directory_symlink(outside, store / "00099");
  // Opening a FIFO for reading normally waits for a writer. A server that did so would hang, and
  // the request would bring no answer instead of a 404.
  ASSERT_EQ(::mkfifo((store / "00001" / "pipe.txt").c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* path;
    int status;
  };
  const std::vector<Case> cases = {
      {"a result file", "/searches/00001/results.txt", 200},
      {"a link to a file outside", "/searches/00001/leak.txt", 404},
      {"a link to a file inside", "/searches/00001/alias.txt", 404},
      {"a search folder linked out of the store", "/searches/00099/secret.txt", 404},
      {"a FIFO", "/searches/00001/pipe.txt", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = m_client->Get(c.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body.find("secret"), std::string::npos);
  }
}

TEST_F(SearchServerTest, SlowClientsDoNotKeepTheServerFromOthers) {
  // Limits far beyond the test's length: the slow clients are still waiting when it ends.
  start({}, ServerOptions{.connections = {.idle = std::chrono::minutes(2), .headers = std::chrono::minutes(2),
                                          .request = std::chrono::minutes(2), .maxConnections = 512}});
  // One hundred requests whose headers never end, well below the 512 connections allowed. A server
  // that gave each of them one of a small number of threads would have none left for the ordinary
  // request.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<RawClient>(m_server->port()));
    ASSERT_TRUE(slow.back()->connected());
    ASSERT_TRUE(slow.back()->send("GET / HTTP/1.1\r\nX-Slow: "));
  }
  // A byte a second each: never so long a pause that a timeout of each read ends them.
  std::atomic<bool> done{false};
  std::thread drip([&] {
    while (!done) {
      for (auto& client : slow) client->send("x");
      // The pause of one second is split into ten, so that the thread notices the end of the test
      // within about 100 ms.
      for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  m_client->set_read_timeout(std::chrono::seconds(20));
  const auto form = m_client->Get("/cgi/search_form.pl?SEARCH=MIS");
  done = true;
  // Joined before the assertions, because a failed ASSERT returns from the test and destroying a
  // running thread ends the program. It also means that the sockets are no longer in use by two
  // threads when they are checked.
  drip.join();
  ASSERT_TRUE(form) << httplib::to_string(form.error());
  EXPECT_EQ(form->status, 200);
  std::size_t stillOpen = 0;
  for (auto& client : slow) stillOpen += client->closedByServer() ? 0 : 1;
  EXPECT_EQ(stillOpen, slow.size()) << "the slow clients were waited for, not dropped";
}

TEST_F(SearchServerTest, ARequestMustArriveInTime) {
  using std::chrono::milliseconds;
  // The limit for a whole request is more than ten times that for its headers, so the cases can
  // tell which of the two ended a connection.
  start({}, ServerOptions{.connections = {.idle = milliseconds(300), .headers = milliseconds(300),
                                          .request = milliseconds(4000), .maxConnections = 64}});
  const auto postHead = [](std::size_t length) {
    return "POST /cgi/form_defaults.pl HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  // These 40 bytes, sent one every 50 ms, take about 2 seconds: longer than the 300 ms for
  // headers, shorter than the 4000 ms for the request. The case with 100000 bytes would need 5000
  // seconds and must be cut off.
  const std::string defaults = "TOL=15&TOLU=ppm&MASS=Monoisotopic&DB=Exa";
  struct Case {
    const char* name;
    std::string first;  // sent at once
    std::string drip;   // then one byte of it every 50 ms, from the start again at its end
    std::string answer;  // the start of the answer ("" for none) before the server closes
  };
  const std::vector<Case> cases = {
      {"silent", "", "", ""},
      {"headers one byte at a time", "GET / HTTP/1.1\r\nX-Slow: ", "x", "HTTP/1.1 408"},
      {"body one byte at a time", postHead(100000), "x", "HTTP/1.1 408"},
      {"a body slower than the headers' limit, within the request's", postHead(defaults.size()), defaults,
       "HTTP/1.1 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(m_server->port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(c.first));
    bool ended = false;
    for (std::size_t i = 0; i < 300 && !ended; ++i) {  // at most 15 s
      if (!c.drip.empty()) client.send(c.drip.substr(i % c.drip.size(), 1));
      std::this_thread::sleep_for(milliseconds(50));
      // A request answered in time keeps its connection.
      ended = client.closedByServer() || (c.answer.ends_with("200") && client.received().ends_with("</html>\n"));
    }
    EXPECT_TRUE(ended) << "the connection was still open after 15 s";
    EXPECT_EQ(client.received().substr(0, c.answer.size()), c.answer) << client.received();
  }
}

// The paths are an empty one, one without a leading slash, three that collide with the server's
// own addresses, and one with a query string. Nothing needs to be started, since the constructor
// itself must throw.
TEST(SearchServerOptions, RefusesAProspectorPathThatIsNotItsOwn) {
  const fs::path store = fs::temp_directory_path() / "quorvex_search_unused";
  for (const char* path : {"", "relative", "/cgi/search_form.pl", "/", "/searches/x", "/a?b=c"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(SearchServer(ServerOptions{.port = 0, .store = store, .prospectorPath = path, .maxUploadBytes = 1}),
                 std::runtime_error);
  }
  fs::remove_all(store);
}

TEST(QuerySummary, CountsBlocksAndTakesTheFirstPrecursor) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t queries;
    std::optional<std::string> first;
  };
  // A value is the rest of its line without the spaces and line end around it, so "100.5 2000"
  // keeps its second number. In the third case the first block has no precursor, and the 7 of the
  // second block must not take its place. In the last, the line is 8 + 4096 characters long and is
  // passed over, which leaves the following line to supply the precursor.
  const std::vector<Case> cases = {
      {"empty", "", 0, std::nullopt},
      {"CR LF and spaces", "BEGIN IONS \r\nPEPMASS=100.5 2000\r\nEND IONS\r\n", 1, "100.5 2000"},
      {"precursor only from the first block", "BEGIN IONS\nEND IONS\nBEGIN IONS\nPEPMASS=7\nEND IONS\n", 2, std::nullopt},
      {"outside a block", "PEPMASS=9\nBEGIN IONS\nEND IONS", 1, std::nullopt},
      {"no line end at the end", "BEGIN IONS\nPEPMASS=3", 1, "3"},
      {"not a block line", "BEGIN IONSX\n#BEGIN IONS\n", 0, std::nullopt},
      {"a line too long to be a precursor",
       "BEGIN IONS\nPEPMASS=" + std::string(QuerySummariser::kLongestLine, '1') + "\nPEPMASS=2\nEND IONS\n", 1, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QuerySummary summary = summariseQueryText(c.text);
    EXPECT_EQ(summary.queries, c.queries);
    EXPECT_EQ(summary.firstPrecursor, c.first);
    // As an upload arrives: in pieces cut anywhere, CR LF and "BEGIN IONS" split included.
    for (const std::size_t pieceSize : {1u, 2u, 3u, 7u}) {
      QuerySummariser summariser;
      // substr shortens the last piece by itself. For the empty text no piece is added at all, and
      // finish() must still give a summary.
      for (std::size_t at = 0; at < c.text.size(); at += pieceSize) summariser.add(std::string_view(c.text).substr(at, pieceSize));
      const QuerySummary pieced = summariser.finish();
      EXPECT_EQ(pieced.queries, c.queries) << pieceSize;
      EXPECT_EQ(pieced.firstPrecursor, c.first) << pieceSize;
    }
  }
}

TEST(SearchServerProgram, PrintsItsPortFirstServesAndStopsOnTerm) {
  std::string pattern = (fs::temp_directory_path() / "quorvex_search_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const fs::path output = folder / "out.txt";
  // Only a separate process can show the exit status and the handling of signals. Port 0 avoids a
  // clash with other programs, so the port has to be learned from the first line of output.
  system::StartOptions options;
  options.outputFile = output;
  const auto started = system::startProgram(
      {SEARCH_SERVER_PATH, "--port", "0", "--store", (folder / "store").string(), "--prospector-path", "/pp/f.cgi"},
      options);
  std::smatch match;
  std::string text;
  // The line end is part of the pattern, so a line that is only half written does not match, and a
  // port cut short is not taken for the real one.
  const std::regex firstLine(R"(^Listening on http://127\.0\.0\.1:(\d+)/\n)");
  for (int i = 0; i < 500 && !std::regex_search(text, match, firstLine); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = readFile(output);
  }
  // Searched once more because the loop may stop right after its last read, before looking at it.
  // The match refers to positions inside text, so text must stay unchanged until the port has been
  // taken from it.
  ASSERT_TRUE(std::regex_search(text, match, firstLine)) << text;
  httplib::Client client("127.0.0.1", std::stoi(match[1]));
  const auto form = client.Get("/pp/f.cgi");
  EXPECT_TRUE(form && form->status == 200);
  ::kill(started.pid, SIGTERM);
  EXPECT_EQ(system::waitForProgram(started), 0);
  EXPECT_TRUE(fs::is_directory(folder / "store"));

  // A port that is not a number, an option without its value and an unknown option must each give
  // status 2, which sets a wrong command line apart from the 0 and 1 of serveUntilSignalled.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--port", "x"}, {"--port"}, {"--what", "1"}}) {
    std::vector<std::string> argv = {SEARCH_SERVER_PATH};
    argv.insert(argv.end(), bad.begin(), bad.end());
    EXPECT_EQ(system::runProgram(argv), 2);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quorvex::searchserver
