#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ov::host {

// The name the user gave this computer (the pretty host name of
// /etc/machine-info), when one is set.
std::optional<QString> localizedComputerName();
// The same, read from the text of a machine-info file.
std::optional<QString> prettyHostName(const QByteArray& machineInfo);
// The process's network host name.
QString networkHostName();
// The computer's name as shown to the user: the localized name, else the
// network host name.
QString computerName();

// The login name of the user the process runs as (its real user id); empty
// when the user database has no entry for it.
QString loginName();
// That user's full name: the first part of the comment field of its user
// database entry; empty when there is none.
QString fullUserName();

} // namespace ov::host
