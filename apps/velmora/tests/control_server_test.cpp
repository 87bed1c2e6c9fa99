// The control server's listener, connections and line protocol, driven over
// real loopback sockets with a stand-in UI thread that answers requests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "apps/velmora/control_server.hpp"
#include "apps/velmora/tests/helpers.hpp"
#include "base/cancel.hpp"
#include "base/json/parse.hpp"
#include "base/testing/log_capture.hpp"
#include "base/utf8.hpp"

namespace {

using namespace std::chrono_literals;
using base::json::Object;
using base::json::Value;
namespace server = velmora::control_server;

// A connected client socket that reads whole lines.
class LineClient {
public:
    // Connects a new socket, or the given one, to the port on 127.0.0.1.
    explicit LineClient(std::uint16_t port, base::Fd socket = base::Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)))
        : fd_(std::move(socket)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    [[nodiscard]] bool connected() const { return connected_; }

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    void finish_sending() { ::shutdown(fd_.get(), SHUT_WR); }
    // Closes the socket the ordinary way: end-of-file, and a reset for
    // whatever arrives afterwards.
    void close() { fd_.reset(); }
    // Closes the connection at once, with a reset: how a client that ends
    // with unread bytes, or is cut off, leaves.
    void abort() {
        const linger at_once{1, 0};
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
        fd_.reset();
    }

    // The next line without its line feed; nothing when the connection
    // closed or no line came within the wait.
    std::optional<std::string> line(std::chrono::milliseconds wait = 20s) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (true) {
            if (auto feed = buffer_.find('\n'); feed != std::string::npos) {
                std::string found = buffer_.substr(0, feed);
                buffer_.erase(0, feed + 1);
                return found;
            }
            if (closed_) return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd ready{fd_.get(), POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[65536];
            const ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
            if (got <= 0) {
                closed_ = true;
            } else {
                buffer_.append(chunk, static_cast<std::size_t>(got));
            }
        }
    }
    // Whether the server closed the connection (within the wait) with nothing more to read.
    bool closed_by_server(std::chrono::milliseconds wait = 20s) { return !line(wait) && closed_; }

    std::string request(std::string_view text) {
        send(text);
        return line().value_or("<no reply>");
    }

private:
    base::Fd fd_;
    bool connected_ = false;
    bool closed_ = false;
    std::string buffer_;
};

// A listener on a free port and a UI thread that answers: "echo" with its
// parameters, "drop" by dropping the reply channel, "late" after a pause,
// "stamp" with an object that has an `id` of its own, "bare" with a number,
// "raw" with an error that quotes bytes that are not UTF-8, "work" after long
// work (params `ms`) that stops, or is not started, when its client goes, as
// the UI thread serves requests, with whether it was stopped.
class ServerFixture : public testing::Test {
protected:
    void SetUp() override {
        auto listener = server::bind_loopback(0);
        ASSERT_TRUE(listener) << listener.error();
        port_ = listener->port;
        ASSERT_NE(port_, 0);
        auto [sender, receiver] = base::channel<velmora_ui::control::ControlRequest>();
        server_ = server::spawn(std::move(*listener), std::move(sender), nullptr);
        ASSERT_TRUE(server_);
        ui_ = std::thread([this, requests = std::move(receiver)]() mutable {
            while (!stop_.load()) {
                auto next = requests.recv_for(10ms);
                auto* request = std::get_if<velmora_ui::control::ControlRequest>(&next);
                if (request == nullptr) continue;
                answer(*request);
            }
        });
    }
    void TearDown() override {
        if (server_) server_->stop();
        stop_.store(true);
        if (ui_.joinable()) ui_.join();
    }

