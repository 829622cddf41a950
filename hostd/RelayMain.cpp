// virurevor-relay: the stand-in relay. Hosts register under their host
// identifier; a POST of an envelope to /h/<host id>/r is forwarded to the host
// and the host's sealed records are streamed back as they arrive. It never
// holds a key and never sees a plaintext.
//
// Settings: HOSTNAME, PORT (0: any free port); VIRUREVOR_RELAY_TEST_HOOKS=1
// enables POST /__test/faults, GET /__test/stats and POST /__test/reset.

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {
// Where a registered host is reached and who owns its identifier. handleRegister fills it from the
// target URL and the secret, and handleEnvelope copies it out under the relay's lock, so that
// forwarding never touches the map.
struct HostEntry
{
    std::string host;
    int port = 0;
    // SHA-256 of the registration secret. A later registration for the same identifier must hash
    // to the same bytes, or it is refused.
    QByteArray secretHash;
};

// A fault a test asks for: the next matching envelopes get it.
struct Fault
{
    std::string hostID;   // empty: any host
    int status = 0;       // answer this status instead of the host's answer
    std::string body;     // with this body
    int delayMs = 0;      // wait first
    bool forward = false; // deliver to the host first, then answer `status`
    bool drop = false;    // close the connection without an answer
    bool emptyOk = false; // answer 200 with no body
    // When false, a 200 answer goes out without the x-relay-ack-ms header.
    bool ackHeader = true;
    // How many matching envelopes take this fault before it leaves the queue. handleTest stores at
    // least 1.
    int times = 1;
};

// State shared by every handler thread. The maps, the fault queue and health are read and changed
// only under mutex. testHooks is set once in main before the server starts and is read without the
// lock.
struct Relay
{
    std::mutex mutex;
    std::map<std::string, HostEntry> hosts;
    std::deque<Fault> faults;
    std::map<std::string, int> received;  // by host id
    std::map<std::string, int> forwarded; // by host id
    std::map<std::string, int> abandoned; // answers whose client went away mid-way, by host id
    int health = 0;                       // GET /health answered
    bool testHooks = false;

    // Scans the queue in order, and the first fault whose hostID is empty or equal to this host
    // wins. Faults queued for other hosts are passed over and not used up. A copy is returned
    // while the stored one counts down. For example, with times 2 the first call returns a copy
    // and leaves 1, and the second returns it and erases it.
    std::optional<Fault> takeFault(const std::string &hostID)
    {
        std::lock_guard lock(mutex);
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (!it->hostID.empty() && it->hostID != hostID)
                continue;
            Fault taken = *it;
            if (--it->times <= 0)
                faults.erase(it);
            return taken;
        }
        return std::nullopt;
    }
};

// One forwarded exchange: the host's answer flows through here from the
// forwarding thread to the connection of the client.
struct Pipe
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> chunks;
    bool head = false;
    bool finished = false;
    bool failed = false;
    // Set by the client-side writer when a write fails, so the host's content_receiver returns
    // false and stops reading the host's answer.
    bool clientGone = false;
    int status = 0;
};

