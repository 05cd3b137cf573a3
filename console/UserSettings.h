#pragma once

#include "collect/mac/WindowsScanProfile.h"
#include "diagnostics/model/DiagnosticPage.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace ov {

// The console's stored settings: fourteen keys in one per-user store, shared
// by every window of the process. Each read decodes the stored value again
// and falls back to the key's default, silently, when the key is absent or
// holds a value of another type. Writes go to the file at once, and every
// store on the same file in this process then signals changed(key). Keys are
// never deleted or migrated. Credentials are never stored here.
//
// The file keeps each value's type (integer, text, truth value, bytes), so a
// value of the wrong type is recognised as such; it lives under the user's
// configuration folder.
class UserSettings final : public QObject {
    Q_OBJECT

public:
    static inline const QString logMinutesKey = QStringLiteral("diagnostics.logMinutes");
    static inline const QString windowsLogHoursKey = QStringLiteral("diagnostics.windowsLogHours");
    static inline const QString serviceLabelsKey = QStringLiteral("diagnostics.serviceLabels");
    static inline const QString storageFoldersKey = QStringLiteral("diagnostics.storageFolders");
    static inline const QString dashboardScopeKey = QStringLiteral("workspace.dashboardScope");
    static inline const QString appearanceKey = QStringLiteral("workspace.appearance");
    static inline const QString rememberTargetKey = QStringLiteral("workspace.rememberTarget");
    static inline const QString lastTargetKey = QStringLiteral("workspace.lastTarget");
    static inline const QString sshUserKey = QStringLiteral("workspace.sshUser");
    static inline const QString windowsStorageProfileKey = QStringLiteral("workspace.windowsStorageProfile");
    static inline const QString windowsServicesProfileKey = QStringLiteral("workspace.windowsServicesProfile");
    static inline const QString onlineUpdateSequenceKey = QStringLiteral("workspace.onlineUpdateSequence");
    static inline const QString updateFolderKey = QStringLiteral("workspace.updateFolder");
    static inline const QString scanProfilesKey = QStringLiteral("workspace.scanProfiles");

    // Values of `workspace.appearance`; compared exactly.
    static inline const QString systemAppearance = QStringLiteral("System");
    static inline const QString lightAppearance = QStringLiteral("Light");
    static inline const QString darkAppearance = QStringLiteral("Dark");

    // The user's own store.
    explicit UserSettings(QObject* parent = nullptr);
    // A store on another file (tests).
    explicit UserSettings(const QString& filePath, QObject* parent = nullptr);
    ~UserSettings() override;

    // <user configuration folder>/dev.quenby.orvane/OrvaneConsole.json
    static QString defaultFilePath();
    QString filePath() const;

    // Each setting, under the name the window and the Settings page give it.
    qint64 logMinutes() const;
    void setLogMinutes(qint64 minutes);
    qint64 windowsLogHours() const;
    void setWindowsLogHours(qint64 hours);
    QString serviceLabels() const;
    void setServiceLabels(const QString& text);
    QByteArray savedFolders() const; // JSON array of folder paths
    void setSavedFolders(const QByteArray& bytes);
    QByteArray dashboardScope() const; // JSON array of page names
    void setDashboardScope(const QByteArray& bytes);
    QString appearance() const;
    void setAppearance(const QString& text);
    bool rememberTarget() const;
    void setRememberTarget(bool on);
    QString lastTarget() const;
    void setLastTarget(const QString& text);
    QString sshUser() const;
    void setSshUser(const QString& text);
    QByteArray windowsStorage() const; // JSON WindowsScanProfile
    void setWindowsStorage(const QByteArray& bytes);
    QByteArray windowsServices() const; // JSON WindowsScanProfile
    void setWindowsServices(const QByteArray& bytes);
    qint64 onlineUpdateSequence() const;
    void setOnlineUpdateSequence(qint64 sequence);
    QString updateFolderPath() const;
    void setUpdateFolderPath(const QString& path);
    QByteArray profileData() const; // JSON array of saved profiles
    void setProfileData(const QByteArray& bytes);

    // Typed access by key, for the few callers that go through a key table.
    qint64 integer(const QString& key, qint64 fallback) const;
    QString text(const QString& key, const QString& fallback) const;
    bool truthValue(const QString& key, bool fallback) const;
    QByteArray bytes(const QString& key) const; // empty when absent or not bytes
    void setInteger(const QString& key, qint64 value);
    void setText(const QString& key, const QString& value);
    void setTruthValue(const QString& key, bool value);
    void setBytes(const QString& key, const QByteArray& value);

    // Readers of the bytes settings. They never fail: what does not decode
    // gives the fallback.
    // All stored folder paths, or none.
    static QStringList decodeStorageFolders(const QByteArray& bytes);
    // The dashboard profile: none for empty or unreadable bytes (an unknown
    // page name included); a stored empty array is a profile without pages.
    static std::optional<QList<DiagnosticPage>> decodeDashboardScope(const QByteArray& bytes);
    static WindowsScanProfile decodeWindowsStorage(const QByteArray& bytes);
    static WindowsScanProfile decodeWindowsServices(const QByteArray& bytes);
    static WindowsScanProfile defaultWindowsStorage();
    static WindowsScanProfile defaultWindowsServices();

    // Compact JSON as the readers above take it; pages in declared order.
    static QByteArray encodeStorageFolders(const QStringList& paths);
    static QByteArray encodeDashboardScope(const QList<DiagnosticPage>& pages);
    static QByteArray encodeWindowsProfile(const WindowsScanProfile& profile);

Q_SIGNALS:
    // A key was written, by this store or another on the same file.
    void changed(const QString& key);

private:
    void write(const QString& key, const QVariant& value);

    std::unique_ptr<QSettings> settings_;
};

} // namespace ov
