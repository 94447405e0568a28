#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/system/AsciiCase.h"

namespace quorvex::registry {
namespace {

namespace fs = std::filesystem;

// Marks a database as one of our stores ("LMRG"), so that a foreign SQLite file is refused
// instead of having tables added to it.
constexpr int kApplicationId = 0x4C4D5247;
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 60000;
// A writer copies the write-ahead log back into the database once the log holds this many pages
// (SQLite's default is 1000). The first process to open a store after every other has closed it
// reads the whole log to rebuild its index, and registrations write one short transaction per
// value, so a long log costs every later process's first query (a few milliseconds); a store is
// a few dozen pages, so copying it back often costs the writers little.
constexpr int kCheckpointPages = 64;

// One table of keys (each row names its parent; the three hive roots have fixed ids and no
// parent) and one of values. `folded` holds the ASCII-lower-cased name: lookups and uniqueness
// go through it, `name` keeps the case the entry was created with.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys (
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS reg_keys_by_parent ON reg_keys(parent, folded);
CREATE TABLE IF NOT EXISTS reg_values (
  key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  text TEXT,
  number INTEGER,
  PRIMARY KEY (key, folded)
) WITHOUT ROWID;
INSERT OR IGNORE INTO reg_keys(id, parent, name, folded) VALUES
  (1, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user'),
  (2, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),
  (3, NULL, 'HKEY_CLASSES_ROOT', 'hkey_classes_root');
)sql";

constexpr int kTypeString = 1;
constexpr int kTypeDword = 4;

std::string fold(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool lessFolded(const std::string& a, const std::string& b) {
  const std::string fa = fold(a);
  const std::string fb = fold(b);
  return fa != fb ? fa < fb : a < b;
}

// Splits "A\\B\\C" into its key names; surrounding backslashes are ignored, "" is the root.
std::vector<std::string> splitKeyPath(std::string_view path) {
  const auto first = path.find_first_not_of('\\');
  if (first == std::string_view::npos) return {};
  const auto last = path.find_last_not_of('\\');
  const std::string_view inner = path.substr(first, last - first + 1);
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    const auto end = inner.find('\\', start);
    const std::string_view name = inner.substr(start, end == std::string_view::npos ? end : end - start);
    if (name.empty()) {
      throw RegistryError("Invalid registry key path '" + std::string(path) + "': it contains an empty key name.");
    }
    names.emplace_back(name);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return names;
}

sqlite3_int64 rootId(Hive hive) {
  switch (hive) {
    case Hive::CurrentUser: return 1;
    case Hive::LocalMachine: return 2;
    case Hive::ClassesRoot: return 3;
  }
  throw RegistryError("Unknown registry hive.");
}

std::string envOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

fs::path homeFolder() {
  const std::string home = envOrEmpty("HOME");
  if (!home.empty()) return home;
  throw RegistryError("Cannot locate the user registry store: neither XDG_CONFIG_HOME nor HOME is set.");
}

// ---------------------------------------------------------------------------------------------
// SQLite plumbing

// Prepared statements are kept per connection and reused: preparing one costs more than most
// queries it runs, and activation reads the store on every object created. The registry's calls
// are serialised, so the cache needs no lock of its own; each entry is lent to one Statement at
// a time (a nested use of the same text prepares a second, short-lived statement).
struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool lent = false;
};
std::map<std::pair<sqlite3*, const char*>, CachedStatement>& statementCache() {
  static auto* cache = new std::map<std::pair<sqlite3*, const char*>, CachedStatement>();
  return *cache;
}
// Before a connection closes (finalize) or is abandoned in a forked child (forget only).
void dropCachedStatements(sqlite3* db, bool finalize) {
  auto& cache = statementCache();
  for (auto it = cache.begin(); it != cache.end();) {
    if (it->first.first == db) {
      if (finalize) sqlite3_finalize(it->second.stmt);
      it = cache.erase(it);
    } else {
      ++it;
    }
  }
}

class Statement {
 public:
  // `sql` must be a string literal: its address is the cache key.
  Statement(sqlite3* db, const fs::path& store, const char* sql) : m_db(db), m_store(store), m_sql(sql) {
    auto& cache = statementCache();
    if (auto it = cache.find({db, sql}); it != cache.end() && !it->second.lent) {
      it->second.lent = true;
      m_stmt = it->second.stmt;
      m_cached = true;
      return;
    }
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(m_stmt);
      m_stmt = nullptr;
      fail("Cannot read");
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    auto& cache = statementCache();
    if (m_cached) {
      cache[{m_db, m_sql}].lent = false;
    } else if (!cache.count({m_db, m_sql})) {
      cache[{m_db, m_sql}] = CachedStatement{m_stmt, false};
    } else {
      sqlite3_finalize(m_stmt);
    }
  }

