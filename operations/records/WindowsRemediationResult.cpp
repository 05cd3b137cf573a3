/*
 * Decodes a remediation result in which any field may be missing, and joins its texts for display.
 */
#include "operations/records/WindowsRemediationResult.h"

namespace ov {

QString WindowsRemediationResult::previewText() const
{
    // With output "A" and details "" and "B", the result is "A", a blank line and "B". When
    // nothing is left it is an empty string. A text of spaces alone is not empty and stays.
    QStringList parts;
    if (output && !output->isEmpty())
        parts.append(*output);
    if (details)
        for (const QString& line : *details)
            if (!line.isEmpty())
                parts.append(line);
    return parts.join(QStringLiteral("\n\n"));
}

WindowsRemediationResult WindowsRemediationResult::decodeJson(const json::Object& o)
{
    WindowsRemediationResult r;
    r.action = o.optional<QString>(u"action");
    r.mode = o.optional<QString>(u"mode");
    r.identity = o.optional<QString>(u"identity");
    r.elevated = o.optional<bool>(u"elevated");
    r.scope = o.optional<QString>(u"scope");
    r.output = o.optional<QString>(u"output");
    r.details = o.optional<QStringList>(u"details");
    r.itemCount = o.optional<qint64>(u"itemCount");
    r.warnings = o.optional<qint64>(u"warnings");
    r.exitCode = o.optional<qint64>(u"exitCode");
    r.error = o.optional<QString>(u"error");
    return r;
}

} // namespace ov
