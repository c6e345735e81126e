#pragma once
// Small helpers of the RTMP tests: status logs, recorded media, synthetic FLV video bodies.

#include "platform/core/Value.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

#include <QObject>
#include <QRandomGenerator>
#include <QStringList>

namespace rtmptest {

using platform::Value;

// Records the status records a connection or stream reports.
class StatusLog : public QObject
{
public:
    template<class Source>
    explicit StatusLog(Source *src)
    {
        QObject::connect(src, &Source::netStatus, this, [this](const Value &v) { records.append(v); });
    }
    QStringList codes() const
    {
        QStringList out;
        for (const Value &v : records)
            out.append(v.field(QStringLiteral("code")).textValue());
        return out;
    }
    bool has(const QString &code) const { return codes().contains(code); }
    QList<Value> records;
};

struct Frame
{
    QByteArray body;
    quint32 ts;
};

// Records the media messages of a stream.
class MediaLog : public QObject
{
public:
    explicit MediaLog(platform::rtmp::NetStream *s)
    {
        QObject::connect(s, &platform::rtmp::NetStream::videoMessage, this,
                         [this](const QByteArray &b, quint32 ts) { video.append(Frame{b, ts}); });
        QObject::connect(s, &platform::rtmp::NetStream::audioMessage, this,
                         [this](const QByteArray &b, quint32 ts) { audio.append(Frame{b, ts}); });
    }
    QList<Frame> video;
    QList<Frame> audio;
    int indexOf(const QByteArray &body) const
    {
        for (int i = 0; i < video.size(); ++i)
            if (video[i].body == body)
                return i;
        return -1;
    }
};

// A client that records the calls it accepts.
class RecordingClient : public platform::rtmp::Client
{
public:
    explicit RecordingClient(QStringList names) : m_names(std::move(names)) {}
    bool handles(const QString &name) const override { return m_names.contains(name); }
    Value invoke(const QString &name, const QList<Value> &args) override
    {
        calls.append({name, args});
        return answer;
    }
    struct Call
    {
        QString name;
        QList<Value> args;
    };
    QList<Call> calls;
    Value answer;
    QStringList names() const
    {
        QStringList out;
        for (const auto &c : calls)
            out.append(c.name);
        return out;
    }

private:
    QStringList m_names;
};

// FLV video tag bodies of an H.264 stream: a sequence header, key and inter frames; the
// payload carries a counter so that each frame is recognisable.
inline QByteArray avcSequenceHeader()
{
    return QByteArray::fromHex("1700000000"
                               "0142c015ffe1000d"
                               "6742c015d9014105fe1000000a"
                               "010004"
                               "68ce3c80");
}

inline QByteArray avcFrame(bool key, int counter)
{
    QByteArray b = QByteArray::fromHex(key ? "1701000000" : "2701000000");
    QByteArray nal = QByteArray::fromHex(key ? "65888400" : "41e00100");
    nal += QByteArray::number(counter).rightJustified(8, '0');
    const quint32 n = quint32(nal.size());
    b.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return b + nal;
}

inline QString uniqueName(const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace rtmptest
