#include "Microphone.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QDateTime>
#include <QMediaDevices>
#include <cmath>

namespace platform::media {

Microphone::Microphone(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

void Microphone::setGain(double gain)
{
    if (!std::isfinite(gain))
        return;
    gain = qBound(0.0, gain, 100.0);
    if (gain == m_gain)
        return;
    m_gain = gain;
    emit gainChanged(gain);
}

void Microphone::acquire()
{
    if (m_users++ == 0)
        startCapture();
}

void Microphone::release()
{
    if (m_users == 0)
        return;
    if (--m_users == 0)
        stopCapture();
}

void Microphone::applyGain(QByteArray &pcm, double gain)
{
    if (gain == 50)
        return;
    const double factor = gain / 50.0;
    qint16 *s = reinterpret_cast<qint16 *>(pcm.data());
    const int n = int(pcm.size() / 2);
    for (int i = 0; i < n; ++i)
        s[i] = qint16(qBound(-32768.0, std::round(s[i] * factor), 32767.0));
}

void Microphone::deliver(QByteArray pcm, qint64 captureMs)
{
    applyGain(pcm, m_gain);
    emit samples(pcm, captureMs);
}

// ---- synthetic

SyntheticMicrophone::SyntheticMicrophone(Timers *timers, QObject *parent)
    : Microphone(QStringLiteral("Synthetic microphone"), parent), m_timers(timers)
{
}

void SyntheticMicrophone::tick()
{
    QByteArray pcm(kBlockSamples * 2, Qt::Uninitialized);
    qint16 *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < kBlockSamples; ++i, ++m_sample)
        s[i] = qint16(std::lround(8000.0 * std::sin(2 * M_PI * kToneHz * double(m_sample) / kSampleRate)));
    deliver(pcm, m_timers ? m_timers->now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch());
}

void SyntheticMicrophone::startCapture()
{
    if (m_timers)
        m_timer = m_timers->repeat(1000 * kBlockSamples / kSampleRate, this, [this] { tick(); });
}

void SyntheticMicrophone::stopCapture()
{
    if (m_timers)
        m_timers->cancel(&m_timer);
}

// ---- device

DeviceMicrophone::DeviceMicrophone(QObject *parent)
    : Microphone(QMediaDevices::defaultAudioInput().description(), parent)
{
}

DeviceMicrophone::~DeviceMicrophone() { stopCapture(); }

void DeviceMicrophone::startCapture()
{
    const QAudioDevice dev = QMediaDevices::defaultAudioInput();
    if (dev.isNull())
        return;
    QAudioFormat fmt;
    fmt.setSampleRate(kSampleRate);
    fmt.setChannelCount(1);
    fmt.setSampleFormat(QAudioFormat::Int16);
    if (!dev.isFormatSupported(fmt))
        return; // capture stays silent rather than sending a wrong rate
    m_source = new QAudioSource(dev, fmt, this);
    m_io = m_source->start();
    if (!m_io)
        return;
    connect(m_io, &QIODevice::readyRead, this, [this] {
        QByteArray pcm = m_io->readAll();
        if (pcm.size() & 1)
            pcm.chop(1);
        if (!pcm.isEmpty())
            deliver(pcm, QDateTime::currentMSecsSinceEpoch());
    });
}

void DeviceMicrophone::stopCapture()
{
    if (!m_source)
        return;
    m_source->stop();
    delete m_source;
    m_source = nullptr;
    m_io = nullptr;
}

} // namespace platform::media