  Statement& bind(int index, std::string_view text) {
    check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int index, sqlite3_int64 number) {
    check(sqlite3_bind_int64(m_stmt, index, number));
    return *this;
  }
  Statement& bindNull(int index) {
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
  }

  // Runs a statement that gives no rows (BEGIN, COMMIT); a failure is reported as `what` the store.
  void run(const char* what) {
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(what);
  }

  // True while a row is available.
  bool step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail("Cannot use");
  }

  sqlite3_int64 integer(int column) { return sqlite3_column_int64(m_stmt, column); }
  bool isNull(int column) { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
  std::string text(int column) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail("Cannot use");
  }
  [[noreturn]] void fail(const char* what) {
    throw RegistryError(std::string(what) + " the registry store '" + m_store.string() + "': " + sqlite3_errmsg(m_db));
  }

  sqlite3* m_db;
  const fs::path& m_store;
  const char* m_sql;
  sqlite3_stmt* m_stmt = nullptr;
  bool m_cached = false;
};

enum class Access { Read, Write };

// How a store is opened: for reading and writing (created when missing), or only for reading a
// store whose folder we may not write and that no writer is using (no write-ahead log beside it):
// the ordinary way to read such a store makes its log and shared-memory files beside it, which
// cannot be done there, so it is read as a file nobody changes (SQLite's immutable open).
enum class Opening { Existing, Create, Unchanging };

// The store's path as an SQLite URI of a file opened without locks or shared memory.
std::string immutableUri(const fs::path& path) {
  std::string uri = "file:";
  for (const unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      static const char* const kHex = "0123456789ABCDEF";
      uri += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return uri + "?immutable=1";
}

class Connection {
 public:
  Connection(const fs::path& path, Opening opening) : m_path(path), m_unchanging(opening == Opening::Unchanging) {
    const int flags = m_unchanging ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX
                                   : SQLITE_OPEN_READWRITE | (opening == Opening::Create ? SQLITE_OPEN_CREATE : 0) |
                                         SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(m_unchanging ? immutableUri(path).c_str() : path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
      const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
      sqlite3_close(m_db);
      m_db = nullptr;
      throw RegistryError("Cannot open the registry store '" + path.string() + "': " + message);
    }
    sqlite3_extended_result_codes(m_db, 0);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_wal_autocheckpoint(m_db, kCheckpointPages);
    try {
      verifyFormat();
      exec("PRAGMA foreign_keys = ON", "Cannot open");
    } catch (...) {
      dropCachedStatements(m_db, true);
      sqlite3_close(m_db);
      throw;
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (m_db) dropCachedStatements(m_db, true);
    sqlite3_close(m_db);
  }

  // Leaves the handle open: after fork() a child must not touch (or close) its parent's
  // SQLite connections, whose locks and shared memory belong to the parent.
  void abandon() {
    dropCachedStatements(m_db, false);
    m_db = nullptr;
  }

  void setIdentity(const struct stat& info) {
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_size = info.st_size;
    m_modified = info.st_mtim;
  }
  // Whether the connection still reads the file as it is: the same file, and for a store read as
  // unchanging, unchanged (its owner may write it after all, which a write-ahead log beside it or
  // a new size or time shows).
  bool stillValid(const struct stat& info) const {
    if (info.st_dev != m_device || info.st_ino != m_inode) return false;
    if (!m_unchanging) return true;
    struct stat log {};
    return info.st_size == m_size && info.st_mtim.tv_sec == m_modified.tv_sec &&
           info.st_mtim.tv_nsec == m_modified.tv_nsec && ::stat((m_path.string() + "-wal").c_str(), &log) != 0;
  }
  bool unchanging() const { return m_unchanging; }
  sqlite3* db() const { return m_db; }
  const fs::path& path() const { return m_path; }

  void exec(const char* sql, const char* what) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : sqlite3_errmsg(m_db);
      sqlite3_free(error);
      throw RegistryError(std::string(what) + " the registry store '" + m_path.string() + "': " + message);
    }
  }

  // Whether the tables exist; cached once seen, since they are never dropped.
  bool hasSchema() {
    if (!m_schemaReady) {
      Statement check(m_db, m_path, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'reg_keys'");
      m_schemaReady = check.step() && check.integer(0) > 0;
    }
    return m_schemaReady;
  }

  // Switches a new store to WAL (a persistent setting of the file) before its first write.
  void prepareForWriting() {
    if (m_walReady) return;
    if (sqlite3_db_readonly(m_db, "main") == 1) {
      throw RegistryError("Cannot write the registry store '" + m_path.string() + "': the file is read-only.");
    }
    // Changing the journal mode needs a moment alone with the file; another process creating the
    // same store at the same time can make it report busy without waiting.
    for (int attempt = 0;; ++attempt) {
      Statement mode(m_db, m_path, "PRAGMA journal_mode = WAL");
      try {
        if (mode.step() && fold(mode.text(0)) == "wal") break;
        throw RegistryError("Cannot write the registry store '" + m_path.string() + "': it cannot use write-ahead logging.");
      } catch (const RegistryError&) {
        if (sqlite3_errcode(m_db) != SQLITE_BUSY || attempt >= 600) throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_walReady = true;
  }

  void createSchema() {
    exec(kSchema, "Cannot write");
    if (!applicationIdSet()) {
      exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str(), "Cannot write");
      exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str(), "Cannot write");
    }
    m_schemaReady = true;
  }

 private:
  // Refuses files that are not SQLite databases, and SQLite databases of someone else, before
  // anything is written to them.
  // One statement, read in one go: a connection is opened on the first query of every process.
  // The tables seen here count for hasSchema too.
  void verifyFormat() {
    Statement format(m_db, m_path,
                     "SELECT (SELECT count(*) FROM sqlite_master), "
                     "(SELECT count(*) FROM sqlite_master WHERE name IN ('reg_keys', 'reg_values')), "
                     "(SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'reg_keys'), "
                     "application_id, user_version FROM pragma_application_id, pragma_user_version");
    if (!format.step()) throw RegistryError("Cannot open the registry store '" + m_path.string() + "': no format.");
    const sqlite3_int64 count = format.integer(0);
    const sqlite3_int64 ours = format.integer(1);
    const sqlite3_int64 applicationId = format.integer(3);
    const sqlite3_int64 version = format.integer(4);
    const bool foreign = applicationId != 0 ? applicationId != kApplicationId : count > ours;
    if (foreign) {
      throw RegistryError("Cannot open the registry store '" + m_path.string() +
                          "': it is a database of another program, not a registry store.");
    }
    if (version > kSchemaVersion) {
      throw RegistryError("Cannot open the registry store '" + m_path.string() +
                          "': it was written by a newer version (format " + std::to_string(version) + ").");
    }
    m_schemaReady = format.integer(2) > 0;
  }

  bool applicationIdSet() {
    Statement id(m_db, m_path, "PRAGMA application_id");
    return id.step() && id.integer(0) == kApplicationId;
  }

  fs::path m_path;
  bool m_unchanging = false;
  dev_t m_device = 0;
  ino_t m_inode = 0;
  off_t m_size = 0;
  struct timespec m_modified {};
  sqlite3* m_db = nullptr;
  bool m_schemaReady = false;
  bool m_walReady = false;
};

// Whether this process may make files in the store's folder (the journal files of a store are
// made there); false on a read-only file system too.
bool folderWritable(const fs::path& store) {
  const fs::path folder = store.has_parent_path() ? store.parent_path() : fs::path(".");
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EROFS);
}

// Open connections by store path. The environment may move the stores between calls and a
// store file may be replaced or removed under us, so every call re-checks the file's identity.
// Calls are serialised: a connection is used by one thread at a time.
class ConnectionCache {
 public:
  std::unique_lock<std::mutex> lock() {
    std::unique_lock<std::mutex> guard(m_mutex);
    if (m_pid != getpid()) {
      for (auto& entry : m_connections) entry.second->abandon();
      m_connections.clear();
      m_pid = getpid();
    }
    return guard;
  }

