/*
 * Queues incoming samples and hands them to the sink as it has room. play() counts the bytes,
 * opens the sink on first use, trims the queue from the front and calls pump(). No timer drives
 * pump(), so whatever does not fit waits for a later play().
 */
#include "AudioOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace platform::media {

AudioOut::AudioOut(QObject *parent) : QObject(parent) {}
AudioOut::~AudioOut() { stop(); }

bool AudioOut::start()
{
    if (m_sink)
        return m_io != nullptr;
    const QAudioDevice dev = QMediaDevices::defaultAudioOutput();
    QAudioFormat fmt;
    fmt.setSampleRate(16000);
    fmt.setChannelCount(1);
    fmt.setSampleFormat(QAudioFormat::Int16);
    if (dev.isNull() || !dev.isFormatSupported(fmt)) {
        // From here on play() just counts bytes: m_available stays false, even across stop().
        m_available = false;
        return false;
    }
    m_sink = new QAudioSink(dev, fmt, this);
    // 6400 bytes hold 200 ms at 32000 bytes a second.
    m_sink->setBufferSize(6400);
    m_io = m_sink->start();
    if (!m_io) {
        m_available = false;
        return false;
    }
    return true;
}

void AudioOut::play(const QByteArray &pcm)
{
    m_received += pcm.size();
    if (!m_available || !start())
        return;
    m_queue.append(pcm);
    if (m_queue.size() > kMaxQueued) {
        const qsizetype drop = m_queue.size() - kMaxQueued;
        m_queue.remove(0, drop);
        m_dropped += drop;
    }
    pump();
}

void AudioOut::pump()
{
    if (!m_io || !m_sink)
        return;
    const qsizetype free = m_sink->bytesFree();
    // Clearing the low bit keeps 16-bit samples whole: 4097 free bytes send at most 4096.
    const qsizetype n = qMin(free, m_queue.size()) & ~qsizetype(1);
    if (n <= 0)
        return;
    const qint64 written = m_io->write(m_queue.constData(), n);
    if (written > 0)
        m_queue.remove(0, written);
}

void AudioOut::stop()
{
    if (m_sink) {
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
        m_io = nullptr;
    }
    m_queue.clear();
}

} // namespace platform::media
