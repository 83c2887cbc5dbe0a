/*
 * The constructor opens a listening socket on loopback port 0 so that the kernel picks a free
 * port, reads that port back with getsockname, and only then starts one thread running serve().
 * That thread handles one connection at a time. It polls the listener every 50 ms so that it can
 * notice stop_, reads the request headers in answer(), and then replies according to mode_ or
 * keeps the connection. The destructor raises stop_ and joins the thread before it closes the held
 * connections and the listener. requests_ is atomic because tests read it from their own thread
 * while serve() counts.
 */
#pragma once

// A small HTTP server on 127.0.0.1 (a free port) for tests that make git talk to a remote:
// it either serves the files of a folder (git's dumb HTTP protocol, after
// `git update-server-info` in a bare repository) or answers every request with a demand for
// authentication, or reads each request and never answers it (the connection stays open until
// the server ends). One connection at a time, each closed after its answer.

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace halbor::testing {

class LoopbackHttpServer {
 public:
  enum class Mode { ServeFiles, DemandAuthentication, NeverAnswer };

  // A constructor that throws runs no destructor, so each failure path must close the socket
  // itself before throwing.
  LoopbackHttpServer(std::filesystem::path root, Mode mode) : root_(std::move(root)), mode_(mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ::close(listener_);
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts only after port_ is set, so tests can call url() as soon as construction
    // returns.
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackHttpServer() {
    // The join must come before held_ is read, because the serving thread appends to held_ until
    // it stops.
    stop_ = true;
    thread_.join();
    for (const int connection : held_) ::close(connection);
    ::close(listener_);
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  // http://127.0.0.1:{port}{path}
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The 50 ms timeout bounds how long the destructor waits for the loop to see stop_. accept4
      // runs only once poll reports a waiting connection.
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      // In NeverAnswer mode answer() returns true, and the open descriptor is kept in held_ until
      // the destructor closes it.
      if (answer(connection)) {
        held_.push_back(connection);
      } else {
        ::close(connection);
      }
    }
  }

  // Whether the connection is to be held open unanswered.
  bool answer(int connection) {
    std::string request;
    char buffer[4096];
    // Only the header block, up to the first blank line, is read, and any request body is left
    // unread. Each read waits at most 5 s. A timeout, an error or a closed peer drops the
    // connection without counting it.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{connection, POLLIN, 0};
      if (::poll(&readable, 1, 5000) <= 0) return false;
      const ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) return false;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // A request is counted only once its full header block has arrived, whatever the mode.
    ++requests_;
    if (mode_ == Mode::NeverAnswer) return true;
    if (mode_ == Mode::DemandAuthentication) {
      send(connection,
           "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"halbor\"\r\n"
           "Content-Length: 0\r\nConnection: close\r\n\r\n");
      return false;
    }
    // The method and target come from the request line, and any query is cut off. For example,
    // "GET /info/refs?service=git-upload-pack HTTP/1.1" gives the target "/info/refs" and the file
    // root_/"info/refs".
    std::istringstream line(request.substr(0, request.find("\r\n")));
    std::string method, target;
    line >> method >> target;
    target = target.substr(0, target.find('?'));
    std::string body;
    // The leading slash is dropped because appending an absolute path with operator/ would replace
    // root_ entirely.
    const std::filesystem::path file = root_ / target.substr(target.empty() ? 0 : 1);
    // A non-GET method, a target without a leading slash, any "..", or anything that is not a
    // regular file gets an empty 404.
    const bool found = method == "GET" && target.starts_with('/') &&
                       target.find("..") == std::string::npos &&
                       std::filesystem::is_regular_file(file);
    if (!found) {
      send(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    body = content.str();
    send(connection,
         "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
         "Content-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    return false;
  }

  // MSG_NOSIGNAL makes a peer that has already closed produce an error return instead of SIGPIPE,
  // which would end the test process. On any failed send the rest of the answer is dropped.
  static void send(int connection, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  std::filesystem::path root_;
  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  // The destructor writes stop_ and the serving thread reads it, so it is atomic.
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  // held_ holds the descriptors kept open in NeverAnswer mode and is owned by this object until
  // the destructor closes them.
  std::vector<int> held_;
  std::thread thread_;
};

}  // namespace halbor::testing
