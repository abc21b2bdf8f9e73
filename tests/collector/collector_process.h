#pragma once
// The real korvanis-collector as a child process on a free loopback port, and a fresh database
// for each test: an SQLite file, or a new database in the PostgreSQL cluster named by
// COLLECTOR_TEST_POSTGRESQL (postgresql://USER@HOST:PORT, started by with_postgresql.sh).

#include "eventually.h"
#include "http_client.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace collector_test {

inline const char *postgresql_server() { return std::getenv("COLLECTOR_TEST_POSTGRESQL"); }

// A directory of its own for one test, removed at the end.
class scratch_directory {
public:
  scratch_directory()
  {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/collector-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~scratch_directory() { std::filesystem::remove_all(path_); }
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

// An empty database for one test, on the backend the test run is for.
inline std::string fresh_database_url(const scratch_directory &dir)
{
  static std::atomic<int> made{0};
  const std::string name = "collector_test_" + std::to_string(::getpid()) + "_" + std::to_string(made++);
  if (const char *server = postgresql_server()) {
    PGconn *admin = PQconnectdb((std::string(server) + "/postgres").c_str());
    PGresult *made = PQexec(admin, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
    const std::string error = PQerrorMessage(admin);
    PQclear(made);
    PQfinish(admin);
    if (!ok)
      throw std::runtime_error("cannot create a test database: " + error);
    return std::string(server) + "/" + name;
  }
  return "sqlite:" + (dir.path() / (name + ".sqlite")).string();
}

struct exit_result {
  int status = -1; // exit status, or -1 when killed by a signal
  int signal = 0;  // the signal that ended it, 0 for none
  std::string standard_error;
};

class collector_process {
public:
  // Starts the collector on a free loopback port; port() is 0 when it did not start. Without
  // `wait_for_start`, returns at once, before it listens (port() stays 0). `environment` adds
  // NAME=VALUE settings to the test's own.
  explicit collector_process(const std::vector<std::string> &arguments, const std::filesystem::path &working_dir,
                             bool wait_for_start = true, const std::vector<std::string> &environment = {})
  {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
      throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
      if (::chdir(working_dir.c_str()) != 0)
        ::_exit(126);
      for (const std::string &setting : environment)
        ::putenv(const_cast<char *>(setting.c_str()));
      std::vector<char *> argv{const_cast<char *>(KORVANIS_COLLECTOR)};
      for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(KORVANIS_COLLECTOR, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    // The first line says where it listens: "korvanis-collector: listening on http://127.0.0.1:PORT/".
    std::string line;
    char c;
    while (wait_for_start && ::read(out_, &c, 1) == 1 && c != '\n')
      line += c;
    const std::size_t colon = line.rfind(':');
    if (line.find("listening on") != std::string::npos && colon != std::string::npos)
      port_ = std::atoi(line.c_str() + colon + 1);
    first_line_ = line;
    // The rest is the access log, read as it comes so the collector never waits for the pipe.
    reader_ = std::thread([this] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(out_, buffer, sizeof buffer)) > 0) {
        std::lock_guard<std::mutex> lock(output_mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }

  ~collector_process()
  {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    reader_.join();
    ::close(out_);
    ::close(err_);
  }

  // What it wrote on standard output after its first line, so far.
  std::string standard_output()
  {
    std::lock_guard<std::mutex> lock(output_mutex_);
    return output_;
  }

  int port() const { return port_; }
  // What it wrote first on standard output, without the line break.
  const std::string &first_line() const { return first_line_; }
  pid_t pid() const { return pid_; }
  std::unique_ptr<http_client> client() const { return std::make_unique<http_client>("127.0.0.1", port_); }

  // Sends `signal` (none: only waits) and waits for the end.
  exit_result finish(int signal = SIGTERM)
  {
    if (signal != 0)
      ::kill(pid_, signal);
    exit_result result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(err_, buffer, sizeof buffer)) > 0)
      result.standard_error.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
  }

private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  int port_ = 0;
  std::string first_line_;
  bool reaped_ = false;
  std::mutex output_mutex_;
  std::string output_;
  std::thread reader_;
};

} // namespace collector_test