  // nullptr when reading a store that does not exist yet.
  Connection* get(const fs::path& path, Access access) {
    struct stat info {};
    const std::string key = path.string();
    if (::stat(path.c_str(), &info) != 0) {
      m_connections.erase(key);
      if (errno != ENOENT && errno != ENOTDIR) {
        throw RegistryError("Cannot open the registry store '" + key + "': " + std::generic_category().message(errno));
      }
      if (access == Access::Read) return nullptr;
      std::error_code error;
      fs::create_directories(path.parent_path(), error);
      if (error) {
        throw RegistryError("Cannot create the folder of the registry store '" + key + "': " + error.message());
      }
      if (!folderWritable(path)) {
        throw RegistryError("Cannot create the registry store '" + key + "': its folder is read-only.");
      }
      auto connection = std::make_unique<Connection>(path, Opening::Create);
      if (::stat(path.c_str(), &info) != 0) {
        throw RegistryError("Cannot create the registry store '" + key + "': " + std::generic_category().message(errno));
      }
      connection->setIdentity(info);
      Connection* result = connection.get();
      m_connections[key] = std::move(connection);
      return result;
    }
    if (!S_ISREG(info.st_mode)) {
      throw RegistryError("Cannot open the registry store '" + key + "': it is not a regular file.");
    }
    auto found = m_connections.find(key);
    // A store read as unchanging is looked at again for a write: its folder may have become ours.
    if (found != m_connections.end() && found->second->stillValid(info) &&
        (access == Access::Read || !found->second->unchanging()))
      return found->second.get();
    if (found != m_connections.end()) m_connections.erase(found);
    struct stat log {};
    const bool unchanging = !folderWritable(path) && ::stat((key + "-wal").c_str(), &log) != 0;
    if (unchanging && access == Access::Write) {
      throw RegistryError("Cannot write the registry store '" + key + "': its folder is read-only.");
    }
    auto connection = std::make_unique<Connection>(path, unchanging ? Opening::Unchanging : Opening::Existing);
    connection->setIdentity(info);
    Connection* result = connection.get();
    m_connections[key] = std::move(connection);
    return result;
  }

