#include "tools/search-server/SearchServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>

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

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The query text of two spectra as the macro writes it (CR LF), with bytes a text-mode copy or a
// character-set conversion would change.
const std::string kQueryText = std::string(
    "SEARCH=MIS\r\nREPTYPE=Peptide\r\nBEGIN IONS\r\nTITLE=Cycle 1 \xe9\r\nPEPMASS=445.1200\r\nCHARGE=2+\r\n"
    "100.1 20\r\nEND IONS\r\n\r\nBEGIN IONS\r\nPEPMASS=512.3\r\n200.2 5\r\nEND IONS\r\n\0tail\n", 145);

class SearchServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvex_search_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    m_server.reset();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  SearchServer& start(SearchEngine engine = {}, ServerOptions options = {}) {
    options.store = m_folder / "store";
    m_server = std::make_unique<SearchServer>(options, std::move(engine));
    m_server->start();
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
    return *m_server;
  }
  httplib::Result postSearch(const std::string& path, const std::string& titleField, const std::string& title,
                             const std::string& fileField, const std::string& content, const std::string& search = "MIS") {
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

// The part of a page between the first "<form" and its "</form>".
std::string firstForm(const std::string& html) {
  const auto start = html.find("<form");
  const auto end = html.find("</form>", start);
  return start == std::string::npos || end == std::string::npos ? "" : html.substr(start, end - start);
}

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
  const std::string title = "Probe \xc3\xa9\xe2\x82\xac <&>\" 'x'";
  struct Case {
    const char* name;
    std::string path, titleField, fileField, search, form;
  };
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
    EXPECT_NE(result->body.find("<span id=\"first-precursor\">445.1200</span>"), std::string::npos);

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
  int calls = 0;
  start([&calls](const StoredSearch& search) {
    ++calls;
    if (search.title == "fail") throw std::runtime_error("engine <down>");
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
  const std::vector<Case> cases = {
      {"empty", "", 0, std::nullopt},
      {"CR LF and spaces", "BEGIN IONS \r\nPEPMASS=100.5 2000\r\nEND IONS\r\n", 1, "100.5 2000"},
      {"precursor only from the first block", "BEGIN IONS\nEND IONS\nBEGIN IONS\nPEPMASS=7\nEND IONS\n", 2, std::nullopt},
      {"outside a block", "PEPMASS=9\nBEGIN IONS\nEND IONS", 1, std::nullopt},
      {"no line end at the end", "BEGIN IONS\nPEPMASS=3", 1, "3"},
      {"not a block line", "BEGIN IONSX\n#BEGIN IONS\n", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QuerySummary summary = summariseQueryText(c.text);
    EXPECT_EQ(summary.queries, c.queries);
    EXPECT_EQ(summary.firstPrecursor, c.first);
  }
}

TEST(SearchServerProgram, PrintsItsPortFirstServesAndStopsOnTerm) {
  std::string pattern = (fs::temp_directory_path() / "quorvex_search_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const fs::path output = folder / "out.txt";
  system::StartOptions options;
  options.outputFile = output;
  const auto started = system::startProgram(
      {SEARCH_SERVER_PATH, "--port", "0", "--store", (folder / "store").string(), "--prospector-path", "/pp/f.cgi"},
      options);
  std::smatch match;
  std::string text;
  const std::regex firstLine(R"(^Listening on http://127\.0\.0\.1:(\d+)/\n)");
  for (int i = 0; i < 500 && !std::regex_search(text, match, firstLine); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = readFile(output);
  }
  ASSERT_TRUE(std::regex_search(text, match, firstLine)) << text;
  httplib::Client client("127.0.0.1", std::stoi(match[1]));
  const auto form = client.Get("/pp/f.cgi");
  EXPECT_TRUE(form && form->status == 200);
  ::kill(started.pid, SIGTERM);
  EXPECT_EQ(system::waitForProgram(started), 0);
  EXPECT_TRUE(fs::is_directory(folder / "store"));

  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--port", "x"}, {"--port"}, {"--what", "1"}}) {
    std::vector<std::string> argv = {SEARCH_SERVER_PATH};
    argv.insert(argv.end(), bad.begin(), bad.end());
    EXPECT_EQ(system::runProgram(argv), 2);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quorvex::searchserver
