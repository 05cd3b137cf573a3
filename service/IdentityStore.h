#pragma once

#include "service/DeviceIdentity.h"
#include "service/SecretStore.h"

#include <optional>

namespace ov::IdentityStore {

// The one secret-store item that holds the device identity.
inline const QString service = QStringLiteral("dev.quenby.orvane.agent");
inline const QString account = QStringLiteral("device-identity");

// The stored identity, absent when there is none. A stored endpoint that
// fails the management address check is refused.
std::optional<StoredIdentity> load(SecretStore& store = SecretStore::system());
// Adds the identity; an identity already stored fails with the duplicate status.
void save(const StoredIdentity& identity, SecretStore& store = SecretStore::system());
// Removes the identity; none stored counts as done.
void remove(SecretStore& store = SecretStore::system());

} // namespace ov::IdentityStore
