#pragma once

// Scripted stand-ins for the installer tools at their absolute paths under a
// tool root. A test package is a small text file whose "key=value" lines say
// how the tools describe it:
//
//     team=AB12CD34EF                     the team of the first certificate
//     version=2.0.0                       PackageInfo's version
//     identifier=dev.quenby.orvane.console.pkg
//     notarized=no                        the assessment lacks the notarized source
//     payload=./Orvane.app/Contents/...   one line of the payload listing each
//     packageinfo=<document on one line>  a PackageInfo of its own
//
// The tools read only the first 4 KiB, so sparse packages of any size work.

#include "fleet/model/UpdateInstaller.h"
#include "support/ToolRoot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ov::test {

inline const QString kTeam = QStringLiteral("AB12CD34EF");

inline QStringList consolePayload()
{
    return {QStringLiteral("."),
            QStringLiteral("./Orvane.app"),
            QStringLiteral("./Orvane.app/Contents"),
            QStringLiteral("./Orvane.app/Contents/Info.plist"),
            QStringLiteral("./Orvane.app/Contents/MacOS"),
            QStringLiteral("./Orvane.app/Contents/MacOS/OrvaneConsole"),
            QStringLiteral("./Orvane.app/Contents/Resources"),
            QStringLiteral("./Orvane.app/Contents/Resources/signing-keys.json")};
}

struct FakePackage {
    QString version = QStringLiteral("2.0.0");
    QString team = kTeam;
    QString identifier = QStringLiteral("dev.quenby.orvane.console.pkg");
    bool notarized = true;
    QStringList payload = consolePayload();
    QByteArray packageInfo; // empty: one made from version and identifier

    QByteArray bytes() const
    {
        QByteArray out = "xar!\n";
        out += "team=" + team.toUtf8() + '\n';
        out += "version=" + version.toUtf8() + '\n';
        out += "identifier=" + identifier.toUtf8() + '\n';
        if (!notarized)
            out += "notarized=no\n";
        for (const QString& line : payload)
            out += "payload=" + line.toUtf8() + '\n';
        if (!packageInfo.isEmpty())
            out += "packageinfo=" + packageInfo + '\n';
        return out;
    }
};

class FakeInstallerTools {
public:
    FakeInstallerTools()
    {
        const QByteArray field = "field() { /usr/bin/head -c 4096 \"$1\" | /usr/bin/sed -n \"s/^$2=//p\"; }\n";
        tools_.addScript(QStringLiteral("/usr/sbin/pkgutil"), field + R"SH(
case "$1" in
--check-signature)
  [ -f "$2" ] || { echo "Error: no such package" >&2; exit 1; }
  printf 'Package "%s":\n' "${2##*/}"
  printf '   Status: signed by a developer certificate issued for distribution\n'
  printf '   Notarization: trusted by the notary service\n'
  printf '   Signed with a trusted timestamp on: 2026-11-02 10:14:03 +0000\n'
  printf '   Certificate Chain:\n'
  printf '    1. Developer ID Installer: Quenby Software Ltd (%s)\n' "$(field "$2" team)"
  printf '       Expires: 2031-02-01 22:12:15 +0000\n'
  printf '       SHA256 Fingerprint:\n'
  printf '           9B 4A 0C 71 2E 5D 88 13 F0 6A 42 D9 7B 10 C4 5E 3A 29 61 B7 0D\n'
  printf '       ------------------------------------------------------------------------\n'
  printf '    2. Developer ID Certification Authority\n'
  printf '       Expires: 2031-09-17 00:00:00 +0000\n'
  printf '       ------------------------------------------------------------------------\n'
  printf '    3. Root CA\n'
  printf '       Expires: 2035-02-09 21:40:36 +0000\n'
  exit 0 ;;
--payload-files)
  field "$2" payload
  exit 0 ;;
--expand)
  [ ! -e "$3" ] || { echo "Error: $3 exists" >&2; exit 1; }
  /usr/bin/mkdir -p "$3/Resources" "$3/OrvaneConsole.pkg" || exit 1
  info=$(field "$2" packageinfo)
  if [ -z "$info" ]; then
    info="<?xml version=\"1.0\" encoding=\"utf-8\"?><pkg-info format-version=\"2\" identifier=\"$(field "$2" identifier)\" version=\"$(field "$2" version)\" install-location=\"/Applications\" auth=\"root\"><payload numberOfFiles=\"8\" installKBytes=\"40960\"/></pkg-info>"
  fi
  printf '%s\n' "$info" > "$3/OrvaneConsole.pkg/PackageInfo"
  printf 'not a component\n' > "$3/Distribution"
  exit 0 ;;
esac
echo "unexpected arguments" >&2
exit 64
)SH");
        tools_.addScript(QStringLiteral("/usr/sbin/spctl"), field + R"SH(
[ "$1 $2 $3 $4" = "--assess --type install --verbose=4" ] || { echo "unexpected arguments" >&2; exit 64; }
printf '%s: accepted\n' "$5"
if [ "$(field "$5" notarized)" = "no" ]; then
  printf 'source=Developer ID\n'
else
  printf 'source=Notarized Developer ID\n'
fi
printf 'origin=Developer ID Installer: Quenby Software Ltd (%s)\n' "$(field "$5" team)"
exit 0
)SH");
    }

    ToolRoot& root() { return tools_; }

    // An environment that finds these tools, stages below `temporary` and
    // is signed by kTeam.
    UpdateInstaller::Environment environment(const QString& temporary) const
    {
        UpdateInstaller::Environment e;
        e.toolRoot = tools_.path();
        e.temporaryDirectory = temporary;
        e.signingTeam = [] { return std::optional<QString>(kTeam); };
        return e;
    }

private:
    ToolRoot tools_;
};

} // namespace ov::test