    void answer(velmora_ui::control::ControlRequest& request) {
        if (request.method == "drop") {
            std::lock_guard held(dropped_lock_);
            dropped_ = request.gone;
            return;
        }
        if (request.method == "work") {
            if (request.gone->load()) {
                ++stopped_work_;
                return;
            }
            base::cancel::RequestScope scope(request.gone.get());
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(request.params.find("ms")->as_u64());
            while (!base::cancel::ending() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
            stopped_work_ += base::cancel::ending() ? 1 : 0;
            request.reply.send(velmora_ui::control::ok(Object{{"stopped", base::cancel::ending()}}));
            return;
        }
        if (request.method == "hold") {
            held_requests_.push_back(std::move(request));  // answered never: its connection waits
            ++held_;
            return;
        }
        if (request.method == "late") std::this_thread::sleep_for(50ms);
        if (request.method == "stamp") {
            request.reply.send(Object{{"id", "mine"}, {"ok", true}, {"result", 1}});
        } else if (request.method == "bare") {
            request.reply.send(Value(5));
        } else if (request.method == "raw") {
            request.reply.send(Object{{"ok", false}, {"error", "no tag \xff\xfe<b\xc3>: \xe2\x82"}, {"z\xc0", "\xf0\x9f\x98\x80"}});
        } else {
            request.reply.send(velmora_ui::control::ok(Object{{"method", request.method}, {"params", request.params}}));
        }
    }

    // The flag of the last request whose reply channel was dropped.
    [[nodiscard]] bool dropped_marked() {
        std::lock_guard held(dropped_lock_);
        return dropped_ && dropped_->load();
    }

    std::mutex dropped_lock_;
    std::shared_ptr<std::atomic<bool>> dropped_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> stopped_work_{0};
    std::atomic<int> held_{0};
    std::vector<velmora_ui::control::ControlRequest> held_requests_;
    std::thread ui_;
    std::unique_ptr<server::Server> server_;
};

TEST_F(ServerFixture, AnswersEachLineInOrderWithItsId) {
    LineClient client(port_);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.request("{\"method\":\"echo\"}\n"),
              R"({"id":null,"ok":true,"result":{"method":"echo","params":{}}})");
    EXPECT_EQ(client.request("  {\"method\":\"echo\",\"params\":null,\"id\":\"a\"}\r\n"),
              R"({"id":"a","ok":true,"result":{"method":"echo","params":null}})");
    // Blank lines and lines of white space get no reply.
    client.send("\n\r\n \t\n\xe3\x80\x80\n");
    EXPECT_EQ(client.request("{\"method\":\"echo\",\"id\":{\"n\":[1,2]},\"params\":[3]}\n"),
              R"({"id":{"n":[1,2]},"ok":true,"result":{"method":"echo","params":[3]}})");
    EXPECT_EQ(client.request("{\"id\":[true],\"method\":\"stamp\",\"extra\":1}\n"), R"({"id":[true],"ok":true,"result":1})");
    EXPECT_EQ(client.request("{\"method\":\"bare\",\"id\":1}\n"), "5");
    // A reply channel dropped without a reply: timeout, and the next line is still read.
    EXPECT_EQ(client.request("{\"method\":\"drop\",\"id\":2}\n"), R"({"error":"timeout","id":2,"ok":false})");
    // A request answered "timeout" is marked as given up: its work stops and changes nothing.
    EXPECT_TRUE(dropped_marked());
    // Two requests in one write come back in order.
    client.send("{\"method\":\"late\",\"id\":3}\n{\"method\":\"echo\",\"id\":4}\n");
    EXPECT_EQ(client.line().value_or("").substr(0, 8), R"({"id":3,)");
    EXPECT_EQ(client.line().value_or("").substr(0, 8), R"({"id":4,)");
    // A last line without a line feed before the client stops sending.
    client.send("{\"method\":\"echo\",\"id\":5}");
    client.finish_sending();
    EXPECT_EQ(base::utf8::trim_white_space(client.line().value_or("")).substr(0, 8), R"({"id":5,)");
    EXPECT_TRUE(client.closed_by_server());
}

TEST_F(ServerFixture, AClientThatGoesCancelsItsRequestAndOneThatStopsSendingIsAnswered) {
    // Gone while its request runs, with a reset or with a plain close: the
    // work stops, and the next client is answered while the work would still run.
    const std::pair<const char*, void (LineClient::*)()> leavings[] = {{"reset", &LineClient::abort},
                                                                       {"close", &LineClient::close}};
    int stopped = 0;
    for (const auto& [how, leave] : leavings) {
        SCOPED_TRACE(how);
        LineClient leaving(port_);
        ASSERT_TRUE(leaving.connected());
        leaving.send("{\"method\":\"work\",\"params\":{\"ms\":30000}}\n");
        std::this_thread::sleep_for(200ms);
        (leaving.*leave)();
        LineClient next(port_);
        ASSERT_TRUE(next.connected());
        next.send("{\"method\":\"echo\",\"id\":1}\n");
        EXPECT_EQ(next.line(10s).value_or("<no reply>").substr(0, 8), R"({"id":1,)");
        EXPECT_EQ(stopped_work_.load(), ++stopped);
    }
    // Only stopped sending: the work runs to its end and the reply arrives,
    // after the spaces that asked whether the client was still there.
    LineClient reading(port_);
    ASSERT_TRUE(reading.connected());
    reading.send("{\"method\":\"work\",\"params\":{\"ms\":600},\"id\":2}\n");
    reading.finish_sending();
    const std::string reply = reading.line().value_or("<no reply>");
    const std::size_t leading = reply.find_first_not_of(' ');
    EXPECT_GT(leading, 0U) << reply;
    EXPECT_EQ(reply.substr(std::min(leading, reply.size())), R"({"id":2,"ok":true,"result":{"stopped":false}})");
    auto parsed = base::json::parse(reply);
    ASSERT_TRUE(parsed) << reply;
    EXPECT_EQ(parsed->find("id")->as_u64(), 2U);
    EXPECT_TRUE(reading.closed_by_server());
    EXPECT_EQ(stopped_work_.load(), stopped);
}

