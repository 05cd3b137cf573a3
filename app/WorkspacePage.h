#pragma once

#include "diagnostics/model/DiagnosticPage.h"

#include <QString>

#include <array>
#include <optional>

namespace ov {

// The sidebar selection: a diagnostic page, or one of the other pages.
class WorkspacePage {
public:
    enum class Kind { diagnostic, managed, reports, remediation, injection, scheduledTasks, settings };

    static WorkspacePage diagnostic(DiagnosticPage page) { return WorkspacePage(Kind::diagnostic, page); }
    static WorkspacePage managed() { return WorkspacePage(Kind::managed); }
    static WorkspacePage reports() { return WorkspacePage(Kind::reports); }
    static WorkspacePage remediation() { return WorkspacePage(Kind::remediation); }
    static WorkspacePage injection() { return WorkspacePage(Kind::injection); }
    static WorkspacePage scheduledTasks() { return WorkspacePage(Kind::scheduledTasks); }
    static WorkspacePage settings() { return WorkspacePage(Kind::settings); }

    Kind kind() const { return kind_; }
    // The page of a diagnostic selection.
    std::optional<DiagnosticPage> page() const { return page_; }

    // The sidebar title; diagnostic pages in their Windows wording when `windows`.
    QString title(bool windows = false) const;
    // Asset and system symbol of the sidebar icon.
    std::optional<QString> iconAsset() const;
    QString iconSymbol() const;

    // The rows of the sidebar's Operations section, in order.
    static const std::array<WorkspacePage, 5>& operations();

    bool operator==(const WorkspacePage& other) const { return kind_ == other.kind_ && page_ == other.page_; }

private:
    explicit WorkspacePage(Kind kind, std::optional<DiagnosticPage> page = std::nullopt) : kind_(kind), page_(page) {}
    Kind kind_;
    std::optional<DiagnosticPage> page_;
};

} // namespace ov
