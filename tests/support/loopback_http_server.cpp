#include "support/loopback_http_server.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace halbor::testing {
namespace {

#ifdef _WIN32
using SocketLength = int;
constexpr int kSendFlags = 0;

SOCKET as_socket(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

std::intptr_t open_listener() {
  // Winsock counts its users: each server takes a reference and gives it back when it goes.
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) {
    ::WSACleanup();
    return -1;
  }
  return static_cast<std::intptr_t>(listener);
}

void close_socket(std::intptr_t socket) { ::closesocket(as_socket(socket)); }

void close_listener(std::intptr_t socket) {
  close_socket(socket);
  ::WSACleanup();
}

bool wait_readable(std::intptr_t socket, int milliseconds) {
  WSAPOLLFD waiting{as_socket(socket), POLLRDNORM, 0};
  return ::WSAPoll(&waiting, 1, milliseconds) > 0;
}

std::intptr_t accept_connection(std::intptr_t listener) {
  const SOCKET connection = ::accept(as_socket(listener), nullptr, nullptr);
  return connection == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(connection);
}

long receive(std::intptr_t socket, char* buffer, std::size_t size) {
  return ::recv(as_socket(socket), buffer, static_cast<int>(size), 0);
}

long send_some(std::intptr_t socket, const char* bytes, std::size_t size) {
  return ::send(as_socket(socket), bytes, static_cast<int>(size), kSendFlags);
}
#else
using SocketLength = socklen_t;
// MSG_NOSIGNAL makes a send to a peer that has hung up fail with EPIPE instead of raising SIGPIPE,
// which would end the test process.
constexpr int kSendFlags = MSG_NOSIGNAL;

int as_socket(std::intptr_t socket) { return static_cast<int>(socket); }

// SOCK_CLOEXEC keeps the listener out of any tool process the tests start.
std::intptr_t open_listener() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

void close_socket(std::intptr_t socket) { ::close(as_socket(socket)); }

void close_listener(std::intptr_t socket) { close_socket(socket); }

bool wait_readable(std::intptr_t socket, int milliseconds) {
  pollfd waiting{as_socket(socket), POLLIN, 0};
  return ::poll(&waiting, 1, milliseconds) > 0;
}

std::intptr_t accept_connection(std::intptr_t listener) {
  return ::accept4(as_socket(listener), nullptr, nullptr, SOCK_CLOEXEC);
}

long receive(std::intptr_t socket, char* buffer, std::size_t size) {
  return ::read(as_socket(socket), buffer, size);
}

long send_some(std::intptr_t socket, const char* bytes, std::size_t size) {
  return ::send(as_socket(socket), bytes, size, kSendFlags);
}
#endif

void send_all(std::intptr_t connection, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const long n = send_some(connection, bytes.data() + sent, bytes.size() - sent);
    // On an error or a zero-byte send, the rest is dropped without a report; a client that hung up
    // simply gets a partial reply.
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::filesystem::path root, Mode mode)
    : root_(std::move(root)), mode_(mode) {
  listener_ = open_listener();
  if (listener_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back the one it chose.
  address.sin_port = 0;
  SocketLength size = sizeof address;
  if (::bind(as_socket(listener_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(as_socket(listener_), 16) != 0 ||
      ::getsockname(as_socket(listener_), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // The destructor does not run when the constructor throws, so the listener (and on Windows its
    // Winsock reference) is released here.
    close_listener(listener_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // serve checks stop_ between waits of at most 50 ms. join can still wait for an answer in
  // progress, whose reads may each wait up to 5 s.
  stop_ = true;
  thread_.join();
  for (const Socket connection : held_) close_socket(connection);
  close_listener(listener_);
}

void LoopbackHttpServer::serve() {
  while (!stop_) {
    if (!wait_readable(listener_, 50)) continue;
    const Socket connection = accept_connection(listener_);
    if (connection < 0) continue;
    if (answer(connection)) {
      held_.push_back(connection);
    } else {
      close_socket(connection);
    }
  }
}

bool LoopbackHttpServer::answer(Socket connection) {
  std::string request;
  char buffer[4096];
  // Reads only until the blank line that ends the headers; any request body is ignored. A silent
  // or closed peer within 5 s makes the connection be closed.
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (!wait_readable(connection, 5000)) return false;
    const long n = receive(connection, buffer, sizeof buffer);
    if (n <= 0) return false;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // Counted once the headers are complete, in every mode, before the mode picks a reply.
  ++requests_;
  if (mode_ == Mode::NeverAnswer) return true;
  if (mode_ == Mode::DemandAuthentication) {
    send_all(connection,
             "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"halbor\"\r\n"
             "Content-Length: 0\r\nConnection: close\r\n\r\n");
    return false;
  }
  // For "GET /info/refs?service=git-upload-pack HTTP/1.1" this gives method "GET" and target
  // "/info/refs", then "/info/refs" once the query is cut.
  std::istringstream line(request.substr(0, request.find("\r\n")));
  std::string method, target;
  line >> method >> target;
  target = target.substr(0, target.find('?'));
  // The leading "/" is dropped because joining root_ with an absolute path would replace root_
  // entirely; "/info/refs" becomes root_/"info/refs".
  const std::filesystem::path file = root_ / target.substr(target.empty() ? 0 : 1);
  // Any ".." in the target is refused, so only files below root_ are named.
  const bool found = method == "GET" && target.starts_with('/') &&
                     target.find("..") == std::string::npos &&
                     std::filesystem::is_regular_file(file);
  if (!found) {
    send_all(connection,
             "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  const std::string body = content.str();
  send_all(connection,
           "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
           "Content-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  // false closes the connection after the reply, as its Connection: close header says.
  return false;
}

}  // namespace halbor::testing
