/*
 * Walks an XML document with a pull parser and returns the name and attributes of its first
 * element, the root.
 */
#include "fleet/model/PackageInfo.h"

#include <QXmlStreamReader>

namespace ov {

std::optional<PackageInfo> readPackageInfo(const QByteArray& document)
{
    QXmlStreamReader xml(document);
    std::optional<PackageInfo> info;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement:
            if (!info) {
                info.emplace();
                info->rootName = xml.qualifiedName().toString();
                for (const QXmlStreamAttribute& attribute : xml.attributes())
                    info->attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
            }
            break;
        default:
            break;
        }
    }
    // Tested once the reader has reached the end, because malformed text after the root is not
    // noticed earlier. Empty input ends here too.
    if (xml.hasError() || !info)
        return std::nullopt;
    return info;
}

} // namespace ov
