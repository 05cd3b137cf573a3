#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace ov {

// A WS-Management option set: (name, value) pairs, kept in order.
using WinRMOptions = QList<std::pair<QString, QString>>;

// One request of the remote-shell run, as DirectWinRM::post takes it, and the
// SOAP envelope that carries it.
struct WinRMRequest {
    QString action;
    // The ShellId selector; absent for Create.
    std::optional<QString> shell;
    WinRMOptions options;
    // Inside s:Body, written as it is.
    QString body;
    // Seconds the one request may take.
    int deadline = 0;

    static constexpr int stepDeadline = 25;
    static constexpr int closeDeadline = 5;

    static WinRMRequest create();
    static WinRMRequest command(const QString& shell);
    // One piece of standard input; `end` on the piece that reaches the end.
    static WinRMRequest send(const QString& shell, const QString& command, QByteArrayView input, bool end);
    static WinRMRequest receive(const QString& shell, const QString& command);
    static WinRMRequest signal(const QString& shell, const QString& command);
    static WinRMRequest remove(const QString& shell);

    // The envelope text, byte for byte. Nothing is escaped: every value is a
    // fixed text, the endpoint, a checked identifier or base64.
    static QString envelope(const QString& endpoint, const QString& action, const std::optional<QString>& shell,
                            const WinRMOptions& options, const QString& body, int deadline, const QString& messageID);
    // "PT<n>S" with n = deadline - 1, kept within 1 to 20.
    static QString operationTimeout(int deadline);
};

} // namespace ov