void answerJson(httplib::Response &res, int status, const QJsonObject &object)
{
    res.status = status;
    res.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

// Error answers carry a body of the form {"error": code}.
void errorCode(httplib::Response &res, int status, const char *code)
{
    answerJson(res, status, QJsonObject{{QStringLiteral("error"), QString::fromLatin1(code)}});
}

// Posts the envelope to the host's /r on a detached thread and returns the pipe at once. The
// thread and the caller share the pipe, so it lives until both let go. The connection timeout is 2
// s and the read timeout is 300 s, which bounds a long streamed answer.
std::shared_ptr<Pipe> forward(const HostEntry &host, const std::string &body)
{
    auto pipe = std::make_shared<Pipe>();
    std::thread([pipe, host, body] {
        httplib::Client client(host.host, host.port);
        client.set_connection_timeout(2, 0);
        client.set_read_timeout(300, 0);
        client.set_tcp_nodelay(true);
        httplib::Request request;
        request.method = "POST";
        request.path = "/r";
        request.body = body;
        request.set_header("Content-Type", "application/octet-stream");
        // Runs when the host's status line arrives, before any body. head tells the waiting
        // handler it may choose between streaming and buffering.
        request.response_handler = [pipe](const httplib::Response &response) {
            std::lock_guard lock(pipe->mutex);
            pipe->status = response.status;
            pipe->head = true;
            pipe->changed.notify_all();
            return true;
        };
        // Queues each piece of body as it arrives. Returning false once the client is gone makes
        // send() abort the read from the host.
        request.content_receiver = [pipe](const char *data, size_t length, uint64_t, uint64_t) {
            std::lock_guard lock(pipe->mutex);
            pipe->chunks.emplace_back(data, length);
            pipe->changed.notify_all();
            return !pipe->clientGone;
        };
        // send() returns whether the exchange ended well or not. finished is set either way, and
        // failed marks an exchange without a result, even when some chunks were already queued.
        const httplib::Result result = client.send(request);
        std::lock_guard lock(pipe->mutex);
        pipe->finished = true;
        pipe->failed = !result;
        pipe->changed.notify_all();
    }).detach();
    return pipe;
}

// Blocks until the forwarding thread is done and then joins every queued chunk. The chunks are
// copied, not popped.
std::string drain(Pipe &pipe)
{
    std::unique_lock lock(pipe.mutex);
    pipe.changed.wait(lock, [&] { return pipe.finished; });
    std::string out;
    for (const std::string &chunk : pipe.chunks)
        out += chunk;
    return out;
}

// Counts the envelope, looks up the host, and applies any test fault. It then forwards and either
// relays a non-200 answer whole or streams a 200 answer chunk by chunk while the host is still
// writing it.
void handleEnvelope(Relay &relay, const httplib::Request &req, httplib::Response &res)
{
    // The start of the ack time. It includes any fault delay as well as the wait for the host's
    // status line.
    const auto started = std::chrono::steady_clock::now();
    const std::string hostID = req.matches[1].str();
    // A copy, taken under the lock, so that a re-registration during forwarding cannot change what
    // this exchange uses.
    std::optional<HostEntry> host;
    {
        std::lock_guard lock(relay.mutex);
        // Counted before anything else, so envelopes for unknown hosts and fault answers also show
        // up in received.
        relay.received[hostID] += 1;
        auto it = relay.hosts.find(hostID);
        if (it != relay.hosts.end())
            host = it->second;
    }
    std::optional<Fault> fault;
    if (relay.testHooks)
        fault = relay.takeFault(hostID);
    // The delay comes before every other effect of the fault, including forwarding.
    if (fault && fault->delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    if (fault && fault->drop) {
        res.status = 200;
        // The provider refuses at its first call, so the declared 4096 bytes are never sent and
        // the connection ends.
        res.set_content_provider(4096, "application/octet-stream", [](size_t, size_t, httplib::DataSink &) { return false; });
        return;
    }
    if (fault && fault->emptyOk) {
        res.status = 200;
        res.set_content("", "application/octet-stream");
        return;
    }
    // Answered without contacting the host, even one that is not registered. forwarded is not
    // counted.
    if (fault && fault->status && !fault->forward) {
        res.status = fault->status;
        res.set_content(fault->body, "application/json");
        return;
    }
    // A host that never registered, or that the relay forgot, gets a plain 503, and received still
    // counts the envelope.
    if (!host)
        return errorCode(res, 503, "host-offline");
    {
        // Counted before the thread starts, so a host that cannot be reached still counts as
        // forwarded.
        std::lock_guard lock(relay.mutex);
        relay.forwarded[hostID] += 1;
    }
    std::shared_ptr<Pipe> pipe = forward(*host, req.body);
    // The host has fully handled the envelope before the fault status replaces its answer, which
    // is read and then discarded.
    if (fault && fault->status) {
        // Delivered, but the answer is lost on the way back.
        drain(*pipe);
        res.status = fault->status;
        res.set_content(fault->body, "application/json");
        return;
    }
    {
        std::unique_lock lock(pipe->mutex);
        // finished without head means the host never answered: it could not be reached, or it
        // closed before a status line. The detached thread has already ended in that case.
        pipe->changed.wait(lock, [&] { return pipe->head || pipe->finished; });
        if (!pipe->head)
            return errorCode(res, 503, "host-unresponsive");
    }
    // Non-200 host answers are buffered whole and passed on with the host's status, labelled as
    // JSON.
    if (pipe->status != 200) {
        const std::string body = drain(*pipe);
        res.status = pipe->status;
        res.set_content(body, "application/json");
        return;
    }
    res.status = 200;
    if (!fault || fault->ackHeader) {
        const auto ack = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        res.set_header("x-relay-ack-ms", std::to_string(ack.count()));
    }
    // relay is captured by reference, which holds because it lives in main until exit. The pipe is
    // shared with the forwarding thread.
    res.set_chunked_content_provider("application/octet-stream", [pipe, &relay, hostID](size_t, httplib::DataSink &sink) {
        for (;;) {
            std::unique_lock lock(pipe->mutex);
            pipe->changed.wait(lock, [&] { return !pipe->chunks.empty() || pipe->finished; });
            while (!pipe->chunks.empty()) {
                const std::string chunk = std::move(pipe->chunks.front());
                pipe->chunks.pop_front();
                // The pipe lock is released during the write, so a slow client does not block the
                // forwarding thread from queuing more.
                lock.unlock();
                const bool written = sink.is_writable() && sink.write(chunk.data(), chunk.size());
                lock.lock();
                if (!written) {
                    pipe->clientGone = true;
                    // The pipe lock is dropped before the relay's lock is taken, so no thread ever
                    // holds both.
                    lock.unlock();
                    std::lock_guard counted(relay.mutex);
                    relay.abandoned[hostID] += 1;
                    return false;
                }
            }
            // Checked only after the queue is empty, so every chunk the host sent before ending is
            // written first.
            if (pipe->finished) {
                // A host that went away mid-answer: the client must see the
                // break, not a clean end.
                if (pipe->failed)
                    return false;
                sink.done();
                return true;
            }
        }
    });
}

// Registers or moves a host identifier. A body that is not JSON parses to an empty object and
// fails the checks as bad-registration. The target must be http with a host and an explicit port,
// because QUrl::port() gives -1 when none is written.
void handleRegister(Relay &relay, const httplib::Request &req, httplib::Response &res)
{
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    const std::string hostID = body.value(QStringLiteral("hostID")).toString().toStdString();
    const QUrl target(body.value(QStringLiteral("target")).toString());
    const QByteArray secret = body.value(QStringLiteral("secret")).toString().toUtf8();
    if (hostID.empty() || secret.isEmpty() || target.scheme() != u"http" || target.host().isEmpty() || target.port() <= 0)
        return errorCode(res, 400, "bad-registration");
    const QByteArray hash = QCryptographicHash::hash(secret, QCryptographicHash::Sha256);
    std::lock_guard lock(relay.mutex);
    // A new identifier is added, and a known one may only be repointed by a secret with the same
    // hash.
    auto it = relay.hosts.find(hostID);
    // Only the host that registered an identifier first may move it.
    if (it != relay.hosts.end() && it->second.secretHash != hash)
        return errorCode(res, 403, "registered-elsewhere");
    relay.hosts[hostID] = HostEntry{target.host().toStdString(), target.port(), hash};
    answerJson(res, 200, QJsonObject{{QStringLiteral("ok"), true}});
}

// The whole request is handled under the relay's lock, so counters and faults change atomically
// with respect to envelopes.
void handleTest(Relay &relay, const httplib::Request &req, httplib::Response &res, const std::string &what)
{
    std::lock_guard lock(relay.mutex);
    // Each listed object becomes a fault at the back of the queue. Missing fields default to 0 or
    // false, except ackHeader, which defaults to true. times is raised to at least 1, so 0 or -3
    // become 1.
    if (what == "faults" && req.method == "POST") {
        const QJsonArray list =
            QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object().value(QStringLiteral("faults")).toArray();
        for (const QJsonValue &value : list) {
            const QJsonObject o = value.toObject();
            Fault fault;
            fault.hostID = o.value(QStringLiteral("hostID")).toString().toStdString();
            fault.status = o.value(QStringLiteral("status")).toInt();
            fault.body = o.value(QStringLiteral("body")).toString().toStdString();
            fault.delayMs = o.value(QStringLiteral("delayMs")).toInt();
            fault.forward = o.value(QStringLiteral("forward")).toBool();
            fault.drop = o.value(QStringLiteral("drop")).toBool();
            fault.emptyOk = o.value(QStringLiteral("emptyOk")).toBool();
            fault.ackHeader = o.value(QStringLiteral("ackHeader")).toBool(true);
            fault.times = std::max(1, o.value(QStringLiteral("times")).toInt(1));
            relay.faults.push_back(fault);
        }
        return answerJson(res, 200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (what == "stats" && req.method == "GET") {
        QJsonObject received;
        QJsonObject forwarded;
        QJsonObject abandoned;
        for (const auto &[id, count] : relay.received)
            received.insert(QString::fromStdString(id), count);
        for (const auto &[id, count] : relay.forwarded)
            forwarded.insert(QString::fromStdString(id), count);
        for (const auto &[id, count] : relay.abandoned)
            abandoned.insert(QString::fromStdString(id), count);
        QJsonArray hosts;
        for (const auto &entry : relay.hosts)
            hosts.append(QString::fromStdString(entry.first));
        return answerJson(res, 200,
                          QJsonObject{{QStringLiteral("received"), received},
                                      {QStringLiteral("forwarded"), forwarded},
                                      {QStringLiteral("abandoned"), abandoned},
                                      {QStringLiteral("health"), relay.health},
                                      {QStringLiteral("hosts"), hosts}});
    }
    // Clears faults and counters but keeps the registered hosts.
    if (what == "reset" && req.method == "POST") {
        relay.faults.clear();
        relay.received.clear();
        relay.forwarded.clear();
        relay.abandoned.clear();
        relay.health = 0;
        return answerJson(res, 200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    // An unknown name, or a known one with the wrong method such as GET /__test/faults, lands
    // here.
    errorCode(res, 404, "not-found");
}


// _Exit ends the process at once, without destructors or flushing stdio. Detached forwarding
// threads and open connections just stop.
void onSignal(int)
{
    std::_Exit(0);
}
} // namespace

int main()
{
    Relay relay;
    // Test hooks are on only for exactly "1".
    relay.testHooks = qEnvironmentVariable("VIRUREVOR_RELAY_TEST_HOOKS") == u"1";
    const std::string hostName = qEnvironmentVariableIsEmpty("HOSTNAME") ? std::string("127.0.0.1")
                                                                          : qEnvironmentVariable("HOSTNAME").toStdString();
    // If PORT is unset or not a number this gives 0, which means any free port.
    const int wantedPort = qEnvironmentVariableIntValue("PORT");

    httplib::Server server;
    // Each connection is served on one of 64 pool threads. A streamed answer keeps its thread
    // until the provider returns.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Records are passed on as they arrive, in small writes that must not
    // wait for acknowledgements.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(64ull * 1024 * 1024);
    server.Get("/health", [&relay](const httplib::Request &, httplib::Response &res) {
        {
            std::lock_guard lock(relay.mutex);
            relay.health += 1;
        }
        res.set_content("ok", "text/plain");
    });
    server.Post("/register", [&relay](const httplib::Request &req, httplib::Response &res) { handleRegister(relay, req, res); });
    // The capture group limits host identifiers to letters, digits, '_', '.' and '-'. Anything
    // else gets the server's own 404.
    server.Post(R"(/h/([A-Za-z0-9_.-]+)/r)",
                [&relay](const httplib::Request &req, httplib::Response &res) { handleEnvelope(relay, req, res); });
    // Without hooks these paths are not routed at all.
    if (relay.testHooks) {
        server.Post(R"(/__test/(\w+))", [&relay](const httplib::Request &req, httplib::Response &res) {
            handleTest(relay, req, res, req.matches[1].str());
        });
        server.Get(R"(/__test/(\w+))", [&relay](const httplib::Request &req, httplib::Response &res) {
            handleTest(relay, req, res, req.matches[1].str());
        });
    }
    // -1 marks a failed bind to the asked-for port.
    const int port = wantedPort == 0 ? server.bind_to_any_port(hostName)
                                     : (server.bind_to_port(hostName, wantedPort) ? wantedPort : -1);
    if (port < 0) {
        std::fprintf(stderr, "virurevor-relay: cannot listen on %s:%d\n", hostName.c_str(), wantedPort);
        return 1;
    }
    // The handlers are installed only after a successful bind.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // When PORT is 0, the bound port appears only in this line, so stdout is flushed at once.
    std::printf("virurevor-relay listening on http://%s:%d\n", hostName.c_str(), port);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
