#include "lumeris/cli/ExportJobs.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "lumeris/cli/CommandSupport.h"
#include "lumeris/cli/LumerisCommand.h"
#include "lumeris/host/DataFileCache.h"
#include "lumeris/host/HostClasses.h"
#include "platform/system/ReplacementFile.h"
#include "platform/system/System.h"

namespace lumeris::cli {
namespace {

namespace fs = std::filesystem;

// The checks made before anything is opened: the query file may not be the data file (a link to
// it included), a folder or anything but a regular file.
void checkQueryTarget(const std::string& input, const fs::path& target) {
  std::error_code error;
  if (fs::equivalent(input, target, error))
    throw CommandFailure("the query file " + target.string() + " is the data file " + input +
                         "; writing it would destroy the data");
  try {
    quorvex::system::ReplacementFile::checkTarget(target);
  } catch (const quorvex::system::ReplacementFileError& e) {
    throw CommandFailure(std::string("cannot write the query file: ") + e.what());
  }
}

// One input into one query file (or standard output for "-"). Returns the exit status of a
// single export; the engine's counts go to `counts`.
int exportOne(const ExportRequest& request, const std::string& out, std::ostream& stdoutStream, std::ostream& err,
              std::map<std::string, std::int64_t>& counts) {
  if (out == "-") {
    quorvex::system::UnnamedFile temporary(quorvex::system::userTempFolder(), "lumeris-query-");
    ExportResult result = exportInto(request, temporary.path(), "standard output", err);
    counts = std::move(result.counts);
    if (result.written == Written::Nothing) return kNothingWritten;
    std::ifstream text(temporary.path(), std::ios::binary);
    stdoutStream << text.rdbuf();
    stdoutStream.flush();
    if (!stdoutStream) throw CommandFailure("cannot write the query to standard output");
    return kSucceeded;
  }
  checkQueryTarget(request.file, out);
  quorvex::system::ReplacementFile query{fs::path(out)};
  ExportResult result = exportInto(request, query.path(), query.target().string(), err);
  counts = std::move(result.counts);
  if (result.written == Written::Nothing) {
    // An empty query would replace an earlier, useful one: the earlier file stays.
    query.discard();
    return kNothingWritten;
  }
  try {
    query.commit();
  } catch (const quorvex::system::ReplacementFileError& e) {
    throw CommandFailure(e.what());
  }
  return kSucceeded;
}

}  // namespace

double secondsSince(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

ExportRecord recordExport(const ExportRequest& request, const std::string& target, std::ostream& stdoutStream,
                          std::ostream& err) {
  ExportRecord record{request.file, target, kFailed, "", {}, 0};
  const auto began = std::chrono::steady_clock::now();
  try {
    record.exitStatus = exportOne(request, target, stdoutStream, err, record.counts);
  } catch (const std::exception& e) {
    record.exitStatus = kFailed;
    record.message = e.what();
    record.counts.clear();
  }
  // Its reader (index, buffers) would otherwise stay for the rest of the batch.
  host::forgetCachedDataFile(request.file);
  record.seconds = secondsSince(began);
  return record;
}

ExportRecord runJob(const ExportRequest& request, const std::string& target, std::ostream& account) {
  account << request.file << ":\n";
  std::ostringstream unused;  // --out-dir writes no standard output
  ExportRecord record = recordExport(request, target, unused, account);
  if (record.exitStatus == kFailed) account << "  failed, no query file written: " << record.message << "\n";
  return record;
}

namespace {

// What a job's process hands back: its record and its account, as one JSON text.
std::string encodeJobResult(const ExportRecord& record, const std::string& account) {
  return nlohmann::json{{"exitStatus", record.exitStatus}, {"message", record.message}, {"counts", record.counts},
                        {"seconds", record.seconds}, {"account", account}}
      .dump();
}

void writeAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

// The record of a job's process from what it handed back and how it ended; the account goes to
// `account`.
ExportRecord decodeJobResult(const ExportRequest& request, const std::string& target, const std::string& message,
                             int wstatus, std::string& account) {
  ExportRecord record{request.file, target, kFailed, "", {}, 0};
  const nlohmann::json result = nlohmann::json::parse(message, nullptr, false);
  if (WIFEXITED(wstatus) && result.is_object()) {
    record.exitStatus = result.value("exitStatus", kFailed);
    record.message = result.value("message", "");
    record.counts = result.value("counts", std::map<std::string, std::int64_t>{});
    record.seconds = result.value("seconds", 0.0);
    account = result.value("account", "");
    return record;
  }
  record.message = "the export ended " +
                   (WIFSIGNALED(wstatus) ? "by signal " + std::to_string(WTERMSIG(wstatus)) : "without an account");
  account = request.file + ":\n  failed, no query file written: " + record.message + "\n";
  return record;
}

}  // namespace

std::vector<ExportRecord> runJobsInProcesses(const std::vector<std::pair<ExportRequest, std::string>>& jobs,
                                             unsigned parallel, std::ostream& err) {
  struct Running {
    std::size_t job;
    pid_t pid;
    int fd;
    std::string message;  // what the job's process has handed back so far
  };
  std::vector<Running> running;
  // The finished jobs' records and accounts, by input, until those before them are printed.
  std::vector<std::optional<std::pair<ExportRecord, std::string>>> finished(jobs.size());
  std::vector<ExportRecord> records;
  std::size_t next = 0;
  auto start = [&](std::size_t job) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw CommandFailure(std::string("cannot start an export: ") + std::strerror(errno));
    err.flush();
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      throw CommandFailure(std::string("cannot start an export: ") + std::strerror(errno));
    }
    if (pid == 0) {
      ::close(pipeFds[0]);
      // An export left alone when the command ends would go on writing: it ends with it.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() == 1) ::_exit(kFailed);
      host::registerHostClasses();
      std::ostringstream account;
      const ExportRecord record = runJob(jobs[job].first, jobs[job].second, account);
      writeAll(pipeFds[1], encodeJobResult(record, account.str()));
      ::_exit(record.exitStatus);
    }
    ::close(pipeFds[1]);
    running.push_back(Running{job, pid, pipeFds[0], {}});
  };
  // A job has ended when its pipe does: its process wrote its result and exited, or died.
  auto finish = [&](std::size_t index) {
    Running child = std::move(running[index]);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
    ::close(child.fd);
    int wstatus = 0;
    while (::waitpid(child.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    std::string account;
    ExportRecord record = decodeJobResult(jobs[child.job].first, jobs[child.job].second, child.message, wstatus, account);
    finished[child.job].emplace(std::move(record), std::move(account));
  };
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && running.size() < parallel) start(next++);
    std::vector<pollfd> watched;
    for (const Running& child : running) watched.push_back(pollfd{child.fd, POLLIN, 0});
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw CommandFailure(std::string("cannot wait for the exports: ") + std::strerror(errno));
    }
    // Read every job that has something, from the last so that finishing one moves no other.
    for (std::size_t i = watched.size(); i-- > 0;) {
      if (watched[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(running[i].fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n > 0)
        running[i].message.append(buffer, static_cast<std::size_t>(n));
      else
        finish(i);
    }
    while (records.size() < jobs.size() && finished[records.size()]) {
      auto& [record, account] = *finished[records.size()];
      err << account << std::flush;
      records.push_back(std::move(record));
      finished[records.size() - 1].reset();
    }
  }
  return records;
}

}  // namespace lumeris::cli
