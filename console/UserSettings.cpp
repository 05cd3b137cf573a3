/*
 * Keeps the console's settings in a JSON file through QSettings, with a custom format that
 * preserves each value's type. A named setter goes through its typed setter to write, which stores
 * the value, syncs the file and then signals every open store of the process on the same path. A
 * named getter goes through a typed reader, which gives the fallback when the stored type does not
 * match. Structured settings travel as raw bytes, and the static decode and encode functions
 * translate them separately. The list of open stores is shared without a lock, so stores belong on
 * the GUI thread.
 */
#include "console/UserSettings.h"

#include "service/Json.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace ov {

namespace {

// The file is one JSON object of the keys. Integers, texts and truth values
// are JSON's own; bytes are {"base64": ...}, so that each keeps its type.
const QString bytesMember = QStringLiteral("base64");

// Fills the map from the file for QSettings. Text that is not a JSON object gives false, which
// QSettings records as a format error; a single value of an unusable type is just left out and
// does not fail the file.
bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray text = device.readAll();
    // A new or blank file counts as a store without keys, not as a broken one.
    if (text.trimmed().isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        switch (value.type()) {
        case QJsonValue::Bool:
            map.insert(it.key(), value.toBool());
            break;
        case QJsonValue::String:
            map.insert(it.key(), value.toString());
            break;
        case QJsonValue::Double: {
            const double d = value.toDouble();
            const qint64 i = value.toInteger();
            // JSON has one number type, so whole numbers are recognised by a round trip: 15 comes
            // back as 15 and is kept as an integer, while 1.5 makes toInteger give 0, which
            // differs, and stays a double. integer() depends on this, as it accepts no doubles.
            if (std::isfinite(d) && static_cast<double>(i) == d)
                map.insert(it.key(), QVariant::fromValue(i));
            else
                map.insert(it.key(), d);
            break;
        }
        case QJsonValue::Object: {
            const QJsonObject o = value.toObject();
            const QJsonValue encoded = o.value(bytesMember);
            // Exactly one member, named base64 and holding text, marks bytes. Any other object is
            // skipped, as is text with an invalid base64 character, and bytes() then reads the key
            // as empty.
            if (o.size() == 1 && encoded.isString()) {
                auto decoded = QByteArray::fromBase64Encoding(encoded.toString().toLatin1(),
                                                              QByteArray::AbortOnBase64DecodingErrors);
                if (decoded)
                    map.insert(it.key(), *decoded);
            }
            break;
        }
        default:
            // Kept out of the map: the key reads as its default.
            break;
        }
    }
    return true;
}

