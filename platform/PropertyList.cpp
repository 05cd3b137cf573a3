#include "platform/PropertyList.h"

#include <QFile>
#include <QXmlStreamReader>

namespace ov {

namespace {

constexpr qint64 kMaxPlistBytes = 1 << 20;

// Skips the current element and everything inside it.
void skipElement(QXmlStreamReader& xml)
{
    xml.skipCurrentElement();
}

QVariant readValue(QXmlStreamReader& xml)
{
    const auto name = xml.name();
    if (name == u"string")
        return xml.readElementText();
    if (name == u"integer") {
        bool ok = false;
        const qint64 v = xml.readElementText().trimmed().toLongLong(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    if (name == u"real") {
        bool ok = false;
        const double v = xml.readElementText().trimmed().toDouble(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    if (name == u"true" || name == u"false") {
        const bool v = name == u"true";
        skipElement(xml);
        return v;
    }
    skipElement(xml);
    return {};
}

} // namespace

std::optional<PropertyList> PropertyList::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(kMaxPlistBytes + 1);
    if (bytes.size() > kMaxPlistBytes)
        return std::nullopt;
    return parse(bytes);
}

std::optional<PropertyList> PropertyList::parse(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    PropertyList list;
    bool inRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            // The standard plist DOCTYPE is fine; entity declarations are not.
            if (!xml.entityDeclarations().isEmpty())
                return std::nullopt;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (!inRoot) {
            if (xml.name() == u"plist")
                continue;
            if (xml.name() != u"dict")
                return std::nullopt;
            inRoot = true;
            QString key;
            bool haveKey = false;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"key") {
                    key = xml.readElementText();
                    haveKey = true;
                } else if (haveKey) {
                    list.values_.insert(key, readValue(xml));
                    haveKey = false;
                } else {
                    xml.skipCurrentElement();
                }
            }
            break;
        }
    }
    if (xml.hasError() || !inRoot)
        return std::nullopt;
    return list;
}

std::optional<QString> PropertyList::string(const QString& key) const
{
    const auto it = values_.constFind(key);
    if (it == values_.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

} // namespace ov
