#pragma once
// Secrets (OAuth tokens). Never a plain file: the desktop's secret service through QtKeychain
// where one answers, else memory for the run only.

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

namespace QKeychain {
class Job;
}

namespace platform {

class SecureStore : public QObject
{
    Q_OBJECT
public:
    using ReadCallback = std::function<void(bool found, const QString &value)>;
    using DoneCallback = std::function<void(bool ok)>;
    // Callbacks arrive on the event loop, never inside the call; they are dropped when
    // their context object goes.
    virtual void read(const QString &key, QObject *context, ReadCallback cb) = 0;
    virtual void write(const QString &key, const QString &value, QObject *context, DoneCallback cb = {}) = 0;
    virtual void remove(const QString &key, QObject *context, DoneCallback cb = {}) = 0;
    virtual bool persistent() const = 0;

protected:
    using QObject::QObject;
};

class MemorySecureStore : public SecureStore
{
    Q_OBJECT
public:
    using SecureStore::SecureStore;
    void read(const QString &key, QObject *context, ReadCallback cb) override;
    void write(const QString &key, const QString &value, QObject *context, DoneCallback cb = {}) override;
    void remove(const QString &key, QObject *context, DoneCallback cb = {}) override;
    bool persistent() const override { return false; }

private:
    QHash<QString, QString> m_values;
};

// QtKeychain with its insecure fallback off. When the secret service does not answer, the
// store switches to memory for the rest of the run.
class KeychainSecureStore : public SecureStore
{
    Q_OBJECT
public:
    explicit KeychainSecureStore(const QString &service, QObject *parent = nullptr);
    void read(const QString &key, QObject *context, ReadCallback cb) override;
    void write(const QString &key, const QString &value, QObject *context, DoneCallback cb = {}) override;
    void remove(const QString &key, QObject *context, DoneCallback cb = {}) override;
    bool persistent() const override { return !m_inMemory; }

private:
    // The wiring shared by read, write and remove: `makeJob` builds the keychain job, `answer`
    // reports its reply to the callback, `inMemory` makes the same call on the memory store.
    template<typename Callback, typename MakeJob, typename Answer, typename InMemory>
    void call(QObject *context, Callback cb, MakeJob makeJob, Answer answer, InMemory inMemory);

    QString m_service;
    bool m_inMemory = false;
    MemorySecureStore m_memory;
};

} // namespace platform
