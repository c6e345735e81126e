// A RemotingConnection against a gateway on loopback that answers every call with the input.
// The first byte picks how many calls overlap (1 to 3) and the HTTP status (200 but for one
// value in eight, which answers 500); the rest is the reply body, the same for every call.
//
// Checked: every call ends exactly once; a call whose response address ("/N") has an
// "/N/onResult" or "/N/onStatus" message in a decodable reply gets the first such message's
// body as its result or fault, the same value as the reply decodes to, bounded by what the
// reply's bytes can say; any other reply ends the call as "NetConnection.Call.Failed".
#include "FuzzLoopback.h"
#include "platform/amf/Packet.h"
#include "platform/remoting/RemotingConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTcpSocket>

using namespace platform;
using platform::remoting::RemotingConnection;

namespace {

struct Harness : fuzzcheck::Loopback
{
    QNetworkAccessManager network;
};

// One HTTP exchange: reads the request (headers, then Content-Length bytes) and answers.
struct Exchange
{
    QTcpSocket *socket = nullptr;
    QByteArray in;
    bool answered = false;

    void serve(const QByteArray &status, const QByteArray &body)
    {
        in += socket->readAll();
        const qsizetype end = in.indexOf("\r\n\r\n");
        if (answered || end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : in.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (in.size() < end + 4 + length)
            return;
        answered = true;
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/x-amf\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
};

enum class Outcome { None, Result, Fault, Failed };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    auto &h = fuzzcheck::loopback<Harness>("fuzz_remoting");
    const int calls = 1 + data[0] % 3;
    const bool ok = (data[0] >> 2) % 8 != 0;
    const QByteArray status = ok ? QByteArray("200 OK") : QByteArray("500 Internal Server Error");
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    // What each call must get, from the reply as the packet reader reads it.
    amf::Packet packet;
    const bool decodes = amf::decodePacket(body, packet);
    QList<Outcome> want(calls, Outcome::Failed);
    QList<Value> wantValue(calls);
    for (int n = 0; n < calls && ok && decodes; ++n) {
        const QString uri = QStringLiteral("/%1").arg(n + 1);
        for (const auto &m : std::as_const(packet.messages)) {
            if (m.target == uri + QLatin1String("/onResult") || m.target == uri + QLatin1String("/onStatus")) {
                want[n] = m.target.endsWith(QLatin1String("/onResult")) ? Outcome::Result : Outcome::Fault;
                wantValue[n] = m.body;
                break;
            }
        }
    }

    auto *c = new RemotingConnection(&h.network, &h.timers);
    c->connect(QStringLiteral("http://127.0.0.1:%1/amfphp/gateway.php").arg(h.server.serverPort()));
    QList<Outcome> got(calls, Outcome::None);
    QList<Value> gotValue(calls);
    int failures = 0;
    QObject::connect(c, &RemotingConnection::netStatus, [&](const Value &info) {
        fuzzcheck::require(info.field(QStringLiteral("code")).textValue() == QLatin1String("NetConnection.Call.Failed"),
                           "a status that is not a failed call", info.debugString());
        ++failures;
    });
    for (int n = 0; n < calls; ++n) {
        remoting::Responder r;
        r.result = [&, n](const Value &v) {
            fuzzcheck::require(got[n] == Outcome::None, "a call ended twice");
            got[n] = Outcome::Result;
            gotValue[n] = v;
        };
        r.fault = [&, n](const Value &v) {
            fuzzcheck::require(got[n] == Outcome::None, "a call ended twice");
            got[n] = Outcome::Fault;
            gotValue[n] = v;
        };
        c->call(QStringLiteral("pellaro.check"), r, {Value(n), Value("b"), Value("b")});
    }

    QList<Exchange> exchanges;
    QElapsedTimer idle;
    idle.start();
    while (c->pendingCalls() > 0 && idle.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        while (h.server.hasPendingConnections()) {
            exchanges.append(Exchange{h.server.nextPendingConnection(), {}, false});
            idle.restart();
        }
        for (Exchange &e : exchanges)
            if (e.socket->bytesAvailable() > 0) {
                e.serve(status, body);
                idle.restart();
            }
    }
    fuzzcheck::require(c->pendingCalls() == 0, "a call did not end");
    // Statuses and answers come from the event loop: let the last ones arrive.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();

    int failed = 0;
    for (int n = 0; n < calls; ++n) {
        if (got[n] == Outcome::None) {
            ++failed;
            fuzzcheck::require(want[n] == Outcome::Failed, "a call with an answer ended as failed");
            continue;
        }
        fuzzcheck::require(got[n] == want[n], "a call got the other kind of answer, or one it has none for");
        fuzzcheck::requireSame(wantValue[n], gotValue[n], "a call got another value than the reply holds");
        fuzzcheck::requireBounded(gotValue[n], body.size(), amf::kRemotingLimits);
    }
    fuzzcheck::require(failed == failures, "failed calls and failure statuses differ in number",
                       QStringLiteral("%1 calls without answer, %2 statuses").arg(failed).arg(failures));

    delete c;
    for (Exchange &e : exchanges) {
        e.socket->abort();
        delete e.socket;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
