/*
 * Maps the drawing tools to and from their text names, builds annotations from a drag and reads
 * annotation colours. rawValue is the one source of the names: title, drawingToolFromRaw and
 * makeAnnotation go through it. A new tool needs a case there and an entry in allDrawingTools, or
 * its name will not be found again.
 */
#include "support/model/DrawingTool.h"

namespace ov {

QString rawValue(DrawingTool tool)
{
    switch (tool) {
    case DrawingTool::pointer:
        return QStringLiteral("pointer");
    case DrawingTool::highlight:
        return QStringLiteral("highlight");
    case DrawingTool::circle:
        return QStringLiteral("circle");
    case DrawingTool::arrow:
        return QStringLiteral("arrow");
    }
    return {};
}

QString title(DrawingTool tool)
{
    QString raw = rawValue(tool);
    if (!raw.isEmpty())
        raw[0] = raw[0].toUpper();
    return raw;
}

// Compares exactly, so "Arrow" gives no tool while "arrow" does.
std::optional<DrawingTool> drawingToolFromRaw(QStringView raw)
{
    for (DrawingTool tool : allDrawingTools())
        if (rawValue(tool) == raw)
            return tool;
    return std::nullopt;
}

const QList<DrawingTool>& allDrawingTools()
{
    static const QList<DrawingTool> tools{DrawingTool::pointer, DrawingTool::highlight, DrawingTool::circle,
                                          DrawingTool::arrow};
    return tools;
}

ScreenAnnotation makeAnnotation(DrawingTool tool, QPointF start, QPointF end, std::optional<QString> color,
                                std::optional<qint64> number)
{
    ScreenAnnotation a;
    a.kind = rawValue(tool);
    a.x = start.x();
    a.y = start.y();
    a.x2 = end.x();
    a.y2 = end.y();
    a.color = std::move(color);
    a.number = number;
    return a;
}

quint32 annotationColor(const std::optional<QString>& color)
{
    constexpr quint32 fallback = 0xEF4444;
    if (!color || color->size() != 7 || !color->startsWith(u'#'))
        return fallback;
    // toUInt in base 16 also takes a sign or an "0x" prefix, so "#0x1234" would pass without this
    // check of each digit.
    for (qsizetype i = 1; i < 7; ++i) {
        const char16_t c = color->at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return fallback;
    }
    bool ok = false;
    // "#3B82F6" gives 0x3B82F6.
    const uint value = QStringView(*color).mid(1).toUInt(&ok, 16);
    return ok ? value : fallback;
}

} // namespace ov
