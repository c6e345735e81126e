#pragma once
// Plays 16 kHz mono 16-bit samples on the default audio output through QAudioSink, with a
// bounded queue (older samples are dropped when the output falls behind).

#include <QByteArray>
#include <QObject>

class QAudioSink;
class QIODevice;

namespace platform::media {

class AudioOut : public QObject
{
    Q_OBJECT
public:
    explicit AudioOut(QObject *parent = nullptr);
    ~AudioOut() override;
    // Queue limit in bytes (one second of samples).
    static constexpr int kMaxQueued = 32000;

    void play(const QByteArray &pcm);
    void stop();
    bool available() const { return m_available; }
    qint64 bytesReceived() const { return m_received; }
    qint64 bytesDropped() const { return m_dropped; }

private:
    void pump();
    bool start();
    QAudioSink *m_sink = nullptr;
    QIODevice *m_io = nullptr;
    QByteArray m_queue;
    bool m_available = true;
    qint64 m_received = 0;
    qint64 m_dropped = 0;
};

} // namespace platform::media
