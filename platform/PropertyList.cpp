#include "platform/PropertyList.h"

#include "platform/XmlMarkup.h"

#include <QFile>
#include <QXmlStreamReader>

#include <bit>
#include <cstring>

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
    if (bytes.startsWith("bplist00"))
        return parseBinary(bytes);
    return parseXml(bytes);
}

std::optional<PropertyList> PropertyList::parseXml(const QByteArray& bytes)
{
    if (!xmlmarkup::attributesWithin(bytes))
        return std::nullopt;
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

namespace {

// The binary form: a header, the objects, a table of object offsets and a
// trailer that says where the table is and which object is the top one. Every
// offset, count and length is checked against the file before it is used, and
// only the top dictionary is read, so nothing recurses.
class BinaryReader {
public:
    explicit BinaryReader(const QByteArray& bytes) : data_(reinterpret_cast<const uchar*>(bytes.constData())), size_(quint64(bytes.size())) {}

    std::optional<QMap<QString, QVariant>> topDictionary()
    {
        constexpr quint64 header = 8;
        constexpr quint64 trailer = 32;
        if (size_ < header + trailer)
            return std::nullopt;
        const quint64 trailerStart = size_ - trailer;
        offsetSize_ = data_[trailerStart + 6];
        referenceSize_ = data_[trailerStart + 7];
        objectCount_ = number(trailerStart + 8, 8);
        const quint64 top = number(trailerStart + 16, 8);
        tableStart_ = number(trailerStart + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
            return std::nullopt;
        if (objectCount_ == 0 || top >= objectCount_ || tableStart_ < header || tableStart_ > trailerStart)
            return std::nullopt;
        // The table must fit between its start and the trailer.
        if (objectCount_ > (trailerStart - tableStart_) / offsetSize_)
            return std::nullopt;

        const auto root = object(top);
        if (!root || root->type != 0xD)
            return std::nullopt;
        // Keys, then values: `count` references each.
        quint64 references = 0;
        if (__builtin_mul_overflow(root->count, quint64(2) * referenceSize_, &references)
            || references > tableStart_ - root->start)
            return std::nullopt;
        QMap<QString, QVariant> values;
        for (quint64 i = 0; i < root->count; ++i) {
            const quint64 keyReference = number(root->start + i * referenceSize_, referenceSize_);
            const quint64 valueReference = number(root->start + (root->count + i) * referenceSize_, referenceSize_);
            const auto key = object(keyReference);
            const auto value = object(valueReference);
            if (!key || !value)
                return std::nullopt;
            const std::optional<QString> name = string(*key);
            if (!name)
                return std::nullopt;
            values.insert(*name, scalar(*value));
        }
        return values;
    }

private:
    struct Object {
        uchar type = 0;   // the high half of the marker
        uchar low = 0;    // the low half
        quint64 count = 0; // bytes, code units or entries, per type
        quint64 start = 0; // where the contents begin
    };

    // A big-endian unsigned number of `width` bytes; the caller has checked
    // that it lies inside the file.
    quint64 number(quint64 at, quint64 width) const
    {
        quint64 value = 0;
        for (quint64 i = 0; i < width; ++i)
            value = (value << 8) | data_[at + i];
        return value;
    }

    // The marker of object `index` and the extent of its contents, within the
    // object area (after the header, before the offset table).
    std::optional<Object> object(quint64 index) const
    {
        if (index >= objectCount_)
            return std::nullopt;
        const quint64 at = number(tableStart_ + index * offsetSize_, offsetSize_);
        if (at < 8 || at >= tableStart_)
            return std::nullopt;
        Object found;
        found.type = data_[at] >> 4;
        found.low = data_[at] & 0x0F;
        found.start = at + 1;
        quint64 unit = 1;
        switch (found.type) {
        case 0x0:
            found.count = 0;
            break;
        case 0x1: // integer of 2^n bytes
        case 0x2: // real of 2^n bytes
            if (found.low > 4)
                return std::nullopt;
            found.count = quint64(1) << found.low;
            break;
        case 0x3: // date
            if (found.low != 3)
                return std::nullopt;
            found.count = 8;
            break;
        case 0x8: // identifier reference of n + 1 bytes
            found.count = found.low + 1u;
            break;
        case 0x4: // data
        case 0x5: // ASCII string
        case 0x6: // UTF-16 string, n code units
        case 0xA: // array, n references
        case 0xC: // set
        case 0xD: // dictionary, n pairs of references
            if (found.type == 0x6)
                unit = 2;
            if (found.type == 0xA || found.type == 0xC)
                unit = referenceSize_;
            if (found.type == 0xD)
                unit = 2 * quint64(referenceSize_);
            if (!length(found))
                return std::nullopt;
            break;
        default:
            return std::nullopt;
        }
        quint64 bytes = 0;
        if (__builtin_mul_overflow(found.count, unit, &bytes) || found.start > tableStart_
            || bytes > tableStart_ - found.start)
            return std::nullopt;
        return found;
    }

    // The count of a variable-size object: the low half of the marker, or,
    // when that is 15, an integer object that follows the marker.
    bool length(Object& found) const
    {
        if (found.low != 0x0F) {
            found.count = found.low;
            return true;
        }
        if (found.start >= tableStart_)
            return false;
        const uchar marker = data_[found.start];
        if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3)
            return false;
        const quint64 width = quint64(1) << (marker & 0x0F);
        if (width > tableStart_ - found.start - 1)
            return false;
        found.count = number(found.start + 1, width);
        found.start += 1 + width;
        return true;
    }

    std::optional<QString> string(const Object& found) const
    {
        if (found.type == 0x5)
            return QString::fromLatin1(reinterpret_cast<const char*>(data_ + found.start), qsizetype(found.count));
        if (found.type == 0x6) {
            QString text(qsizetype(found.count), Qt::Uninitialized);
            for (quint64 i = 0; i < found.count; ++i)
                text[qsizetype(i)] = QChar(char16_t(number(found.start + 2 * i, 2)));
            return text;
        }
        return std::nullopt;
    }

    QVariant scalar(const Object& found) const
    {
        if (const auto text = string(found))
            return *text;
        switch (found.type) {
        case 0x0:
            if (found.low == 0x8 || found.low == 0x9)
                return found.low == 0x9;
            return {};
        case 0x1: {
            const quint64 bits = number(found.start, std::min<quint64>(found.count, 8));
            if (found.count <= 4)
                return qint64(bits);
            if (found.count == 8)
                return qint64(bits);
            // 16 bytes: kept only when the upper half merely extends the sign.
            const quint64 upper = number(found.start, 8);
            const quint64 lower = number(found.start + 8, 8);
            if ((upper == 0 && lower <= quint64(INT64_MAX)) || (upper == ~quint64(0) && lower > quint64(INT64_MAX)))
                return qint64(lower);
            return {};
        }
        case 0x2:
            if (found.count == 4)
                return double(std::bit_cast<float>(quint32(number(found.start, 4))));
            if (found.count == 8)
                return std::bit_cast<double>(number(found.start, 8));
            return {};
        default:
            return {};
        }
    }

    const uchar* data_;
    quint64 size_;
    quint64 offsetSize_ = 0;
    quint64 referenceSize_ = 0;
    quint64 objectCount_ = 0;
    quint64 tableStart_ = 0;
};

} // namespace

std::optional<PropertyList> PropertyList::parseBinary(const QByteArray& bytes)
{
    auto values = BinaryReader(bytes).topDictionary();
    if (!values)
        return std::nullopt;
    PropertyList list;
    list.values_ = std::move(*values);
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
