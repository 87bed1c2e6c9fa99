// The control port's network half: a TCP listener on the loopback interface,
// one thread per connection, and the line protocol (one JSON request object
// per line in, one JSON reply object per line out). Every request is handed
// to the UI thread through a channel; the connection threads only parse,
// forward, wait and write. A connection whose client has gone (the socket
// reports a hang-up or a reset, or the reply cannot be written) marks its
// request, which then is not carried out or stops its long work. A client
// that sent end-of-file while its request runs is probed with single spaces
// ahead of its reply line, at most one per check: a client that closed its
// socket answers with a reset and its request is cancelled; one that only
// shut its sending side reads a reply line with leading white space, still
// one JSON value on one line. No other connection ever gets such bytes.
//
// Only peers of the user who runs the application are served: the kernel's
// socket diagnostics name the owner of the connecting socket, and any other
// peer is closed at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "base/channel.hpp"
#include "base/fd.hpp"
#include "ui-kit/frame.hpp"
#include "ui/control/control.hpp"

namespace velmora::control_server {

using RequestSender = base::Sender<velmora_ui::control::ControlRequest>;
using RequestReceiver = base::Receiver<velmora_ui::control::ControlRequest>;

// The longest request line, in bytes before its line feed.
inline constexpr std::size_t kMostLineBytes = 4'194'304;
// Connections served at the same time.
inline constexpr unsigned kMostConnections = 16;
// How long a connection waits for the UI's reply.
inline constexpr std::chrono::seconds kReplyWait{60};
// The buffer of a connection's reader.
inline constexpr std::size_t kReadBuffer = 8192;

struct Listener {
    base::Fd socket;
    std::uint16_t port = 0;  // the port really bound (0 asks the system for one)
};

// A listening TCP socket on 127.0.0.1; the system's text for a failure.
std::expected<Listener, std::string> bind_loopback(std::uint16_t port);

// The listener thread and the connection threads of a running server.
// `stop` (also at its end) shuts every socket down, which wakes a thread
// blocked in accept, in a read or waiting for its reply, and joins them all;
// nothing is served afterwards.
class Server {
public:
    struct State;
    explicit Server(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~Server() { stop(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void stop();
    // The connection threads not joined yet.
    [[nodiscard]] std::size_t threads() const;

private:
    std::shared_ptr<State> state_;
};

struct Started {
    RequestReceiver requests;
    std::unique_ptr<Server> server;  // none when binding failed or no thread could be made
};

// Binds the port and starts the listener thread; the receiving end of the
// request channel, on which nothing arrives when binding failed. Reports
// either outcome on standard error.
Started start(std::uint16_t port, std::shared_ptr<velmora_ui::Repainter> repainter);

// Starts the listener thread over a bound listener; none when no thread
// could be made.
std::unique_ptr<Server> spawn(Listener listener, RequestSender requests,
                              std::shared_ptr<velmora_ui::Repainter> repainter);

// Serves one accepted connection until it closes.
void serve(base::Fd stream, RequestSender requests, const std::shared_ptr<velmora_ui::Repainter>& repainter);

// The user that owns the other end of a connected loopback TCP socket.
std::expected<uid_t, std::string> peer_uid(int stream);

// The connections being served now.
unsigned connections();

// Waits, at most `limit`, until no connection holds a request that was
// handed to the UI and whose reply is not written yet; the process can then
// end without cutting off a reply (the reply to "app.quit" above all).
void wait_for_replies(std::chrono::milliseconds limit);

}  // namespace velmora::control_server
