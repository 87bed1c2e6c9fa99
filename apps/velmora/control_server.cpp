#include "apps/velmora/control_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "base/json/text.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "apps/velmora/joined_threads.hpp"

namespace velmora::control_server {
namespace {

constexpr std::string_view kServerTarget = "velmora::control_server";
// How long a refused peer's refusals after the logged one go unlogged.
constexpr auto kPeerLogInterval = std::chrono::minutes(1);

// Connections being served; the listener counts up before it decides.
std::atomic<unsigned> g_connections{0};
// Requests handed to the UI whose replies are not written yet.
std::atomic<unsigned> g_unwritten_replies{0};

std::string os_text(int error) { return std::strerror(error); }

// How often a connection waiting for its reply looks whether its client is still there.
constexpr auto kGoneCheck = std::chrono::milliseconds(100);

// What a connection waiting for its reply finds of its client.
enum class ClientState : unsigned char {
    Here,      // nothing new
    Finished,  // it sent end-of-file: it may have closed, or only shut its sending side
    Gone,      // the socket reports a hang-up or an error (the connection was reset)
};

ClientState client_state(int fd) {
    pollfd state{fd, POLLRDHUP, 0};
    if (::poll(&state, 1, 0) <= 0) return ClientState::Here;
    if ((state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return ClientState::Gone;
    if ((state.revents & POLLRDHUP) != 0) return ClientState::Finished;
    return ClientState::Here;
}

// End-of-file alone does not tell a client that closed its socket from one
// that only shut its sending side and still reads. One space (white space
// that a JSON reader skips before the reply) tells them apart: a closed
// socket answers it with a reset, which the next probe or check sees. False
// when the probe cannot be written because the client has gone; a full send
// buffer (a client that does not read yet) skips the probe.
bool probe_client(int fd) {
    while (true) {
        if (::send(fd, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) return true;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// The reply to a request handed to the UI, waiting at most kReplyWait; none
// when the client has gone first, which is then marked on the request, as is
// a request that timed out.
std::optional<base::json::Value> await_reply(int fd, velmora_ui::control::ReplyReceiver& replies,
                                             std::atomic<bool>& gone) {
    const auto until = std::chrono::steady_clock::now() + kReplyWait;
    while (true) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        auto answered = replies.recv_for(std::min<std::chrono::steady_clock::duration>(left, kGoneCheck));
        if (auto* reply = std::get_if<base::json::Value>(&answered)) return std::move(*reply);
        if (std::get<base::RecvFailure>(answered) == base::RecvFailure::Disconnected) break;
        const ClientState state = client_state(fd);
        if (state == ClientState::Gone || (state == ClientState::Finished && !probe_client(fd))) {
            gone.store(true);
            return std::nullopt;
        }
    }
    // The client is told the request failed: it must not go on and change the
    // document afterwards, so it is cancelled as if the client had gone.
    gone.store(true);
    return base::json::Value(base::json::Object{{"ok", false}, {"error", "timeout"}});
}

// Writes all of `bytes`; false when the peer is gone or the write fails.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// One reply line: the compact object and a line feed. A reply is JSON text,
// so bytes that are not UTF-8 (a tag name quoted from an imported file, a
// path) become U+FFFD; only texts inside strings can hold such bytes, and the
// replacement leaves the line well formed.
bool write_reply(int fd, const base::json::Value& reply) {
    auto text = base::json::to_compact(reply);
    if (!text) {
        base::json::Object fallback{{"ok", false}, {"error", text.error().text()}};
        if (const base::json::Value* id = reply.find("id")) fallback.insert_or_assign("id", *id);
        text = base::json::to_compact(base::json::Value(std::move(fallback)));
    }
    if (!text) return false;
    if (!base::utf8::is_valid(*text)) *text = base::utf8::lossy(*text);
    text->push_back('\n');
    return write_all(fd, *text);
}

// A failure of the line: written without `id`; the connection closes after
// it. What the client still sends is read and dropped for a moment first:
// closing a socket with unread bytes resets the connection, and the reset
// could reach the client before it has read the failure.
void write_line_failure(int fd, std::string_view error) {
    if (!write_reply(fd, base::json::Object{{"ok", false}, {"error", error}})) return;
    ::shutdown(fd, SHUT_WR);
    constexpr auto kLinger = std::chrono::milliseconds(1000);
    constexpr std::size_t kMostDropped = std::size_t{16} << 20;
    const auto until = std::chrono::steady_clock::now() + kLinger;
    std::size_t dropped = 0;
    char sink[kReadBuffer];
    while (dropped < kMostDropped) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t got = ::recv(fd, sink, sizeof sink, 0);
        if (got <= 0) break;
        dropped += static_cast<std::size_t>(got);
    }
}

// A connection turned away by the listener: the failure is written, the
// sending side shut and whatever the client has sent by now dropped, without
// waiting for more (the listener must not stall the clients behind it).
void write_refusal(int fd, std::string_view error) {
    if (!write_reply(fd, base::json::Object{{"ok", false}, {"error", error}})) return;
    ::shutdown(fd, SHUT_WR);
    char sink[kReadBuffer];
    for (std::size_t dropped = 0; dropped < (std::size_t{1} << 20);) {
        const ssize_t got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (got <= 0) break;
        dropped += static_cast<std::size_t>(got);
    }
}

// Lines of one connection through a fixed buffer.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    enum class Got : unsigned char { Line, Closed, TooLong, Failed };

    // Reads up to and including the next line feed, at most `most` bytes,
    // into `line` (cleared first; the line feed and a carriage return before
    // it are removed). A stream that ends within a line gives that line.
    Got read_line(std::string& line, std::size_t most) {
        line.clear();
        while (true) {
            if (start_ == end_) {
                const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
                if (got < 0) {
                    if (errno == EINTR) continue;
                    error_ = errno;
                    return Got::Failed;
                }
                if (got == 0) return line.empty() ? Got::Closed : Got::Line;
                start_ = 0;
                end_ = static_cast<std::size_t>(got);
            }
            const std::size_t room = most - line.size();
            const std::size_t span = std::min(end_ - start_, room);
            const char* begin = buffer_ + start_;
            const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', span));
            if (feed != nullptr) {
                line.append(begin, feed);
                start_ += static_cast<std::size_t>(feed - begin) + 1;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return Got::Line;
            }
            line.append(begin, span);
            start_ += span;
            if (line.size() >= most) return Got::TooLong;
        }
    }

    [[nodiscard]] int error() const { return error_; }

private:
    int fd_;
    char buffer_[kReadBuffer];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    int error_ = 0;
};

struct UnwrittenReply {
    UnwrittenReply() { g_unwritten_replies.fetch_add(1); }
    ~UnwrittenReply() { g_unwritten_replies.fetch_sub(1); }
    UnwrittenReply(const UnwrittenReply&) = delete;
    UnwrittenReply& operator=(const UnwrittenReply&) = delete;
};

// Whether a refusal of this peer (a user id, or none when unknown) is logged
// now: once per peer and minute, so that a client retrying in a loop cannot
// fill the log.
bool log_peer_refusal(std::optional<uid_t> peer) {
    static std::mutex mutex;
    static std::map<std::optional<uid_t>, std::chrono::steady_clock::time_point> last_logged;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    std::erase_if(last_logged, [&](const auto& entry) { return now - entry.second >= kPeerLogInterval; });
    if (last_logged.contains(peer)) return false;
    last_logged.emplace(peer, now);
    return true;
}

// The connection's peer, when the user running the application owns it.
bool peer_allowed(int fd) {
    auto owner = peer_uid(fd);
    if (!owner) {
        if (log_peer_refusal(std::nullopt))
            base::log::warn(kServerTarget, "control connection refused: its owner is unknown: {}", owner.error());
        return false;
    }
    if (*owner != ::geteuid()) {
        if (log_peer_refusal(*owner))
            base::log::warn(kServerTarget, "control connection refused: it belongs to user {}", *owner);
        return false;
    }
    return true;
}

}  // namespace

struct Server::State {
    std::mutex lock;
    bool stopping = false;
    int listening = -1;
    // The sockets being served, kept open here until their thread ends, so that a shutdown never meets a
    // descriptor number already used again.
    std::map<std::uint64_t, std::shared_ptr<base::Fd>> streams;
    std::uint64_t next_stream = 0;
    JoinedThreads listener;
    JoinedThreads connections;
};

namespace {

// Accepts connections until the server stops, each served on a thread of its own.
void accept_loop(Listener listener, RequestSender requests, std::shared_ptr<velmora_ui::Repainter> repainter,
                 const std::shared_ptr<Server::State>& state) {
    while (true) {
        base::Fd stream(::accept4(listener.socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
        {
            std::lock_guard held(state->lock);
            if (state->stopping) return;
        }
        if (!stream) {
            // Out of descriptors or memory: give the system a moment instead of spinning.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (!peer_allowed(stream.get())) continue;
        if (g_connections.fetch_add(1) >= kMostConnections) {
            g_connections.fetch_sub(1);
            write_refusal(stream.get(), "too many control connections");
            continue;
        }
        auto shared = std::make_shared<base::Fd>(std::move(stream));
        std::uint64_t key = 0;
        {
            std::lock_guard held(state->lock);
            if (state->stopping) {
                g_connections.fetch_sub(1);
                return;
            }
            key = state->next_stream++;
            state->streams.emplace(key, shared);
        }
        const bool started = state->connections.start(
            [shared, requests, repainter, state, key] {
                serve(base::Fd(::fcntl(shared->get(), F_DUPFD_CLOEXEC, 0)), requests, repainter);
                {
                    std::lock_guard held(state->lock);
                    state->streams.erase(key);
                }
                g_connections.fetch_sub(1);
            },
            "velmora-control");
        if (!started) {
            {
                std::lock_guard held(state->lock);
                state->streams.erase(key);
            }
            g_connections.fetch_sub(1);
            base::log::warn(kServerTarget, "control connection closed: no thread to serve it");
        }
    }
}

}  // namespace

void Server::stop() {
    {
        std::lock_guard held(state_->lock);
        if (state_->stopping) return;
        state_->stopping = true;
        // A shut listening socket wakes accept with an error; a shut stream wakes its read and its wait.
        if (state_->listening >= 0) ::shutdown(state_->listening, SHUT_RDWR);
    }
    state_->listener.join_all();
    {
        std::lock_guard held(state_->lock);
        for (const auto& [key, stream] : state_->streams) ::shutdown(stream->get(), SHUT_RDWR);
    }
    state_->connections.join_all();
}

std::size_t Server::threads() const { return state_->connections.count(); }

std::expected<Listener, std::string> bind_loopback(std::uint16_t port) {
    base::Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return std::unexpected(os_text(errno));
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 128) != 0)
        return std::unexpected(os_text(errno));
    socklen_t length = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::unexpected(os_text(errno));
    return Listener{std::move(socket), ntohs(address.sin_port)};
}

Started start(std::uint16_t port, std::shared_ptr<velmora_ui::Repainter> repainter) {
    auto [sender, receiver] = base::channel<velmora_ui::control::ControlRequest>();
    auto listener = bind_loopback(port);
    if (!listener) {
        std::fprintf(stderr, "velmora: control server failed to bind 127.0.0.1:%u: %s\n", unsigned{port},
                     listener.error().c_str());
        return Started{std::move(receiver), nullptr};
    }
    const std::uint16_t bound = listener->port;
    auto server = spawn(std::move(*listener), std::move(sender), std::move(repainter));
    if (!server) {
        base::log::error(kServerTarget, "control server: no thread for the listener; the control channel is off");
        return Started{std::move(receiver), nullptr};
    }
    std::fprintf(stderr, "velmora: control server listening on 127.0.0.1:%u\n", unsigned{bound});
    return Started{std::move(receiver), std::move(server)};
}

std::unique_ptr<Server> spawn(Listener listener, RequestSender requests,
                              std::shared_ptr<velmora_ui::Repainter> repainter) {
    auto state = std::make_shared<Server::State>();
    state->listening = listener.socket.get();
    auto shared = std::make_shared<Listener>(std::move(listener));
    const bool started = state->listener.start(
        [shared, state, requests = std::move(requests), repainter = std::move(repainter)]() mutable {
            accept_loop(std::move(*shared), std::move(requests), std::move(repainter), state);
        },
        "velmora-listen");
    if (!started) return nullptr;
    return std::make_unique<Server>(std::move(state));
}

void serve(base::Fd stream, RequestSender requests, const std::shared_ptr<velmora_ui::Repainter>& repainter) {
    const int fd = stream.get();
    base::Fd duplicate(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!duplicate) return;
    LineReader reader(duplicate.get());
    std::string line;
    while (true) {
        switch (reader.read_line(line, kMostLineBytes + 1)) {
            case LineReader::Got::Closed: return;
            case LineReader::Got::Failed: write_line_failure(fd, os_text(reader.error())); return;
            case LineReader::Got::TooLong:
                write_line_failure(fd, fmt::format("request line longer than {} bytes; closing the connection",
                                                   kMostLineBytes));
                return;
            case LineReader::Got::Line: break;
        }
        if (!base::utf8::is_valid(line)) {
            write_line_failure(fd, "not a control request (invalid UTF-8); closing the connection");
            return;
        }
        const std::string_view trimmed = base::utf8::trim_white_space(line);
        if (trimmed.empty()) continue;
        auto value = base::json::parse(trimmed);
        if (!value) {
            write_line_failure(fd, fmt::format("bad JSON ({}); expected one JSON request object per line; "
                                               "closing the connection",
                                               value.error().text()));
            return;
        }
        const base::json::Object* object = value->if_object();
        if (object == nullptr) {
            write_line_failure(fd, "not a control request (expected a JSON object); closing the connection");
            return;
        }
        const base::json::Value* method = object->find("method");
        if (method == nullptr || !method->is_string()) {
            write_line_failure(fd, "not a control request (missing string `method`); closing the connection");
            return;
        }
        const base::json::Value* id_member = object->find("id");
        base::json::Value id = id_member != nullptr ? *id_member : base::json::Value();
        const base::json::Value* params = object->find("params");
        auto [request, replies] = velmora_ui::control::ControlRequest::create(
            method->as_string(), params != nullptr ? *params : base::json::Value(base::json::Object{}));
        const std::shared_ptr<std::atomic<bool>> gone = request.gone;

        {
            UnwrittenReply unwritten;
            if (!requests.send(std::move(request))) return;  // the UI side has gone away
            if (repainter) repainter->request_repaint();
            // A client gone while its request waits or runs cancels it.
            std::optional<base::json::Value> reply = await_reply(fd, replies, *gone);
            if (!reply) return;
            if (base::json::Object* fields = reply->if_object()) fields->insert_or_assign("id", std::move(id));
            if (!write_reply(fd, *reply)) {
                gone->store(true);
                return;
            }
        }
    }
}

std::expected<uid_t, std::string> peer_uid(int stream) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t local_length = sizeof local;
    socklen_t peer_length = sizeof peer;
    if (::getsockname(stream, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
        ::getpeername(stream, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
        return std::unexpected(os_text(errno));
    if (local.sin_family != AF_INET || peer.sin_family != AF_INET)
        return std::unexpected(std::string("not an IPv4 connection"));

    base::Fd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag) return std::unexpected("socket diagnostics: " + os_text(errno));
    // The peer's own socket: its local end is our peer, its remote end us.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_INET;
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0U;
    query.request.id.idiag_sport = peer.sin_port;
    query.request.id.idiag_dport = local.sin_port;
    query.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    query.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &query, sizeof query, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
        return std::unexpected("socket diagnostics: " + os_text(errno));

    alignas(nlmsghdr) char answer[8192];
    while (true) {
        const ssize_t got = ::recv(diag.get(), answer, sizeof answer, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected("socket diagnostics: " + os_text(errno));
        }
        auto left = static_cast<unsigned>(got);
        for (auto* header = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                return std::unexpected("socket diagnostics: " + os_text(-failure->error));
            }
            if (header->nlmsg_type == NLMSG_DONE) return std::unexpected(std::string("socket diagnostics: no such socket"));
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            return static_cast<uid_t>(found->idiag_uid);
        }
        if (got == 0) return std::unexpected(std::string("socket diagnostics: no answer"));
    }
}

unsigned connections() { return g_connections.load(); }

void wait_for_replies(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (g_unwritten_replies.load() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace velmora::control_server
