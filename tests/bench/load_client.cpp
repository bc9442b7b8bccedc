// load_client: keeps N connections busy against a server that answers one
// request per connection and then closes, as the programs do: connect, send
// the request, read to the close, again.
//
//   load_client [--host 127.0.0.1] [--port 80] [--concurrency N]
//               (--duration SECONDS | --count REQUESTS)
//               (--request TEXT | --request-file FILE) [--expect-bytes B]
//               [--timeout-ms T] [--interval-ms M] [--send-times]
//
// TEXT may spell CR and LF as \r and \n. A request counts as failed when the
// connection is refused, reset or timed out (default 10 s), and as short when
// the answer has fewer than B bytes. Latency runs from the connect call to the
// close. --interval-ms pauses each connection that long between requests;
// --send-times prints "sent <ms since 1970>" when each request is written, on
// the system clock, for setting against another program's log.
//
// The last line of the output is one JSON object with the figures.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Filled by parseOptions. Exactly one of durationSeconds and count must be positive, and an
// expectBytes of -1 turns the short check off.
struct Options {
    std::string host = "127.0.0.1";
    int port = 80;
    int concurrency = 1;
    double durationSeconds = 0;
    long count = 0;
    std::string request;
    long expectBytes = -1;
    int timeoutMs = 10'000;
    int intervalMs = 0;
    bool sendTimes = false;
};

// Exits with 2, which keeps a bad invocation apart from a run with no answer, which exits with 1.
[[noreturn]] void usage(const char* problem) {
    std::fprintf(stderr,
                 "load_client: %s\n"
                 "usage: load_client [--host H] [--port P] [--concurrency N] (--duration S | --count K)\n"
                 "                   (--request TEXT | --request-file FILE) [--expect-bytes B]\n"
                 "                   [--timeout-ms T] [--interval-ms M] [--send-times]\n",
                 problem);
    std::exit(2);
}

// A backslash before r, n or t gives CR, LF or tab. Before any other character it gives that
// character, so two backslashes give one, and a backslash at the very end stays.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--send-times") {
            options.sendTimes = true;
            continue;
        }
        // Every option but --send-times takes the next argument as its value. A later option
        // overrides an earlier one, and --request and --request-file fill the same field.
        if (i + 1 >= argc) usage(("no value for " + name).c_str());
        const char* value = argv[++i];
        if (name == "--host") options.host = value;
        else if (name == "--port") options.port = std::atoi(value);
        else if (name == "--concurrency") options.concurrency = std::atoi(value);
        else if (name == "--duration") options.durationSeconds = std::atof(value);
        else if (name == "--count") options.count = std::atol(value);
        else if (name == "--request") options.request = unescape(value);
        else if (name == "--request-file") {
            std::ifstream file(value, std::ios::binary);
            if (!file) usage((std::string("cannot read ") + value).c_str());
            options.request.assign(std::istreambuf_iterator<char>(file), {});
        } else if (name == "--expect-bytes") options.expectBytes = std::atol(value);
        else if (name == "--timeout-ms") options.timeoutMs = std::atoi(value);
        else if (name == "--interval-ms") options.intervalMs = std::atoi(value);
        else usage(("unknown option " + name).c_str());
    }
    if (options.concurrency < 1) usage("the concurrency must be at least 1");
    // Exactly one of the two must be set: --duration 5 with --count 100 ends here, and so does
    // giving neither.
    if ((options.durationSeconds > 0) == (options.count > 0)) usage("give either a duration or a count");
    if (options.request.empty()) usage("no request");
    return options;
}

// CLOCK_REALTIME, as milliseconds since 1970 with a fraction: the steady clock used for latencies
// cannot be set against another program's log.
double wallClockMs() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One connection slot: idle (waiting out its interval), connecting, or reading.
struct Slot {
    // -1 while the slot is idle; an open socket means a request in flight.
    int fd = -1;
    // True from a connect that returned EINPROGRESS until the socket becomes writable.
    bool connecting = false;
    // Taken before the socket is made, so the latency includes the connect.
    Clock::time_point started;
    // The earliest time a new request may start: the time of release plus the interval.
    Clock::time_point nextStart;
    long answerBytes = 0;
};