TEST_F(ServerFixture, RepliesAreUtf8WithBadBytesReplaced) {
    LineClient client(port_);
    ASSERT_TRUE(client.connected());
    const std::string line = client.request("{\"method\":\"raw\",\"id\":7}\n");
    EXPECT_TRUE(base::utf8::is_valid(line)) << line;
    const std::string fffd = "\xef\xbf\xbd";
    EXPECT_EQ(line, "{\"error\":\"no tag " + fffd + fffd + "<b" + fffd + ">: " + fffd + fffd +
                        "\",\"id\":7,\"ok\":false,\"z" + fffd + "\":\"\xf0\x9f\x98\x80\"}");
    auto parsed = base::json::parse(line);
    ASSERT_TRUE(parsed) << line;
    // The connection goes on.
    EXPECT_EQ(client.request("{\"method\":\"bare\",\"id\":8}\n"), "5");
}

TEST_F(ServerFixture, LinesThatAreNoRequestCloseTheConnection) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[1]\n", "not a control request (expected a JSON object); closing the connection"},
        {"\"text\"\n", "not a control request (expected a JSON object); closing the connection"},
        {"{}\n", "not a control request (missing string `method`); closing the connection"},
        {"{\"method\":5}\n", "not a control request (missing string `method`); closing the connection"},
        {"{\"method\":\"a\\xff\"}\n", ""},
        {"{\"method\":\"\xff\"}\n", "not a control request (invalid UTF-8); closing the connection"},
    };
    for (const auto& [bytes, error] : cases) {
        LineClient client(port_);
        const std::string reply = client.request(bytes);
        if (error.empty()) {
            EXPECT_TRUE(reply.starts_with("{\"error\":\"bad JSON (")) << reply;
        } else {
            EXPECT_EQ(reply, fmt::format(R"({{"error":"{}","ok":false}})", error)) << bytes;
        }
        EXPECT_TRUE(client.closed_by_server()) << bytes;
    }
    LineClient two(port_);
    const std::string reply = two.request("{\"method\":\"echo\"} {\"method\":\"echo\"}\n");
    EXPECT_TRUE(reply.starts_with(R"({"error":"bad JSON ()")) << reply;
    EXPECT_TRUE(reply.ends_with(R"(); expected one JSON request object per line; closing the connection","ok":false})"))
        << reply;
    EXPECT_TRUE(two.closed_by_server());
}

TEST_F(ServerFixture, LinesUpToTheLimitAreRead) {
    const std::string head = R"({"method":"echo","id":"full"})";
    std::string exact = head + std::string(server::kMostLineBytes - head.size() - 1, ' ') + "\r\n";
    ASSERT_EQ(exact.size(), server::kMostLineBytes + 1);
    LineClient client(port_);
    EXPECT_EQ(client.request(exact).substr(0, 13), R"({"id":"full",)");

    std::string over = head + std::string(server::kMostLineBytes - head.size() + 1, ' ') + "\n";
    EXPECT_EQ(client.request(over),
              R"({"error":"request line longer than 4194304 bytes; closing the connection","ok":false})");
    EXPECT_TRUE(client.closed_by_server());
}

TEST_F(ServerFixture, TheSeventeenthConnectionIsTurnedAway) {
    ASSERT_TRUE(shell_test::wait_until([] { return server::connections() == 0; }, 20s));
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<LineClient>(port_));
        ASSERT_EQ(clients.back()->request("{\"method\":\"echo\",\"id\":1}\n").substr(0, 7), R"({"id":1)") << i;
    }
    LineClient extra(port_);
    EXPECT_EQ(extra.line(), R"({"error":"too many control connections","ok":false})");
    EXPECT_TRUE(extra.closed_by_server());
    // Idle extra connections that send nothing are each answered and closed
    // at once: the listener waits on none of them (it once lingered a second
    // on each, so the eighth waited seven seconds).
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<LineClient>> idle;
    for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<LineClient>(port_));
    for (auto& client : idle) {
        EXPECT_EQ(client->line(), R"({"error":"too many control connections","ok":false})");
        EXPECT_TRUE(client->closed_by_server());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    // Once one of the sixteen has gone, a new connection is served again.
    clients.pop_back();
    ASSERT_TRUE(shell_test::wait_until([] { return server::connections() < 16; }, 20s));
    LineClient again(port_);
    EXPECT_EQ(again.request("{\"method\":\"echo\",\"id\":2}\n").substr(0, 7), R"({"id":2)");
}

