#include "service/IdentityStore.h"

#include "service/ManagementEndpoint.h"
#include "service/OVError.h"

namespace ov::IdentityStore {

namespace {

OVError accessFailure(qint64 status)
{
    return OVError::invalid(QStringLiteral("Could not access the device identity in Keychain (%1).").arg(status));
}

} // namespace

std::optional<StoredIdentity> load(SecretStore& store)
{
    const SecretStore::Lookup found = store.copy(service, account);
    if (found.status == SecretStore::itemNotFound)
        return std::nullopt;
    if (found.status != SecretStore::success || !found.data)
        throw accessFailure(found.status);
    const QJsonValue document = json::parse(*found.data);
    StoredIdentity identity = json::decode<StoredIdentity>(document);
    // The stored text itself is checked; the identity is returned as stored.
    (void)endpoint(document.toObject().value(u"endpoint").toString());
    return identity;
}

void save(const StoredIdentity& identity, SecretStore& store)
{
    const qint64 status = store.add(service, account, json::write(json::encode(identity)));
    if (status != SecretStore::success)
        throw accessFailure(status);
}

void remove(SecretStore& store)
{
    const qint64 status = store.remove(service, account);
    if (status != SecretStore::success && status != SecretStore::itemNotFound)
        throw accessFailure(status);
}

} // namespace ov::IdentityStore
