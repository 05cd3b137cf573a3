/*
 * Maps a sidebar selection to its title and icon names: diagnostic selections pass the question on
 * to their DiagnosticPage, the other kinds answer with fixed strings.
 */
#include "app/WorkspacePage.h"

namespace ov {

QString WorkspacePage::title(bool windows) const
{
    switch (kind_) {
    case Kind::diagnostic:
        // Dereferencing is valid because the constructor is private and diagnostic(), the one
        // factory for this kind, supplies a page. The Windows wording matters in this branch
        // alone.
        return page_->title(windows);
    case Kind::managed:
        return QStringLiteral("Managed Devices");
    case Kind::reports:
        return QStringLiteral("Reports & History");
    case Kind::remediation:
        return QStringLiteral("Remediation");
    case Kind::injection:
        return QStringLiteral("Injection");
    case Kind::scheduledTasks:
        return QStringLiteral("Scheduled Tasks");
    case Kind::settings:
        return QStringLiteral("Settings");
    }
    // Reached just for a value outside the enum. The switch has no default, so compilers can warn
    // when a new kind is not handled.
    return {};
}

std::optional<QString> WorkspacePage::iconAsset() const
{
    switch (kind_) {
    case Kind::diagnostic:
        // The logs page's image is named after the events it shows.
        return *page_ == DiagnosticPage::logs ? QStringLiteral("events") : page_->rawValue();
    case Kind::managed:
    case Kind::scheduledTasks:
        // These two kinds have no image of their own; iconSymbol() still names a symbol for them.
        return std::nullopt;
    case Kind::reports:
        return QStringLiteral("reports");
    case Kind::remediation:
        return QStringLiteral("remediation");
    case Kind::injection:
        return QStringLiteral("injection");
    case Kind::settings:
        return QStringLiteral("options");
    }
    return std::nullopt;
}

QString WorkspacePage::iconSymbol() const
{
    switch (kind_) {
    case Kind::diagnostic:
        return page_->icon();
    case Kind::managed:
        return QStringLiteral("rectangle.connected.to.line.below");
    case Kind::reports:
        return QStringLiteral("doc.text.magnifyingglass");
    case Kind::remediation:
        return QStringLiteral("wrench.and.screwdriver");
    case Kind::injection:
        return QStringLiteral("tray.and.arrow.up");
    case Kind::scheduledTasks:
        return QStringLiteral("calendar.badge.clock");
    case Kind::settings:
        return QStringLiteral("gearshape");
    }
    return {};
}

const std::array<WorkspacePage, 5>& WorkspacePage::operations()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    // Settings is left out of these rows.
    static const std::array<WorkspacePage, 5> rows = {managed(), remediation(), reports(), injection(),
                                                      scheduledTasks()};
    return rows;
}

} // namespace ov
