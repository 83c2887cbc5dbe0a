#pragma once

// A small HTTP server on 127.0.0.1 (a free port) for tests that make git talk to a remote:
// it either serves the files of a folder (git's dumb HTTP protocol, after
// `git update-server-info` in a bare repository) or answers every request with a demand for
// authentication, or reads each request and never answers it (the connection stays open until
// the server ends). One connection at a time, each closed after its answer.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace halbor::testing {

class LoopbackHttpServer {
 public:
  enum class Mode { ServeFiles, DemandAuthentication, NeverAnswer };

  LoopbackHttpServer(std::filesystem::path root, Mode mode);
  ~LoopbackHttpServer();

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  // http://127.0.0.1:{port}{path}
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int requests() const { return requests_; }

 private:
  // A socket of the system: a descriptor here, a SOCKET on Windows.
  using Socket = std::intptr_t;

  void serve();
  // Whether the connection is to be held open unanswered.
  bool answer(Socket connection);

  std::filesystem::path root_;
  Mode mode_;
  Socket listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::vector<Socket> held_;
  std::thread thread_;
};

}  // namespace halbor::testing
