#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ov {

// Generic password items of the platform's secret store, found by service
// and account. Results are keychain-style statuses so every caller reports
// the same numbers on every platform.
class SecretStore {
public:
    static constexpr qint64 success = 0;
    static constexpr qint64 itemNotFound = -25300;
    static constexpr qint64 duplicateItem = -25299;
    // Any other failure of the store (no secret service, a locked or refused
    // collection, a broken connection).
    static constexpr qint64 notAvailable = -25291;

    struct Lookup {
        qint64 status = success;
        std::optional<QByteArray> data;
    };

    virtual ~SecretStore() = default;

    // One matching item's data.
    virtual Lookup copy(const QString& service, const QString& account) = 0;
    // Adds a new item; an existing one gives duplicateItem and is left alone.
    virtual qint64 add(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Deletes the item; itemNotFound when there is none.
    virtual qint64 remove(const QString& service, const QString& account) = 0;

    // The user's secret store: the Secret Service on the session bus.
    static SecretStore& system();
};

} // namespace ov