class LoadRun {
public:
    // Keeps a reference to options, which must outlive the run. The host is parsed as a dotted
    // IPv4 address, with no name lookup.
    explicit LoadRun(const Options& options) : options_(options), slots_(options.concurrency) {
        address_.sin_family = AF_INET;
        address_.sin_port = htons(static_cast<std::uint16_t>(options.port));
        if (inet_pton(AF_INET, options.host.c_str(), &address_.sin_addr) != 1) usage("the host must be an IPv4 address");
        epoll_ = epoll_create1(0);
        if (epoll_ < 0) {
            std::perror("epoll_create1");
            std::exit(1);
        }
    }
    ~LoadRun() { close(epoll_); }

    void run() {
        begin_ = Clock::now();
        deadline_ = begin_ + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(options_.durationSeconds));
        for (Slot& slot : slots_) slot.nextStart = begin_;
        std::vector<epoll_event> events(slots_.size());
        for (;;) {
            startDueRequests();
            if (finished()) break;
            // No EPOLLET is set, so the wait is level-triggered: a socket left readable is
            // reported again on the next wait.
            const int ready = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), waitMs());
            if (ready < 0 && errno != EINTR) {
                std::perror("epoll_wait");
                std::exit(1);
            }
            // data.u32 carries the slot's index, set when its socket was added.
            for (int i = 0; i < ready; ++i) onReady(slots_[events[i].data.u32]);
            expireTimedOut();
        }
        // Ending at the last answer leaves out the tail spent only waiting for sockets to time
        // out. With no answer at all, lastCompletion_ is still the clock's epoch, so the run ends
        // now.
        end_ = lastCompletion_ > begin_ ? lastCompletion_ : Clock::now();
    }

    void report() const {
        std::vector<std::uint32_t> sorted = latenciesUs_;
        std::sort(sorted.begin(), sorted.end());
        const auto percentileMs = [&](double fraction) {
            if (sorted.empty()) return 0.0;
            // The index is the fraction of the count, rounded down and clamped. With 200
            // latencies, p50 reads index 100 and p99 index 198; with one latency, every percentile
            // is that one.
            const std::size_t index = std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * sorted.size()));
            return sorted[index] / 1000.0;
        };
        const double seconds = std::chrono::duration<double>(end_ - begin_).count();
        const double perSecond = seconds > 0 ? static_cast<double>(completed_) / seconds : 0.0;
        const double maxMs = sorted.empty() ? 0.0 : sorted.back() / 1000.0;
        // minBytes_ starts at LONG_MAX, so 0 is printed instead when nothing was answered.
        std::printf("concurrency %d: %ld answered in %.2f s, %.1f req/s, p50 %.3f ms, p99 %.3f ms, max %.3f ms, "
                    "%ld failed, %ld short, answers of %ld to %ld bytes\n",
                    options_.concurrency, completed_, seconds, perSecond, percentileMs(0.50), percentileMs(0.99), maxMs,
                    failed_, short_, completed_ ? minBytes_ : 0, maxBytes_);
        std::printf("{\"concurrency\":%d,\"answered\":%ld,\"failed\":%ld,\"short\":%ld,\"seconds\":%.4f,"
                    "\"requestsPerSecond\":%.2f,\"p50Ms\":%.4f,\"p99Ms\":%.4f,\"maxMs\":%.4f,"
                    "\"minAnswerBytes\":%ld,\"maxAnswerBytes\":%ld}\n",
                    options_.concurrency, completed_, failed_, short_, seconds, perSecond, percentileMs(0.50),
                    percentileMs(0.99), maxMs, completed_ ? minBytes_ : 0, maxBytes_);
    }

    bool anyAnswered() const { return completed_ > 0; }