 private:
  std::mutex m_mutex;
  pid_t m_pid = getpid();
  std::map<std::string, std::unique_ptr<Connection>> m_connections;
};

ConnectionCache& cache() {
  static ConnectionCache* instance = new ConnectionCache();  // never destroyed: usable from atexit code
  return *instance;
}

// One transaction on one store, committed by commit(), rolled back otherwise. BEGIN and COMMIT
// are prepared statements kept with the connection, as the queries are: every read is one
// transaction.
class Transaction {
 public:
  Transaction(Connection& connection, Access access) : m_connection(connection) {
    const char* what = access == Access::Write ? "Cannot write" : "Cannot read";
    if (access == Access::Write) m_connection.prepareForWriting();
    Statement(m_connection.db(), m_connection.path(), access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN").run(what);
    m_what = what;
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!m_done) sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    Statement(m_connection.db(), m_connection.path(), "COMMIT").run(m_what);
    m_done = true;
  }

 private:
  Connection& m_connection;
  const char* m_what = "";
  bool m_done = false;
};

// A store's path is made of a few environment variables, which the process may change (tests
// move the store): it is made again only when one of them reads differently from when it was
// made last. Per thread, so that no lock is taken; activation asks for it on every object made.
template <std::size_t N>
class PathOfEnvironment {
 public:
  explicit PathOfEnvironment(std::array<const char*, N> names) : m_names(names) {}

  template <class Make>
  const fs::path& get(Make make) {
    if (!m_made || !unchanged()) {
      m_made = false;
      // The variables are read before the path is made: one changed in between is seen as
      // changed next time.
      for (std::size_t i = 0; i < N; ++i) {
        const char* value = std::getenv(m_names[i]);
        m_values[i] = value ? std::optional<std::string>(value) : std::nullopt;
      }
      m_path = make();
      m_made = true;
    }
    return m_path;
  }

 private:
  bool unchanged() const {
    for (std::size_t i = 0; i < N; ++i) {
      const char* value = std::getenv(m_names[i]);
      if (value ? !m_values[i] || *m_values[i] != value : m_values[i].has_value()) return false;
    }
    return true;
  }

