#pragma once
// Microphones: 16 kHz mono 16-bit samples with a gain (0..100, 50 leaves the level as it is,
// 0 is silence). Capture runs while at least one user holds the microphone.

#include <QObject>
#include <QPointer>

#include "platform/core/Timers.h"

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

// The system's default audio input through Qt Multimedia.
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
};

} // namespace platform::media