private:
    bool mayStartMore(Clock::time_point now) const {
        // In count mode every start counts, failed ones too, so a run makes exactly count
        // attempts; otherwise starts stop at the deadline.
        return options_.count > 0 ? started_ < options_.count : now < deadline_;
    }

    bool finished() const {
        // After the last start, the run still waits until every open socket has answered, failed
        // or timed out.
        if (mayStartMore(Clock::now())) return false;
        return std::none_of(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.fd >= 0; });
    }

    int waitMs() const {
        // Short enough to start idle slots on time and to notice timeouts.
        return options_.intervalMs > 0 ? 1 : 50;
    }

    void startDueRequests() {
        const auto now = Clock::now();
        for (std::uint32_t index = 0; index < slots_.size(); ++index) {
            Slot& slot = slots_[index];
            if (slot.fd < 0 && now >= slot.nextStart && mayStartMore(now)) start(slot, index);
        }
    }

    void start(Slot& slot, std::uint32_t index) {
        // Counted before the socket is made, so a socket that cannot be made still uses up one of
        // the count.
        ++started_;
        slot.started = Clock::now();
        slot.answerBytes = 0;
        slot.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (slot.fd < 0) return fail(slot);
        const int on = 1;
        // TCP_NODELAY sends the small request at once instead of holding it back.
        setsockopt(slot.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        epoll_event event{};
        event.data.u32 = index;
        const int result = connect(slot.fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
        // A connect that finishes at once sends at once and waits for the answer; one still in
        // progress first waits to become writable.
        if (result == 0) {
            if (!sendRequest(slot)) return fail(slot);
            event.events = EPOLLIN;
        } else if (errno == EINPROGRESS) {
            slot.connecting = true;
            event.events = EPOLLOUT;
        } else {
            return fail(slot);
        }
        // Registered after the send. Since the wait is level-triggered, an answer that has already
        // arrived is still reported.
        epoll_ctl(epoll_, EPOLL_CTL_ADD, slot.fd, &event);
    }

    bool sendRequest(Slot& slot) {
        if (options_.sendTimes) std::printf("sent %.3f\n", wallClockMs());
        // MSG_NOSIGNAL turns a write to a reset connection into an error instead of SIGPIPE. Only
        // a send that writes the whole request in one call counts.
        const ssize_t sent = send(slot.fd, options_.request.data(), options_.request.size(), MSG_NOSIGNAL);
        return sent == static_cast<ssize_t>(options_.request.size());
    }

    void onReady(Slot& slot) {
        // Skips a notice for a slot that has no open socket.
        if (slot.fd < 0) return;
        if (slot.connecting) {
            int error = 0;
            socklen_t length = sizeof error;
            // Once a connecting socket is writable, SO_ERROR holds the connect's result, and a
            // nonzero one, such as a refusal, fails the slot.
            getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0 || !sendRequest(slot)) return fail(slot);
            slot.connecting = false;
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u32 = static_cast<std::uint32_t>(&slot - slots_.data());
            epoll_ctl(epoll_, EPOLL_CTL_MOD, slot.fd, &event);
            return;
        }
        char buffer[16 * 1024];
        // Reads until the socket has nothing more for now. A read of 0 bytes is the server's
        // close, which ends the answer. Any error but EAGAIN or EINTR, such as a reset, fails the
        // request.
        for (;;) {
            const ssize_t got = recv(slot.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                slot.answerBytes += got;
                continue;
            }
            if (got == 0) return complete(slot);
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == EINTR) continue;
            return fail(slot);
        }
    }

    void complete(Slot& slot) {
        const auto now = Clock::now();
        lastCompletion_ = now;
        latenciesUs_.push_back(static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - slot.started).count()));
        ++completed_;
        // A short answer still counts as answered. It is also counted as short, and only when
        // --expect-bytes was given.
        if (options_.expectBytes >= 0 && slot.answerBytes < options_.expectBytes) ++short_;
        minBytes_ = std::min(minBytes_, slot.answerBytes);
        maxBytes_ = std::max(maxBytes_, slot.answerBytes);
        release(slot, now);
    }

    void fail(Slot& slot) {
        ++failed_;
        release(slot, Clock::now());
    }

    void release(Slot& slot, Clock::time_point now) {
        if (slot.fd >= 0) close(slot.fd);  // also leaves the epoll set
        slot.fd = -1;
        slot.connecting = false;
        // With no interval, the slot may start again on the loop's next pass.
        slot.nextStart = now + std::chrono::milliseconds(options_.intervalMs);
    }

    void expireTimedOut() {
        // The limit runs from the request's start, so connecting, sending and reading share one
        // timeout. It is checked only after each wait, so it can fire up to one wait late.
        const auto limit = Clock::now() - std::chrono::milliseconds(options_.timeoutMs);
        for (Slot& slot : slots_)
            if (slot.fd >= 0 && slot.started < limit) fail(slot);
    }

    const Options& options_;
    std::vector<Slot> slots_;
    sockaddr_in address_{};
    int epoll_ = -1;
    Clock::time_point begin_, deadline_, end_, lastCompletion_;
    long started_ = 0;
    long completed_ = 0;
    long failed_ = 0;
    long short_ = 0;
    long minBytes_ = LONG_MAX;
    long maxBytes_ = 0;
    // One entry for each answered request, kept for the whole run so that report can sort them.
    std::vector<std::uint32_t> latenciesUs_;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    LoadRun run(options);
    run.run();
    run.report();
    // Exit 0 when any request was answered and 1 when none was; a bad invocation has already left
    // with 2.
    return run.anyAnswered() ? 0 : 1;
}