// The inverse of readJson: the types written here must be ones it can recognise again. The bytes
// "abc", for example, become {"base64": "YWJj"}.
bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QVariant& value = it.value();
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            object.insert(it.key(), value.toBool());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            object.insert(it.key(), value.toLongLong());
            break;
        case QMetaType::Double:
            object.insert(it.key(), value.toDouble());
            break;
        case QMetaType::QByteArray:
            object.insert(it.key(),
                          QJsonObject{{bytesMember, QString::fromLatin1(value.toByteArray().toBase64())}});
            break;
        // Plain texts land here, and so does any type without a case above. Such a value would
        // come back as text, so a new value type needs its own case both here and in readJson.
        default:
            object.insert(it.key(), value.toString());
            break;
        }
    }
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat()
{
    // Registered once, on first use. Each registerFormat call takes another of a limited number of
    // custom formats, so calling it for every store would run out.
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

// Every store of the process, for the change signal. GUI thread only.
QList<QPointer<UserSettings>>& openStores()
{
    // Entries are guarded pointers, so one whose store is gone reads as null instead of dangling.
    static QList<QPointer<UserSettings>> stores;
    return stores;
}

// Gives nullopt for both empty and undecodable bytes, which lets the two callers put their own
// default in place of either.
std::optional<WindowsScanProfile> decodeProfile(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    try {
        return json::decodeBytes<WindowsScanProfile>(bytes);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

UserSettings::UserSettings(QObject* parent) : UserSettings(defaultFilePath(), parent) {}

// The path is made absolute because write compares paths as text: stores opened by a relative and
// an absolute name of one file must still find each other. Symbolic links are not resolved, so two
// links to one file count as different stores.
UserSettings::UserSettings(const QString& filePath, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(QFileInfo(filePath).absoluteFilePath(), jsonFormat()))
{
    openStores().append(this);
}

UserSettings::~UserSettings()
{
    // Removed by hand because guarded pointers are cleared only later, in the QObject destructor.
    openStores().removeAll(this);
    openStores().removeAll(nullptr);
}

QString UserSettings::defaultFilePath()
{
    // The generic location does not include the application or organization name, so the path
    // stays the same whatever names the process sets.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("dev.quenby.orvane/OrvaneConsole.json"));
}

QString UserSettings::filePath() const
{
    return settings_->fileName();
}

// --- typed access ---

qint64 UserSettings::integer(const QString& key, qint64 fallback) const
{
    const QVariant value = settings_->value(key);
    // The type is checked first because QVariant would convert: a stored text "15" would otherwise
    // read as 15 instead of giving the fallback.
    const int type = value.metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::Int ? value.toLongLong() : fallback;
}

QString UserSettings::text(const QString& key, const QString& fallback) const
{
    const QVariant value = settings_->value(key);
    return value.metaType().id() == QMetaType::QString ? value.toString() : fallback;
}

bool UserSettings::truthValue(const QString& key, bool fallback) const
{
    const QVariant value = settings_->value(key);
    return value.metaType().id() == QMetaType::Bool ? value.toBool() : fallback;
}

QByteArray UserSettings::bytes(const QString& key) const
{
    // An absent key, a value of another type and stored empty bytes all give the same empty
    // result, so callers cannot tell them apart.
    const QVariant value = settings_->value(key);
    return value.metaType().id() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

// The single path by which the setters reach the file. The signal goes out even when the new value
// equals the old one.
void UserSettings::write(const QString& key, const QVariant& value)
{
    settings_->setValue(key, value);
    // Synced before signalling, so a receiver that reads the setting or the file in its slot finds
    // the new value.
    settings_->sync();
    const QString file = filePath();
    // Slots may open or destroy stores, this one included. The loop therefore runs over a copy of
    // the list, checks each pointer again, and uses the path taken beforehand instead of a member.
    const QList<QPointer<UserSettings>> stores = openStores();
    for (const QPointer<UserSettings>& store : stores)
        if (store && store->filePath() == file)
            Q_EMIT store->changed(key);
}

void UserSettings::setInteger(const QString& key, qint64 value)
{
    write(key, QVariant::fromValue(value));
}

void UserSettings::setText(const QString& key, const QString& value)
{
    write(key, value);
}

void UserSettings::setTruthValue(const QString& key, bool value)
{
    write(key, value);
}

void UserSettings::setBytes(const QString& key, const QByteArray& value)
{
    write(key, value);
}

// --- the fourteen settings ---

qint64 UserSettings::logMinutes() const { return integer(logMinutesKey, 15); }
void UserSettings::setLogMinutes(qint64 minutes) { setInteger(logMinutesKey, minutes); }
// The fallback covers a missing or mistyped value only; a stored number is returned without a
// range check.
qint64 UserSettings::windowsLogHours() const { return integer(windowsLogHoursKey, 24); }
void UserSettings::setWindowsLogHours(qint64 hours) { setInteger(windowsLogHoursKey, hours); }
QString UserSettings::serviceLabels() const { return text(serviceLabelsKey, {}); }
void UserSettings::setServiceLabels(const QString& text) { setText(serviceLabelsKey, text); }
QByteArray UserSettings::savedFolders() const { return bytes(storageFoldersKey); }
void UserSettings::setSavedFolders(const QByteArray& bytes) { setBytes(storageFoldersKey, bytes); }
QByteArray UserSettings::dashboardScope() const { return bytes(dashboardScopeKey); }
void UserSettings::setDashboardScope(const QByteArray& bytes) { setBytes(dashboardScopeKey, bytes); }
// A stored text other than the three known names is returned as it stands, so the caller has to
// handle it.
QString UserSettings::appearance() const { return text(appearanceKey, systemAppearance); }
void UserSettings::setAppearance(const QString& text) { setText(appearanceKey, text); }
bool UserSettings::rememberTarget() const { return truthValue(rememberTargetKey, false); }
void UserSettings::setRememberTarget(bool on) { setTruthValue(rememberTargetKey, on); }
QString UserSettings::lastTarget() const { return text(lastTargetKey, {}); }
void UserSettings::setLastTarget(const QString& text) { setText(lastTargetKey, text); }
QString UserSettings::sshUser() const { return text(sshUserKey, {}); }
void UserSettings::setSshUser(const QString& text) { setText(sshUserKey, text); }
QByteArray UserSettings::windowsStorage() const { return bytes(windowsStorageProfileKey); }
void UserSettings::setWindowsStorage(const QByteArray& bytes) { setBytes(windowsStorageProfileKey, bytes); }
QByteArray UserSettings::windowsServices() const { return bytes(windowsServicesProfileKey); }
void UserSettings::setWindowsServices(const QByteArray& bytes) { setBytes(windowsServicesProfileKey, bytes); }
qint64 UserSettings::onlineUpdateSequence() const { return integer(onlineUpdateSequenceKey, 0); }
void UserSettings::setOnlineUpdateSequence(qint64 sequence) { setInteger(onlineUpdateSequenceKey, sequence); }
QString UserSettings::updateFolderPath() const { return text(updateFolderKey, {}); }
void UserSettings::setUpdateFolderPath(const QString& path) { setText(updateFolderKey, path); }
QByteArray UserSettings::profileData() const { return bytes(scanProfilesKey); }
void UserSettings::setProfileData(const QByteArray& bytes) { setBytes(scanProfilesKey, bytes); }

// --- readers of the bytes settings ---

QStringList UserSettings::decodeStorageFolders(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    // One undecodable entry discards the whole list, and the result then looks the same as a
    // stored empty one.
    try {
        return json::decodeBytes<QList<QString>>(bytes);
    } catch (const Error&) {
        return {};
    }
}

std::optional<QList<DiagnosticPage>> UserSettings::decodeDashboardScope(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QList<DiagnosticPage> named;
    try {
        named = json::decodeBytes<QList<DiagnosticPage>>(bytes);
    } catch (const Error&) {
        return std::nullopt;
    }
    // Walking allCases instead of the stored list puts pages in declared order and drops
    // duplicates: with A declared before B, a stored [B, A, B] gives [A, B].
    QList<DiagnosticPage> pages;
    for (DiagnosticPage page : DiagnosticPage::allCases())
        if (named.contains(page))
            pages.append(page);
    return pages;
}

WindowsScanProfile UserSettings::defaultWindowsStorage()
{
    WindowsScanProfile profile;
    profile.selection = QStringLiteral("Interactive User");
    return profile;
}

WindowsScanProfile UserSettings::defaultWindowsServices()
{
    return WindowsScanProfile();
}

WindowsScanProfile UserSettings::decodeWindowsStorage(const QByteArray& bytes)
{
    // The default replaces a missing or unreadable profile as a whole; it does not fill gaps in
    // one that decodes.
    return decodeProfile(bytes).value_or(defaultWindowsStorage());
}

WindowsScanProfile UserSettings::decodeWindowsServices(const QByteArray& bytes)
{
    return decodeProfile(bytes).value_or(defaultWindowsServices());
}

QByteArray UserSettings::encodeStorageFolders(const QStringList& paths)
{
    return json::write(json::encode(QList<QString>(paths)));
}

// Applies the same order and duplicate rule as decodeDashboardScope. An empty list still writes an
// array, which keeps "no pages" distinct from the empty bytes that mean no profile.
QByteArray UserSettings::encodeDashboardScope(const QList<DiagnosticPage>& pages)
{
    QJsonArray names;
    for (DiagnosticPage page : DiagnosticPage::allCases())
        if (pages.contains(page))
            names.append(page.rawValue());
    return json::write(names);
}

// Unlike the decoders, the encoders catch nothing, so an Error raised while encoding reaches the
// caller.
QByteArray UserSettings::encodeWindowsProfile(const WindowsScanProfile& profile)
{
    return json::write(json::encode(profile));
}

} // namespace ov
