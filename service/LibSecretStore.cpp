// The Secret Service (freedesktop) through libsecret. GLib stays in this file.
// GLib comes first: Qt's keyword macros ("signals") break its headers.
#include <libsecret/secret.h>

#include "service/SecretStore.h"

#include <mutex>

namespace ov {

namespace {

const SecretSchema* genericPassword()
{
    static const SecretSchema schema = {
        "dev.quenby.orvane.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

class LibSecretStore final : public SecretStore {
public:
    Lookup copy(const QString& service, const QString& account) override
    {
        keepProcessOnBusLoss();
        const QByteArray s = service.toUtf8();
        const QByteArray a = account.toUtf8();
        GError* error = nullptr;
        SecretValue* value = secret_password_lookup_binary_sync(genericPassword(), nullptr, &error, "service",
                                                                s.constData(), "account", a.constData(), nullptr);
        if (error) {
            g_error_free(error);
            return {notAvailable, std::nullopt};
        }
        if (!value)
            return {itemNotFound, std::nullopt};
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        QByteArray data(bytes, qsizetype(length));
        secret_value_unref(value);
        return {success, std::move(data)};
    }

    qint64 add(const QString& service, const QString& account, const QByteArray& data) override
    {
        // Storing would silently replace an existing item; an add must not.
        const Lookup existing = copy(service, account);
        if (existing.status == success)
            return duplicateItem;
        if (existing.status != itemNotFound)
            return existing.status;
        const QByteArray s = service.toUtf8();
        const QByteArray a = account.toUtf8();
        const QByteArray label = s + " (" + a + ")";
        SecretValue* value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
        GError* error = nullptr;
        const gboolean stored =
            secret_password_store_binary_sync(genericPassword(), SECRET_COLLECTION_DEFAULT, label.constData(), value,
                                              nullptr, &error, "service", s.constData(), "account", a.constData(),
                                              nullptr);
        secret_value_unref(value);
        if (error)
            g_error_free(error);
        return stored ? success : notAvailable;
    }

    qint64 remove(const QString& service, const QString& account) override
    {
        keepProcessOnBusLoss();
        const QByteArray s = service.toUtf8();
        const QByteArray a = account.toUtf8();
        GError* error = nullptr;
        const gboolean removed = secret_password_clear_sync(genericPassword(), nullptr, &error, "service",
                                                            s.constData(), "account", a.constData(), nullptr);
        if (error) {
            g_error_free(error);
            return notAvailable;
        }
        return removed ? success : itemNotFound;
    }

private:
    // GDBus ends the whole process when the session bus goes away unless told
    // otherwise; losing the bus must only make the store unavailable.
    static void keepProcessOnBusLoss()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
                g_dbus_connection_set_exit_on_close(bus, FALSE);
                g_object_unref(bus);
            }
        });
    }
};

} // namespace

SecretStore& SecretStore::system()
{
    static LibSecretStore store;
    return store;
}

} // namespace ov
