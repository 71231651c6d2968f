#include "chat_test_server/chat_test_server.hpp"

#include <asio.hpp>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "test_support.hpp"

namespace fennick::testing {
namespace {

using asio::ip::tcp;

// Only the header fields that the server uses or records.
struct RequestHead {
    size_t content_length = 0;
    std::string authorization;
    std::string content_type;
    bool expect_continue = false;
};

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps std::tolower away from negative char values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The header fields the tests look at; the request line is not checked.
RequestHead parse_head(std::string_view head) {
    RequestHead r;
    // The first CRLF ends the request line, which is skipped; each pass then takes the next line,
    // or the rest of the head once no CRLF is left.
    size_t end = head.find("\r\n");
    while (end != std::string_view::npos) {
        const size_t start = end + 2;
        end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
        const size_t colon = line.find(':');
        // Lines without a colon, such as the empty lines that end the head, are skipped.
        if (colon == std::string_view::npos) continue;
        const std::string name = lower(trimmed(line.substr(0, colon)));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (name == "content-length") {
            // A value that is not a number parses as 0, so the body is taken as empty.
            r.content_length = std::strtoul(std::string(value).c_str(), nullptr, 10);
        } else if (name == "authorization") {
            r.authorization = value;
        } else if (name == "content-type") {
            r.content_type = value;
        } else if (name == "expect") {
            // Only the exact value "100-continue", in any case, asks for the interim answer.
            r.expect_continue = lower(value) == "100-continue";
        }
    }
    return r;
}

// Reason phrases for the statuses the tests use; any other status gets "Status".
const char* reason_of(int status) {
    switch (status) {
        case 200: return "OK";
        case 401: return "Unauthorized";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

// Shared between the test thread and the io thread; every field below mutex is read or changed
// only under it.
struct ChatTestServer::State {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    unsigned short port = 0;
    std::thread thread;

    std::mutex mutex;
    int status = 200;
    std::string reply;
    bool hang = false;
    std::vector<Seen> seen;
    std::vector<std::function<void()>> held;
};

namespace {

// One request on one connection, closed after the answer.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(ChatTestServer& server, ChatTestServer::State& state, tcp::socket socket)
        : server_(server), state_(state), socket_(std::move(socket)) {}

    void start() {
        asio::async_read_until(socket_, buffer_, "\r\n\r\n", [self = shared_from_this()](std::error_code ec, size_t n) {
            // On a read error the Connection is dropped with its last shared pointer.
            if (ec) return;
            const auto data = self->buffer_.data();
            const std::string head(asio::buffers_begin(data),
                                   asio::buffers_begin(data) + static_cast<std::ptrdiff_t>(n));
            // async_read_until may read past the blank line; n ends at the delimiter, so the bytes
            // after it stay in buffer_ as the start of the body.
            self->buffer_.consume(n);
            self->head_ = parse_head(head);
            // A client that sent Expect: 100-continue waits for the interim answer before sending
            // its body.
            if (!self->head_.expect_continue) return self->read_body();
            static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(self->socket_, asio::buffer(go_on.data(), go_on.size()),
                              [self](std::error_code write_ec, size_t) {
                                  if (!write_ec) self->read_body();
                              });
        });
    }

private:
    void read_body() {
        const size_t have = buffer_.size();
        // For example, with Content-Length 500 and 200 bytes already buffered, exactly 300 more
        // are read.
        if (have >= head_.content_length) return on_body();
        asio::async_read(socket_, buffer_, asio::transfer_exactly(head_.content_length - have),
                         [self = shared_from_this()](std::error_code ec, size_t) {
                             if (!ec) self->on_body();
                         });
    }

    void on_body() {
        const auto data = buffer_.data();
        std::string body(asio::buffers_begin(data),
                         asio::buffers_begin(data) + static_cast<std::ptrdiff_t>(head_.content_length));
        std::unique_lock lock(state_.mutex);
        state_.seen.push_back({std::move(body), head_.authorization, head_.content_type});
        // While holding, the request is still recorded but its answer waits in held. The closure
        // keeps the Connection alive through its shared pointer, and waiting goes up now and back
        // down when the closure runs.
        if (state_.hang) {
            ++server_.waiting;
            state_.held.push_back([self = shared_from_this()] {
                --self->server_.waiting;
                self->respond();
            });
            return;
        }
        // respond locks the mutex again, and std::mutex is not recursive, so the lock must be
        // released first.
        lock.unlock();
        respond();
    }

    void respond() {
        std::string body;
        int status = 0;
        {
            std::lock_guard lock(state_.mutex);
            body = state_.reply;
            status = state_.status;
        }
        // With truncate_body, the header promises 100 bytes more than are sent, so the client sees
        // the body end early when the connection closes.
        const size_t promised = body.size() + (server_.truncate_body ? 100 : 0);
        // The shared pointer is captured by the write handler, which keeps the buffer alive until
        // the asynchronous write finishes.
        auto out = std::make_shared<std::string>("HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) +
                                                 "\r\nContent-Type: application/json\r\nContent-Length: " +
                                                 std::to_string(promised) + "\r\nConnection: close\r\n\r\n" + body);
        // The socket is shut down and closed whether or not the write succeeded, matching
        // Connection: close.
        asio::async_write(socket_, asio::buffer(*out), [self = shared_from_this(), out](std::error_code, size_t) {
            std::error_code ignored;
            self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
            self->socket_.close(ignored);
        });
    }

    ChatTestServer& server_;
    ChatTestServer::State& state_;
    tcp::socket socket_;
    asio::streambuf buffer_;
    RequestHead head_;
};

// Each accepted socket starts its Connection and then arms the next accept; an error, such as a
// closed acceptor, ends the loop.
void accept_next(ChatTestServer& server, ChatTestServer::State& state) {
    state.acceptor.async_accept([&server, &state](std::error_code ec, tcp::socket socket) {
        if (ec) return;
        std::make_shared<Connection>(server, state, std::move(socket))->start();
        accept_next(server, state);
    });
}

}  // namespace

ChatTestServer::ChatTestServer() : state_(std::make_unique<State>()) {
    // A proxy from the environment must not stand between the client and this server.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* old = std::getenv(name);
        std::string value = old != nullptr && *old != '\0' ? std::string(old) + ",127.0.0.1" : "127.0.0.1";
        set_env(name, value);
    }
    const tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(local.protocol());
    state_->acceptor.bind(local);
    state_->acceptor.listen();
    // Port 0 lets the system choose, so the real port is read back for url.
    state_->port = state_->acceptor.local_endpoint().port();
    accept_next(*this, *state_);
    // The accept is queued before run starts, so run has work and does not return at once.
    state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

ChatTestServer::~ChatTestServer() {
    // Release clears hang and posts the held responders. The acceptor is then closed on the io
    // thread by a posted handler, the loop is stopped and its thread joined.
    release();
    asio::post(state_->io, [state = state_.get()] {
        std::error_code ignored;
        state->acceptor.close(ignored);
    });
    state_->io.stop();
    state_->thread.join();
}

std::string ChatTestServer::url() const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + "/chat/completions";
}

// The connect timeout is fixed at 2 s; only the total timeout comes from the caller.
ChatOptions ChatTestServer::options(std::chrono::milliseconds total_timeout) const {
    ChatOptions options;
    options.endpoint = url();
    options.connect_timeout = std::chrono::seconds(2);
    options.total_timeout = total_timeout;
    return options;
}

// respond reads status and reply when it writes, so a change here also applies to answers that are
// held and released later.
void ChatTestServer::answer(int code, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->status = code;
    state_->reply = std::move(body);
}

void ChatTestServer::hold() {
    std::lock_guard lock(state_->mutex);
    state_->hang = true;
}

void ChatTestServer::release() {
    std::vector<std::function<void()>> held;
    {
        std::lock_guard lock(state_->mutex);
        state_->hang = false;
        // The held responders are swapped out under the lock and posted outside it, so each runs
        // on the io thread.
        held.swap(state_->held);
    }
    for (auto& answer_now : held) asio::post(state_->io, std::move(answer_now));
}

std::vector<ChatTestServer::Seen> ChatTestServer::requests() {
    std::lock_guard lock(state_->mutex);
    // A copy is returned under the lock, so the caller may read it while the io thread adds more.
    return state_->seen;
}

}  // namespace fennick::testing
