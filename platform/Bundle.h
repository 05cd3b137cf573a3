#pragma once

#include <QString>

#include <optional>

namespace ov {

// The application bundle: OrvaneConsole.app/Contents/{MacOS,Helpers,Resources,Info.plist}.
class Bundle {
public:
    explicit Bundle(QString bundlePath);

    // The bundle of the running executable (…/OrvaneConsole.app/Contents/MacOS/<exe>),
    // or the one set with setMainForTesting().
    static Bundle main();
    // Points main() at another tree; an empty path restores the default.
    static void setMainForTesting(const QString& bundlePath);

    QString path() const { return path_; }
    QString contentsPath() const;
    QString resourcesPath() const;
    QString helpersPath() const;
    QString infoPlistPath() const;
    // A file in Contents/Resources, e.g. resource("Windows/DirectDiagnostics.ps1").
    QString resource(const QString& relative) const;
    // CFBundleIdentifier of Contents/Info.plist; nothing when the bundle has
    // no readable property list or the key is not a string.
    std::optional<QString> identifier() const;

private:
    QString path_;
};

} // namespace ov