  std::array<const char*, N> m_names;
  std::array<std::optional<std::string>, N> m_values;
  fs::path m_path;
  bool m_made = false;
};

// Every variable that places a store; the one that moves both stores at once comes first.
constexpr std::array<const char*, 4> kPlacingVariables = {"LUMERIS_REGISTRY_DIR", "XDG_CONFIG_HOME", "HOME",
                                                          "LUMERIS_MACHINE_DIR"};

fs::path userStorePath() {
  thread_local PathOfEnvironment<3> path({"LUMERIS_REGISTRY_DIR", "XDG_CONFIG_HOME", "HOME"});
  return path.get([] {
    const std::string moved = envOrEmpty("LUMERIS_REGISTRY_DIR");
    if (!moved.empty()) return fs::path(moved) / "user.sqlite";
    const std::string config = envOrEmpty("XDG_CONFIG_HOME");
    // Relative XDG_CONFIG_HOME values are invalid and must be ignored.
    const fs::path base = !config.empty() && config.front() == '/' ? fs::path(config) : homeFolder() / ".config";
    return base / "lumeris" / "registry.sqlite";
  });
}

fs::path machineStorePath() {
  thread_local PathOfEnvironment<2> path({"LUMERIS_REGISTRY_DIR", "LUMERIS_MACHINE_DIR"});
  return path.get([] {
    const std::string moved = envOrEmpty("LUMERIS_REGISTRY_DIR");
    if (!moved.empty()) return fs::path(moved) / "machine.sqlite";
    const std::string machine = envOrEmpty("LUMERIS_MACHINE_DIR");
    return (machine.empty() ? fs::path("/var/lib/lumeris") : fs::path(machine)) / "machine.sqlite";
  });
}

// Runs `work(connection)` inside one read transaction; `absent` is the answer for a store or
// schema that does not exist yet.
template <class Result, class Work>
Result readStore(Hive hive, Result absent, Work&& work) {
  const fs::path path = storePath(hive);
  auto guard = cache().lock();
  Connection* connection = cache().get(path, Access::Read);
  if (!connection || !connection->hasSchema()) return absent;
  Transaction transaction(*connection, Access::Read);
  Result result = work(*connection);
  transaction.commit();
  return result;
}

std::atomic<std::uint64_t> writesMade{0};

template <class Work>
auto writeStore(Hive hive, Work&& work) {
  const fs::path path = storePath(hive);
  auto guard = cache().lock();
  Connection* connection = cache().get(path, Access::Write);
  // Counted before the work as well as after it: a write that fails half-way may still have
  // changed the file (a new store, its schema).
  ++writesMade;
  Transaction transaction(*connection, Access::Write);
  if (!connection->hasSchema()) connection->createSchema();
  auto result = work(*connection);
  transaction.commit();
  ++writesMade;
  return result;
}

std::optional<sqlite3_int64> childKey(Connection& c, sqlite3_int64 parent, const std::string& name) {
  Statement find(c.db(), c.path(), "SELECT id FROM reg_keys WHERE parent = ? AND folded = ?");
  find.bind(1, parent).bind(2, fold(name));
  if (!find.step()) return std::nullopt;
  return find.integer(0);
}

std::optional<sqlite3_int64> findKey(Connection& c, Hive hive, const std::vector<std::string>& names) {
  sqlite3_int64 id = rootId(hive);
  for (const std::string& name : names) {
    const auto child = childKey(c, id, name);
    if (!child) return std::nullopt;
    id = *child;
  }
  return id;
}

sqlite3_int64 makeKey(Connection& c, Hive hive, const std::vector<std::string>& names) {
  sqlite3_int64 id = rootId(hive);
  for (const std::string& name : names) {
    if (const auto child = childKey(c, id, name)) {
      id = *child;
      continue;
    }
    Statement insert(c.db(), c.path(), "INSERT INTO reg_keys(parent, name, folded) VALUES (?, ?, ?)");
    insert.bind(1, id).bind(2, name).bind(3, fold(name));
    insert.step();
    id = sqlite3_last_insert_rowid(c.db());
  }
  return id;
}

Value readValue(Statement& row, int typeColumn) {
  Value value;
  if (row.integer(typeColumn) == kTypeDword) {
    value.type = ValueType::Dword;
    value.number = static_cast<uint32_t>(row.integer(typeColumn + 2));
  } else {
    value.type = ValueType::String;
    value.text = row.text(typeColumn + 1);
  }
  return value;
}

}  // namespace

