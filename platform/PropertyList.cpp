#include "platform/PropertyList.h"

#include "platform/XmlMarkup.h"
#include "platform/XmlParser.h"

#include <QFile>

#include <bit>
#include <cstring>
#include <utility>

namespace ov {

namespace {

constexpr qint64 kMaxPlistBytes = 1 << 20;

// Reads the top-level dictionary from the parser's events. Values of the
// kinds kept are texts without child elements; anything inside other values
// is passed over. Once the top dictionary ends nothing more is read.
class XmlReader final : public xml::Handler {
public:
    QMap<QString, QVariant> values;
    bool sawRoot = false;
    bool finished = false;

    explicit XmlReader(xml::Parser*& parser) : parser_(parser) {}

    bool startElement(const xml::Name& name, const xml::Attributes&) override
    {
        ++depth_;
        if (!sawRoot) {
            if (name.local == "plist")
                return true;
            if (name.local != "dict")
                return false;
            sawRoot = true;
            rootDepth_ = depth_;
            return true;
        }
        // A text-only element may hold no element.
        if (reading_ != Reading::none)
            return false;
        if (depth_ != rootDepth_ + 1)
            return true;
        text_.resize(0);
        if (name.local == "key") {
            reading_ = Reading::key;
        } else if (!haveKey_) {
            // A value without its key is passed over.
        } else if (name.local == "string" || name.local == "integer" || name.local == "real") {
            reading_ = name.local == "string" ? Reading::string : name.local == "integer" ? Reading::integer : Reading::real;
        } else {
            haveKey_ = false;
            values.insert(key_, name.local == "true" || name.local == "false" ? QVariant(name.local == "true") : QVariant());
        }
        return true;
    }

    bool characters(std::string_view text, bool) override
    {
        if (reading_ != Reading::none)
            text_.append(text.data(), qsizetype(text.size()));
        return true;
    }

    bool endElement() override
    {
        const int ending = depth_--;
        if (!sawRoot || ending != rootDepth_ + 1 || reading_ == Reading::none) {
            if (sawRoot && ending == rootDepth_) {
                finished = true;
                parser_->finishEarly();
            }
            return true;
        }
        const Reading reading = std::exchange(reading_, Reading::none);
        if (reading == Reading::key) {
            key_ = QString::fromUtf8(text_);
            haveKey_ = true;
            return true;
        }
        haveKey_ = false;
        bool ok = false;
        if (reading == Reading::string) {
            values.insert(key_, QString::fromUtf8(text_));
        } else if (reading == Reading::integer) {
            const qint64 v = QString::fromUtf8(text_).trimmed().toLongLong(&ok);
            values.insert(key_, ok ? QVariant(v) : QVariant());
        } else {
            const double v = QString::fromUtf8(text_).trimmed().toDouble(&ok);
            values.insert(key_, ok ? QVariant(v) : QVariant());
        }
        return true;
    }

private:
    enum class Reading { none, key, string, integer, real };
    xml::Parser*& parser_;
    int depth_ = 0;
    int rootDepth_ = 0;
    Reading reading_ = Reading::none;
    bool haveKey_ = false;
    QString key_;
    QByteArray text_;
};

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
    xml::Parser* running = nullptr;
    XmlReader reader(running);
    xml::Parser parser(reader, {.documentType = true, .maxAttributes = xmlmarkup::maxAttributes});
    running = &parser;
    if (parser.parse(bytes) != xml::Parser::Status::done || !reader.finished)
        return std::nullopt;
    PropertyList list;
    list.values_ = std::move(reader.values);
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
