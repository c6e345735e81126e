#pragma once
// Blocking-for-the-test wrappers over platform::SecureStore: each issues one call, checks that
// its callback did not run inside the call, and waits on the event loop until it runs.

#include "platform/core/SecureStore.h"

#include <QObject>
#include <QString>
#include <QTest>
#include <optional>

namespace testsupport {

constexpr int kSecretReplyMs = 20000;

struct SecretRead
{
    bool found = false;
    QString value;
};

// The read's outcome; nullopt when the callback ran inside the call or never ran.
inline std::optional<SecretRead> readSecret(platform::SecureStore &store, const QString &key)
{
    QObject context;
    std::optional<SecretRead> result;
    store.read(key, &context, [&](bool found, const QString &value) { result = SecretRead{found, value}; });
    if (result)
        return std::nullopt;
    if (!QTest::qWaitFor([&] { return result.has_value(); }, kSecretReplyMs))
        return std::nullopt;
    return result;
}

// The ok of a write or remove; nullopt when the callback ran inside the call or never ran.
template<typename Call>
std::optional<bool> finishSecret(Call call)
{
    QObject context;
    std::optional<bool> ok;
    call(&context, [&](bool done) { ok = done; });
    if (ok)
        return std::nullopt;
    if (!QTest::qWaitFor([&] { return ok.has_value(); }, kSecretReplyMs))
        return std::nullopt;
    return ok;
}

inline std::optional<bool> writeSecret(platform::SecureStore &store, const QString &key, const QString &value)
{
    return finishSecret([&](QObject *ctx, platform::SecureStore::DoneCallback cb) { store.write(key, value, ctx, cb); });
}

inline std::optional<bool> removeSecret(platform::SecureStore &store, const QString &key)
{
    return finishSecret([&](QObject *ctx, platform::SecureStore::DoneCallback cb) { store.remove(key, ctx, cb); });
}

} // namespace testsupport
