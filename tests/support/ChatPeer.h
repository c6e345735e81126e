#pragma once
// Drives the second client (chat_peer, see chat_peer.cpp) from a test: starts it against a
// stand-in, sends one command a line and waits for its answer while this process's own event
// loop goes on, so that the test's own client keeps working meanwhile. The test target
// defines VEMORA_CHAT_PEER as the program's path and depends on the target chat_peer.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace testsupport {

class ChatPeer
{
public:
    ~ChatPeer() { stop(); }

    // Starts the peer against the stand-in at base; extra settings as "key=value".
    bool start(const QString &base, const QStringList &settings = {})
    {
        QStringList args{QStringLiteral("--base"), base};
        for (const QString &s : settings)
            args << QStringLiteral("--set") << s;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VEMORA_CHAT_PEER), args);
        if (!m_process.waitForStarted(10000)) {
            m_error = m_process.errorString();
            return false;
        }
        return true;
    }

    // The answer to one command: {"ok": ..., "value" or "error": ...}; a peer that does not
    // answer within the time gives {"ok": false, "error": "no answer"}.
    QJsonObject command(const QString &line, int ms = 60000)
    {
        if (m_process.state() != QProcess::Running)
            return fail(QStringLiteral("the peer is not running"));
        m_process.write(line.toUtf8() + '\n');
        if (!QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, ms))
            return fail(QStringLiteral("no answer to ") + line);
        if (!m_process.canReadLine())
            return fail(QStringLiteral("the peer ended at ") + line);
        const QJsonObject answer = QJsonDocument::fromJson(m_process.readLine()).object();
        m_error = answer.value(QStringLiteral("error")).toString();
        return answer;
    }
    bool ok(const QString &line) { return command(line).value(QStringLiteral("ok")).toBool(); }

    bool signIn(int account) { return ok(QStringLiteral("signin %1").arg(account)); }
    // Signs in, enters the chat from the main menu and waits until its entry line opens.
    bool enterChat(int account)
    {
        return signIn(account) && press(QStringLiteral("chatButton"))
            && QTest::qWaitFor([this] { return enabled(QStringLiteral("txt_input")); }, 30000);
    }
    QStringList screens()
    {
        QStringList out;
        for (const auto &v : command(QStringLiteral("screens")).value(QStringLiteral("value")).toArray())
            out << v.toString();
        return out;
    }
    bool press(const QString &id) { return ok(QStringLiteral("press ") + id); }
    bool type(const QString &id, const QString &text) { return ok(QStringLiteral("type %1 %2").arg(id, text)); }
    QString text(const QString &id) { return command(QStringLiteral("text ") + id).value(QStringLiteral("value")).toString(); }
    bool visible(const QString &id) { return command(QStringLiteral("visible ") + id).value(QStringLiteral("value")).toBool(); }
    bool enabled(const QString &id) { return command(QStringLiteral("enabled ") + id).value(QStringLiteral("value")).toBool(); }
    // The frame number stamped in the picture of the control's video area, -1 when none reads.
    qint64 frame(const QString &id)
    {
        const QJsonObject a = command(QStringLiteral("frame ") + id);
        return a.value(QStringLiteral("ok")).toBool() ? qint64(a.value(QStringLiteral("value")).toDouble()) : -1;
    }
    bool advance(qint64 ms) { return ok(QStringLiteral("advance %1").arg(ms)); }
    qint64 clock() { return qint64(command(QStringLiteral("clock")).value(QStringLiteral("value")).toDouble()); }
    // A value of one of the peer's local stores; null when the store has none.
    QJsonValue store(const QString &name, const QString &key)
    {
        return command(QStringLiteral("store %1 %2").arg(name, key)).value(QStringLiteral("value"));
    }
    bool shot(const QString &path) { return ok(QStringLiteral("shot ") + path); }

    // Asks the peer to end and waits for it; kills it when it does not.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        command(QStringLiteral("quit"), 5000);
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Closes the peer's input, as a driver that ends does.
    void closeInput() { m_process.closeWriteChannel(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    int exitCode() const { return m_process.exitCode(); }
    QString error() const { return m_error; }

private:
    QJsonObject fail(const QString &why)
    {
        m_error = why;
        return {{"ok", false}, {"error", why}};
    }
    QProcess m_process;
    QString m_error;
};

} // namespace testsupport
