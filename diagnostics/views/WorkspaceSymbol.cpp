/*
 * Turns a symbol name into a pixmap of one colour. A fixed table maps the name to freedesktop icon
 * names, the first of these that the icon theme has is rendered and recoloured, and a framed
 * initial is drawn when none is found. pixmap() puts QPixmapCache in front of that path, while
 * renderPixmap() walks it each time. The search paths and theme name of QIcon are process-wide
 * state, prepared once before the first theme lookup.
 */
#include "diagnostics/views/WorkspaceSymbol.h"

#include "diagnostics/views/WorkspaceTheme.h"

#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>

#include <array>
#include <mutex>

namespace ov::WorkspaceSymbol {

namespace {

// One row of the table, as pointers to string literals, which live as long as the program. Slots
// left out of the braces are value-initialised to null.
struct Entry {
    const char16_t* symbol;
    std::array<const char16_t*, 3> names; // unused slots are null
};

// Every system symbol the pages name, with its freedesktop counterparts.
const QHash<QString, QStringList>& table()
{
    // Built on the first call and not changed afterwards, so the reference stays valid for the
    // rest of the process.
    static const QHash<QString, QStringList> map = [] {
        const Entry entries[] = {
            // Pages of the sidebar.
            {u"gauge.with.dots.needle.50percent", {u"view-grid-symbolic", u"view-grid"}},
            {u"internaldrive", {u"drive-harddisk-symbolic", u"drive-harddisk"}},
            {u"network", {u"network-wired-symbolic", u"network-wired"}},
            {u"person.badge.key", {u"dialog-password-symbolic", u"dialog-password"}},
            {u"person.text.rectangle", {u"user-info-symbolic", u"user-info"}},
            {u"list.bullet.rectangle", {u"view-list-bullet-symbolic", u"view-list"}},
            {u"cpu", {u"preferences-system-details-symbolic", u"cpu"}},
            {u"app.badge", {u"view-app-grid-symbolic", u"applications-other"}},
            {u"printer", {u"printer-symbolic", u"printer"}},
            {u"person.2", {u"system-users-symbolic", u"system-users"}},
            {u"chart.xyaxis.line", {u"power-profile-performance-symbolic", u"utilities-system-monitor"}},
            {u"heart.text.square", {u"security-high-symbolic", u"security-high"}},
            {u"rectangle.connected.to.line.below", {u"network-workgroup-symbolic", u"network-workgroup"}},
            {u"wrench.and.screwdriver", {u"applications-engineering-symbolic", u"applications-engineering"}},
            {u"doc.text.magnifyingglass", {u"edit-find-symbolic", u"edit-find"}},
            {u"tray.and.arrow.up", {u"document-send-symbolic", u"document-send"}},
            {u"calendar.badge.clock", {u"x-office-calendar-symbolic", u"x-office-calendar"}},
            {u"gearshape", {u"preferences-system-symbolic", u"preferences-system"}},
            // Devices and people.
            {u"display", {u"video-display-symbolic", u"video-display"}},
            {u"desktopcomputer", {u"computer-symbolic", u"computer"}},
            {u"laptopcomputer", {u"computer-laptop-symbolic", u"computer-symbolic", u"computer"}},
            {u"person.crop.circle", {u"avatar-default-symbolic", u"avatar-default"}},
            // States and notices.
            {u"exclamationmark.circle", {u"dialog-warning-symbolic", u"dialog-warning"}},
            {u"exclamationmark.circle.fill", {u"dialog-error-symbolic", u"dialog-error"}},
            {u"checkmark.circle.fill", {u"emblem-ok-symbolic", u"emblem-default"}},
            {u"minus.circle", {u"list-remove-symbolic", u"list-remove"}},
            {u"circle", {u"radio-symbolic", u"media-record"}},
            {u"clock", {u"preferences-system-time-symbolic", u"appointment-soon"}},
            {u"info.circle", {u"dialog-information-symbolic", u"dialog-information"}},
            {u"arrow.up.circle", {u"software-update-available-symbolic", u"system-software-update"}},
            {u"lock.fill", {u"changes-prevent-symbolic", u"system-lock-screen"}},
            // Controls.
            {u"arrow.left.and.right", {u"object-flip-horizontal-symbolic", u"object-flip-horizontal"}},
            {u"ellipsis.circle", {u"view-more-horizontal-symbolic", u"view-more-symbolic"}},
            {u"chevron.left", {u"go-previous-symbolic", u"go-previous"}},
            {u"chevron.right", {u"go-next-symbolic", u"go-next"}},
        };
        QHash<QString, QStringList> built;
        for (const Entry& entry : entries) {
            QStringList names;
            for (const char16_t* name : entry.names) {
                // Null slots must not become empty names in the list: "cpu" ends up with two
                // names, "laptopcomputer" with three.
                if (name)
                    names.append(QString::fromUtf16(name));
            }
            // The order of the slots is kept, and themeIcon() takes it as the order of preference.
            built.insert(QString::fromUtf16(entry.symbol), names);
        }
        return built;
    }();
    return map;
}

// Without a desktop session Qt knows neither a theme nor where themes live;
// give it the system folders and the freedesktop default once.
void prepareIconTheme()
{
    // Runs for the first lookup only, so a theme name or search path the application sets later is
    // not overwritten.
    static std::once_flag once;
    std::call_once(once, [] {
        QStringList paths = QIcon::themeSearchPaths();
        const QStringList systemDirs = QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
        for (const QString& dir : systemDirs) {
            // Qt's own paths stay in front and keep their precedence; a folder already listed is
            // not added twice.
            if (!paths.contains(dir))
                paths.append(dir);
        }
        QIcon::setThemeSearchPaths(paths);
        // Without a desktop session Qt names only "hicolor", which holds no
        // symbolic icons: use the fallback theme then too.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor")
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        // A fallback theme that is already set is left alone.
        if (QIcon::fallbackThemeName().isEmpty())
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    });
}

// SourceIn replaces the colour of what is already painted and scales the new colour by its alpha:
// opaque parts take `color` fully, soft edges keep their softness and empty parts stay empty.
// Painting detaches `result` from the shared pixmap data, so `source` keeps its own colours.
QPixmap tinted(const QPixmap& source, const QColor& color)
{
    QPixmap result = source;
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

} // namespace

QStringList themeNames(const QString& symbol)
{
    return table().value(symbol);
}

QIcon themeIcon(const QString& symbol)
{
    // Has to come before the lookups below, which depend on the search paths and the theme name.
    prepareIconTheme();
    // The first name the theme has wins: "printer" tries "printer-symbolic" before the full-colour
    // "printer".
    for (const QString& name : themeNames(symbol)) {
        if (QIcon::hasThemeIcon(name)) {
            QIcon icon = QIcon::fromTheme(name);
            if (!icon.isNull())
                return icon;
        }
    }
    return {};
}

// The key holds all four arguments, since each of them changes the pixels: "cpu" at size 17 in the
// mint colour on a ratio of 2 is "ov-symbol/cpu/17/ff72ded6/2". The prefix keeps it apart from
// other users of the application-wide cache. A further parameter that affects the rendering has to
// join the key, or calls would get each other's pixmaps.
QPixmap pixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio)
{
    // Finding a theme icon and rendering it costs far more than drawing it,
    // and every repaint of a view asks again: keep what was rendered.
    const QString key = QStringLiteral("ov-symbol/%1/%2/%3/%4")
                            .arg(symbol)
                            .arg(size)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    cached = renderPixmap(symbol, size, color, devicePixelRatio);
    // The cache is limited in size and may drop entries at any time; the local copy is returned
    // either way, and a dropped entry is simply rendered again.
    QPixmapCache::insert(key, cached);
    return cached;
}

QPixmap renderPixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio)
{
    const QIcon icon = themeIcon(symbol);
    if (!icon.isNull()) {
        // Work is done in device pixels: size 17 at a ratio of 1.5 is 25.5, rounded to 26. The
        // lower bound of 1 avoids an empty pixmap for tiny or zero sizes.
        const int device = qMax(1, qRound(size * devicePixelRatio));
        QPixmap image = icon.pixmap(QSize(device, device));
        if (!image.isNull()) {
            // An icon may come back in another size than asked for, for instance when the theme
            // holds only smaller images. Scaling keeps the aspect ratio, so one side can still be
            // shorter than the frame.
            if (image.width() != device || image.height() != device)
                image = image.scaled(device, device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPixmap framed(device, device);
            framed.fill(Qt::transparent);
            QPainter painter(&framed);
            // Integer division drops a half pixel: an image of 26 × 13 in a frame of 26 goes to
            // (0, 6).
            painter.drawPixmap((device - image.width()) / 2, (device - image.height()) / 2, tinted(image, color));
            // The painter lets go of the pixmap before the ratio is set, so the drawing above is
            // measured in plain device pixels.
            painter.end();
            framed.setDevicePixelRatio(devicePixelRatio);
            return framed;
        }
    }
    return fallbackPixmap(symbol, size, color, devicePixelRatio);
}

QPixmap fallbackPixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio)
{
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QPixmap image(device, device);
    image.fill(Qt::transparent);
    // Set before the painter is opened, unlike in renderPixmap(), so the coordinates below run
    // from 0 to `size` whatever the ratio.
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // One twelfth of the size, but at least 1: size 24 gets a stroke of 2. The frame is inset by
    // half of that, here 1, so the outer edge of the stroke meets the edge of the pixmap.
    const qreal stroke = qMax<qreal>(1.0, size / 12.0);
    const QRectF frame = QRectF(0, 0, size, size).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.setPen(QPen(color, stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, size * 0.22, size * 0.22);
    // "printer" shows "P"; an empty name shows "?", so there is a letter to draw in that case too.
    const QString initial = symbol.isEmpty() ? QStringLiteral("?") : symbol.left(1).toUpper();
    painter.setFont(WorkspaceTheme::systemFont(size * 0.6, QFont::DemiBold));
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, initial);
    return image;
}

} // namespace ov::WorkspaceSymbol