TEST_F(ServerFixture, ATakenPortCannotBeBound) {
    auto second = server::bind_loopback(port_);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Address already in use");
}

TEST_F(ServerFixture, PeersOfAnotherUserAreClosedAtOnce) {
    // The owner of a connection as the kernel reports it.
    auto probe = server::bind_loopback(0);
    ASSERT_TRUE(probe);
    LineClient mine(probe->port);
    base::Fd accepted(::accept(probe->socket.get(), nullptr, nullptr));
    ASSERT_TRUE(accepted);
    auto owner = server::peer_uid(accepted.get());
    ASSERT_TRUE(owner) << owner.error();
    EXPECT_EQ(*owner, ::geteuid());

    if (::geteuid() != 0) GTEST_SKIP() << "another user's connection needs root to make";
    // A socket belongs to the user who made it.
    ASSERT_EQ(::seteuid(65534), 0);
    base::Fd foreign(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::seteuid(0), 0);
    ASSERT_TRUE(foreign);
    base::testing::LogCapture log;
    LineClient stranger(port_, std::move(foreign));
    ASSERT_TRUE(stranger.connected());
    stranger.send("{\"method\":\"echo\"}\n");
    EXPECT_TRUE(stranger.closed_by_server());
    // Further attempts of the same user within the minute are refused without another line in the log.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(::seteuid(65534), 0);
        base::Fd again(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(::seteuid(0), 0);
        LineClient retry(port_, std::move(again));
        ASSERT_TRUE(retry.connected());
        EXPECT_TRUE(retry.closed_by_server());
    }
    const auto refusals = log.lines_at(base::log::Level::Warn);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find("control connection refused: it belongs to user 65534"), std::string::npos) << refusals[0];
    // The same user is still served.
    LineClient friendly(port_);
    EXPECT_EQ(friendly.request("{\"method\":\"echo\",\"id\":1}\n").substr(0, 7), R"({"id":1)");
}

TEST_F(ServerFixture, StoppingWakesEveryConnectionThreadAndJoinsIt) {
    // One connection between requests, one in the middle of a line, one waiting for a reply that never comes.
    LineClient idle(port_);
    LineClient partway(port_);
    LineClient waiting(port_);
    ASSERT_TRUE(idle.connected() && partway.connected() && waiting.connected());
    EXPECT_EQ(idle.request("{\"method\":\"echo\",\"id\":1}\n").substr(0, 7), R"({"id":1)");
    partway.send("{\"method\":\"ec");
    waiting.send("{\"method\":\"hold\",\"id\":2}\n");
    // Each of them is being served by now: the waiting one's request reached the UI side.
    for (int i = 0; i < 2000 && held_.load() == 0; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(held_.load(), 1);
    EXPECT_EQ(server_->threads(), 3U);
    // A stop that left a thread blocked would never return: it is watched from here.
    auto stopped = std::async(std::launch::async, [this] { server_->stop(); });
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready) << "a connection thread was not woken";
    EXPECT_EQ(server_->threads(), 0U);
    EXPECT_EQ(server::connections(), 0U);
    EXPECT_TRUE(idle.closed_by_server());
    EXPECT_TRUE(partway.closed_by_server());
    EXPECT_TRUE(waiting.closed_by_server());
    // Nothing is accepted afterwards.
    LineClient late(port_);
    EXPECT_FALSE(late.connected() && late.request("{\"method\":\"echo\"}\n").starts_with("{"));
}

TEST(ControlServer, ConnectionsCloseWhenTheUiIsGone) {
    auto listener = server::bind_loopback(0);
    ASSERT_TRUE(listener);
    const std::uint16_t port = listener->port;
    auto [sender, receiver] = base::channel<velmora_ui::control::ControlRequest>();
    auto running = server::spawn(std::move(*listener), std::move(sender), nullptr);
    ASSERT_TRUE(running);
    { auto gone = std::move(receiver); }
    LineClient client(port);
    client.send("{\"method\":\"echo\"}\n");
    EXPECT_TRUE(client.closed_by_server());
    server::wait_for_replies(5s);
}

}  // namespace