std::filesystem::path storePath(Hive hive) {
  return hive == Hive::CurrentUser ? userStorePath() : machineStorePath();
}

std::uint64_t writesInThisProcess() { return writesMade.load(); }

bool StorePlacement::changed() {
  static_assert(kPlacingVariables.size() == kVariables);
  // LUMERIS_REGISTRY_DIR, when set, places both stores by itself.
  const char* moved = std::getenv(kPlacingVariables[0]);
  if (m_read && moved && *moved && m_values[0] && *m_values[0] == moved) return false;
  bool differs = !m_read;
  for (std::size_t i = 0; i < kVariables; ++i) {
    const char* value = i == 0 ? moved : std::getenv(kPlacingVariables[i]);
    if (value ? !m_values[i] || *m_values[i] != value : m_values[i].has_value()) {
      differs = true;
      m_values[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  m_read = true;
  return differs;
}

std::filesystem::path systemFolder() { return machineStorePath().parent_path() / "System32"; }

// One hive of one store, no view: what the public functions below combine for HKEY_CLASSES_ROOT.
namespace inStore {

std::vector<NamedValue> valuesOf(Hive hive, std::string_view keyPath);

bool keyExists(Hive hive, std::string_view keyPath) {
  const auto names = splitKeyPath(keyPath);
  if (names.empty()) return true;
  return readStore(hive, false, [&](Connection& c) { return findKey(c, hive, names).has_value(); });
}

void createKey(Hive hive, std::string_view keyPath) {
  const auto names = splitKeyPath(keyPath);
  writeStore(hive, [&](Connection& c) { return makeKey(c, hive, names); });
}

std::optional<Value> queryValue(Hive hive, std::string_view keyPath, std::string_view valueName) {
  const auto names = splitKeyPath(keyPath);
  return readStore(hive, std::optional<Value>(), [&](Connection& c) -> std::optional<Value> {
    const auto key = findKey(c, hive, names);
    if (!key) return std::nullopt;
    Statement query(c.db(), c.path(), "SELECT type, text, number FROM reg_values WHERE key = ? AND folded = ?");
    query.bind(1, *key).bind(2, fold(valueName));
    if (!query.step()) return std::nullopt;
    return readValue(query, 0);
  });
}


void setValue(Hive hive, std::string_view keyPath, std::string_view valueName, const Value& value) {
  const auto names = splitKeyPath(keyPath);
  writeStore(hive, [&](Connection& c) {
    const sqlite3_int64 key = makeKey(c, hive, names);
    Statement upsert(c.db(), c.path(),
                     "INSERT INTO reg_values(key, name, folded, type, text, number) VALUES (?, ?, ?, ?, ?, ?) "
                     "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, text = excluded.text, "
                     "number = excluded.number");
    upsert.bind(1, key).bind(2, valueName).bind(3, fold(valueName));
    if (value.type == ValueType::Dword) {
      upsert.bind(4, sqlite3_int64{kTypeDword}).bindNull(5).bind(6, static_cast<sqlite3_int64>(value.number));
    } else {
      upsert.bind(4, sqlite3_int64{kTypeString}).bind(5, value.text).bindNull(6);
    }
    upsert.step();
    return 0;
  });
}



bool deleteValue(Hive hive, std::string_view keyPath, std::string_view valueName) {
  const auto names = splitKeyPath(keyPath);
  // Deleting what is not there must not create the store.
  if (!inStore::queryValue(hive, keyPath, valueName)) return false;
  return writeStore(hive, [&](Connection& c) {
    const auto key = findKey(c, hive, names);
    if (!key) return false;
    Statement remove(c.db(), c.path(), "DELETE FROM reg_values WHERE key = ? AND folded = ?");
    remove.bind(1, *key).bind(2, fold(valueName));
    remove.step();
    return sqlite3_changes(c.db()) > 0;
  });
}

std::size_t deleteAllValues(Hive hive, std::string_view keyPath) {
  const auto names = splitKeyPath(keyPath);
  if (inStore::valuesOf(hive, keyPath).empty()) return 0;
  return writeStore(hive, [&](Connection& c) -> std::size_t {
    const auto key = findKey(c, hive, names);
    if (!key) return 0;
    Statement remove(c.db(), c.path(), "DELETE FROM reg_values WHERE key = ?");
    remove.bind(1, *key);
    remove.step();
    return static_cast<std::size_t>(sqlite3_changes(c.db()));
  });
}

bool deleteKeyTree(Hive hive, std::string_view keyPath) {
  const auto names = splitKeyPath(keyPath);
  if (names.empty()) throw RegistryError("The root of " + hiveName(hive) + " cannot be deleted.");
  if (!inStore::keyExists(hive, keyPath)) return false;
  return writeStore(hive, [&](Connection& c) {
    const auto key = findKey(c, hive, names);
    if (!key) return false;
    // Subkeys and values go with it through the cascading foreign keys.
    Statement remove(c.db(), c.path(), "DELETE FROM reg_keys WHERE id = ?");
    remove.bind(1, *key);
    remove.step();
    return true;
  });
}

std::vector<std::string> subkeyNames(Hive hive, std::string_view keyPath) {
  const auto names = splitKeyPath(keyPath);
  return readStore(hive, std::vector<std::string>(), [&](Connection& c) {
    std::vector<std::string> result;
    const auto key = findKey(c, hive, names);
    if (!key) return result;
    Statement list(c.db(), c.path(), "SELECT name FROM reg_keys WHERE parent = ?");
    list.bind(1, *key);
    while (list.step()) result.push_back(list.text(0));
    std::sort(result.begin(), result.end(), lessFolded);
    return result;
  });
}

std::vector<NamedValue> valuesOf(Hive hive, std::string_view keyPath) {
  const auto names = splitKeyPath(keyPath);
  return readStore(hive, std::vector<NamedValue>(), [&](Connection& c) {
    std::vector<NamedValue> result;
    const auto key = findKey(c, hive, names);
    if (!key) return result;
    Statement list(c.db(), c.path(), "SELECT name, type, text, number FROM reg_values WHERE key = ?");
    list.bind(1, *key);
    while (list.step()) result.push_back(NamedValue{list.text(0), readValue(list, 1)});
    // "" sorts before every other name, so the default value comes first.
    std::sort(result.begin(), result.end(),
              [](const NamedValue& a, const NamedValue& b) { return lessFolded(a.name, b.name); });
    return result;
  });
}

}  // namespace inStore

namespace {

std::atomic<int> g_classesForUser{0};

struct Place {
  Hive hive;
  std::string path;
};

// Where a key of the hive is read, in order of precedence. HKEY_CLASSES_ROOT: the user's classes,
// then the machine's (only the user's while classes are redirected).
std::vector<Place> readPlaces(Hive hive, std::string_view keyPath) {
  if (hive != Hive::ClassesRoot) return {{hive, std::string(keyPath)}};
  Place user{Hive::CurrentUser, std::string(kUserClassesKey) + "\\" + std::string(keyPath)};
  if (g_classesForUser.load() > 0) return {user};
  return {user, {Hive::ClassesRoot, std::string(keyPath)}};
}

// Where a key of the hive is changed: the machine's classes unless redirected to the user's.
Place writePlace(Hive hive, std::string_view keyPath) { return readPlaces(hive, keyPath).back(); }

}  // namespace

// What HKEY_CLASSES_ROOT reads changes with the view: counted as a write, so that whoever keeps
// what it read looks again.
ClassesForUser::ClassesForUser() {
  ++g_classesForUser;
  ++writesMade;
}
ClassesForUser::~ClassesForUser() {
  --g_classesForUser;
  ++writesMade;
}
bool ClassesForUser::active() { return g_classesForUser.load() > 0; }

bool keyExists(Hive hive, std::string_view keyPath) {
  for (const Place& p : readPlaces(hive, keyPath))
    if (inStore::keyExists(p.hive, p.path)) return true;
  return false;
}

void createKey(Hive hive, std::string_view keyPath) {
  const Place p = writePlace(hive, keyPath);
  inStore::createKey(p.hive, p.path);
}

std::optional<Value> queryValue(Hive hive, std::string_view keyPath, std::string_view valueName) {
  for (const Place& p : readPlaces(hive, keyPath))
    if (auto value = inStore::queryValue(p.hive, p.path, valueName)) return value;
  return std::nullopt;
}

void setValue(Hive hive, std::string_view keyPath, std::string_view valueName, const Value& value) {
  const Place p = writePlace(hive, keyPath);
  inStore::setValue(p.hive, p.path, valueName, value);
}

bool deleteValue(Hive hive, std::string_view keyPath, std::string_view valueName) {
  const Place p = writePlace(hive, keyPath);
  return inStore::deleteValue(p.hive, p.path, valueName);
}

std::size_t deleteAllValues(Hive hive, std::string_view keyPath) {
  const Place p = writePlace(hive, keyPath);
  return inStore::deleteAllValues(p.hive, p.path);
}

bool deleteKeyTree(Hive hive, std::string_view keyPath) {
  if (splitKeyPath(keyPath).empty()) throw RegistryError("The root of " + hiveName(hive) + " cannot be deleted.");
  const Place p = writePlace(hive, keyPath);
  return inStore::deleteKeyTree(p.hive, p.path);
}

std::vector<std::string> subkeyNames(Hive hive, std::string_view keyPath) {
  std::vector<std::string> result;
  std::set<std::string> seen;  // folded
  for (const Place& p : readPlaces(hive, keyPath))
    for (std::string& name : inStore::subkeyNames(p.hive, p.path))
      if (seen.insert(fold(name)).second) result.push_back(std::move(name));
  std::sort(result.begin(), result.end(), lessFolded);
  return result;
}

std::vector<NamedValue> valuesOf(Hive hive, std::string_view keyPath) {
  std::vector<NamedValue> result;
  std::set<std::string> seen;  // folded
  for (const Place& p : readPlaces(hive, keyPath))
    for (NamedValue& value : inStore::valuesOf(p.hive, p.path))
      if (seen.insert(fold(value.name)).second) result.push_back(std::move(value));
  std::sort(result.begin(), result.end(), [](const NamedValue& a, const NamedValue& b) { return lessFolded(a.name, b.name); });
  return result;
}

std::optional<std::string> queryString(Hive hive, std::string_view keyPath, std::string_view valueName) {
  auto value = queryValue(hive, keyPath, valueName);
  if (!value || value->type != ValueType::String) return std::nullopt;
  return std::move(value->text);
}

void setString(Hive hive, std::string_view keyPath, std::string_view valueName, std::string_view text) {
  Value value;
  value.type = ValueType::String;
  value.text = std::string(text);
  setValue(hive, keyPath, valueName, value);
}

void setDword(Hive hive, std::string_view keyPath, std::string_view valueName, uint32_t number) {
  Value value;
  value.type = ValueType::Dword;
  value.number = number;
  setValue(hive, keyPath, valueName, value);
}

bool sameName(std::string_view a, std::string_view b) {
  return quorvex::system::equalsIgnoringAsciiCase(a, b);
}

std::optional<Hive> parseHiveName(std::string_view root) {
  const std::string name = fold(root);
  if (name == "hkcu" || name == "hkey_current_user") return Hive::CurrentUser;
  if (name == "hklm" || name == "hkey_local_machine") return Hive::LocalMachine;
  if (name == "hkcr" || name == "hkey_classes_root") return Hive::ClassesRoot;
  return std::nullopt;
}

std::string hiveName(Hive hive) {
  switch (hive) {
    case Hive::CurrentUser: return "HKEY_CURRENT_USER";
    case Hive::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case Hive::ClassesRoot: return "HKEY_CLASSES_ROOT";
  }
  throw RegistryError("Unknown registry hive.");
}

std::string appSettingsKeyPath(std::string_view application, std::string_view section) {
  if (application.empty() || section.empty()) {
    throw RegistryError("An application setting needs an application name and a section name.");
  }
  return "Software\\Lumeris\\Application Settings\\" + std::string(application) + "\\" + std::string(section);
}

std::optional<std::string> getAppSetting(std::string_view application, std::string_view section, std::string_view key) {
  return queryString(Hive::CurrentUser, appSettingsKeyPath(application, section), key);
}

void saveAppSetting(std::string_view application, std::string_view section, std::string_view key, std::string_view value) {
  setString(Hive::CurrentUser, appSettingsKeyPath(application, section), key, value);
}

bool deleteAppSetting(std::string_view application, std::string_view section, std::string_view key) {
  return deleteValue(Hive::CurrentUser, appSettingsKeyPath(application, section), key);
}

}  // namespace quorvex::registry
