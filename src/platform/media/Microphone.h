#pragma once
// Microphones: 16 kHz mono 16-bit samples with a gain (0..100, 50 leaves the level as it is,
// 0 is silence). Capture runs while at least one user holds the microphone.

#include <QObject>
#include <QPointer>
#include <memory>

#include "platform/core/Timers.h"

#include <QAudioFormat>

class QAudioSource;
class QIODevice;

namespace platform::media {

class Microphone : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;

    QString name() const { return m_name; }
    double gain() const { return m_gain; }
    void setGain(double gain);

    void acquire();
    void release();
    bool capturing() const { return m_users > 0; }

    // Applies the gain to 16-bit samples in place (clipped).
    static void applyGain(QByteArray &pcm, double gain);

signals:
    // Signed 16-bit little-endian mono samples at kSampleRate, after the gain.
    void samples(const QByteArray &pcm, qint64 captureMs);
    void gainChanged(double gain);

protected:
    Microphone(const QString &name, QObject *parent);
    virtual void startCapture() = 0;
    virtual void stopCapture() = 0;
    void deliver(QByteArray pcm, qint64 captureMs);

private:
    QString m_name;
    double m_gain = 50;
    int m_users = 0;
};

// A 440 Hz tone in 20 ms blocks on a repeating timer.
class SyntheticMicrophone : public Microphone
{
    Q_OBJECT
public:
    explicit SyntheticMicrophone(Timers *timers, QObject *parent = nullptr);
    static constexpr int kBlockSamples = kSampleRate / 50;
    static constexpr double kToneHz = 440;
    void tick();

protected:
    void startCapture() override;
    void stopCapture() override;

private:
    QPointer<Timers> m_timers;
    Timers::Handle m_timer = 0;
    qint64 m_sample = 0;
};

// Turns samples of an input format (any rate, channel count and sample type) into 16 kHz mono
// 16-bit samples: channels averaged, rate changed by linear interpolation across blocks.
class AudioConverter
{
public:
    explicit AudioConverter(const QAudioFormat &from);
    bool valid() const { return m_valid; }
    QByteArray convert(const QByteArray &input);

private:
    QAudioFormat m_from;
    bool m_valid = false;
    double m_step = 1;   // input frames per output sample
    double m_pos = 0;    // position of the next output sample, from the previous frame
    double m_last = 0;   // the previous block's last frame
    QByteArray m_partial;
};

// The system's default audio input through Qt Multimedia, at 16 kHz mono 16-bit where the
// device offers it, else at its preferred format converted.
class DeviceMicrophone : public Microphone
{
    Q_OBJECT
public:
    explicit DeviceMicrophone(QObject *parent = nullptr);
    ~DeviceMicrophone() override;

protected:
    void startCapture() override;
    void stopCapture() override;

private:
    QAudioSource *m_source = nullptr;
    QIODevice *m_io = nullptr;
    std::unique_ptr<AudioConverter> m_converter;
};

} // namespace platform::media
