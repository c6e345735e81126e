/*
 * Delivers captured or generated sound as 16 kHz mono 16-bit blocks. The first acquire() starts
 * capture and the last release() stops it; in between, the synthetic tone or the system's audio
 * input hands blocks to deliver(), which applies the gain and emits them. Input in another format
 * first passes through a converter, which carries leftover bytes, the last frame and the read
 * position from block to block, so blocks must reach it in order.
 */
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
    // An extra release() must not take the count below zero, or the next acquire() would not start
    // capture.
    if (m_users == 0)
        return;
    if (--m_users == 0)
        stopCapture();
}

void Microphone::applyGain(QByteArray &pcm, double gain)
{
    if (gain == 50)
        return;
    // Gain 75 gives factor 1.5: a sample of 1000 becomes 1500, while 30000 would be 45000 and is
    // clipped to 32767.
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
    // m_sample runs on across blocks, so the sine continues without a jump at each block boundary.
    for (int i = 0; i < kBlockSamples; ++i, ++m_sample)
        s[i] = qint16(std::lround(8000.0 * std::sin(2 * M_PI * kToneHz * double(m_sample) / kSampleRate)));
    deliver(pcm, m_timers ? m_timers->now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch());
}

void SyntheticMicrophone::startCapture()
{
    // 1000 * 320 / 16000 = 20 ms; multiplying first matters, as 320 / 16000 is 0 in integers.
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

// Stops the source while m_converter still exists; as a child object it would otherwise outlive
// the members its handler uses.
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
    if (!dev.isFormatSupported(fmt)) {
        fmt = dev.preferredFormat();
        m_converter = std::make_unique<AudioConverter>(fmt);
        if (!m_converter->valid())
            return; // a format we cannot read: no sound rather than noise
    }
    m_source = new QAudioSource(dev, fmt, this);
    m_io = m_source->start();
    if (!m_io)
        return;
    connect(m_io, &QIODevice::readyRead, this, [this] {
        QByteArray pcm = m_io->readAll();
        if (m_converter)
            pcm = m_converter->convert(pcm);
        else if (pcm.size() & 1)
            pcm.chop(1);
        if (!pcm.isEmpty())
            deliver(pcm, QDateTime::currentMSecsSinceEpoch());
    });
}

AudioConverter::AudioConverter(const QAudioFormat &from) : m_from(from)
{
    m_valid = from.sampleRate() > 0 && from.channelCount() > 0 && from.channelCount() <= 32
              && from.sampleFormat() != QAudioFormat::Unknown;
    if (m_valid)
        m_step = double(from.sampleRate()) / Microphone::kSampleRate;
}

QByteArray AudioConverter::convert(const QByteArray &input)
{
    if (!m_valid)
        return {};
    const int bytesPerFrame = m_from.bytesPerFrame();
    // Input can end inside a frame: with 4-byte frames, 10 bytes give 2 frames and the last 2
    // bytes wait for the next call.
    QByteArray data = m_partial + input;
    const qsizetype frames = data.size() / bytesPerFrame;
    m_partial = data.mid(frames * bytesPerFrame);
    // One mono value per input frame, -1..1.
    QList<double> mono(frames);
    const int channels = m_from.channelCount();
    for (qsizetype i = 0; i < frames; ++i) {
        const char *frame = data.constData() + i * bytesPerFrame;
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += m_from.normalizedSampleValue(frame + c * m_from.bytesPerSample());
        mono[i] = sum / channels;
    }
    // Output sample k lies at input position m_pos + k * m_step, where -1 is the previous
    // block's last frame.
    QByteArray out;
    while (m_pos <= double(frames) - 1) {
        // m_pos can lie between -1 and 0, where floor gives -1 and selects m_last; a plain cast
        // would give 0.
        const qsizetype i = qsizetype(std::floor(m_pos));
        const double frac = m_pos - double(i);
        const double a = i < 0 ? m_last : mono[i];
        const double b = i + 1 < frames ? mono[i + 1] : a;
        const double v = a + (b - a) * frac;
        const qint16 s = qint16(qBound(-32768.0, std::round(v * 32767.0), 32767.0));
        out.append(reinterpret_cast<const char *>(&s), 2);
        m_pos += m_step;
    }
    if (frames > 0) {
        m_last = mono[frames - 1];
        // Rebases the position on the next block. From 8000 Hz the step is 0.5: 4 frames give
        // samples at 0 to 3, m_pos ends at 3.5 and becomes -0.5, halfway between m_last and the
        // next block's first frame.
        m_pos -= double(frames);
    }
    return out;
}

void DeviceMicrophone::stopCapture()
{
    if (!m_source)
        return;
    m_source->stop();
    delete m_source;
    m_source = nullptr;
    m_io = nullptr;
    m_converter.reset();
}

} // namespace platform::media
