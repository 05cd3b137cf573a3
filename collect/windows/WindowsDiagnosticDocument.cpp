#include "collect/windows/WindowsDiagnosticDocument.h"

#include "platform/Text.h"

#include <QStringEncoder>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstring>

namespace ov {

namespace {

constexpr int kRenderDepth = 4;
constexpr qsizetype kRenderedItems = 16;
constexpr qsizetype kRenderedMembers = 12;
constexpr qsizetype kRenderedText = 2'048;
// Far above what any real payload needs; reached only when shared objects
// multiply one subtree into every cell.
constexpr qint64 kRenderVisitBudget = 1'000'000;
constexpr qint64 kRenderCharacterBudget = 16'777'216;
constexpr qsizetype kTextBlockSize = 1 << 20;

const QString& ellipsis()
{
    static const QString text = QStringLiteral("…");
    return text;
}

bool isList(QStringView type)
{
    return type == u"LST" || type == u"IE" || type == u"QUE" || type == u"STK";
}

// Containers whose character data is only the white space between children.
bool takesText(QStringView type)
{
    return !(type == u"Objs" || type == u"MS" || type == u"Props" || type == u"Obj" || type == u"LST"
             || type == u"DCT");
}

std::u16string_view key(QStringView text)
{
    return {text.utf16(), static_cast<size_t>(text.size())};
}

} // namespace

WindowsDiagnosticDocument::Children::iterator& WindowsDiagnosticDocument::Children::iterator::operator++()
{
    node_ = node_->next_;
    return *this;
}

WindowsDiagnosticDocument::Children::iterator WindowsDiagnosticDocument::Children::begin() const
{
    return iterator(parent_ ? parent_->firstChild_ : nullptr);
}

qsizetype WindowsDiagnosticDocument::Children::size() const
{
    return parent_ ? parent_->childCount_ : 0;
}

std::optional<QString> WindowsDiagnosticDocument::Node::label() const
{
    if (!label_)
        return std::nullopt;
    return *label_;
}

std::optional<QString> WindowsDiagnosticDocument::Node::reference() const
{
    if (!reference_)
        return std::nullopt;
    return *reference_;
}

QString WindowsDiagnosticDocument::Node::text() const
{
    return QString::fromUtf8(text_, textSize_);
}

QList<WindowsDiagnosticDocument::Member> WindowsDiagnosticDocument::Node::values() const
{
    QList<Member> result;
    for (const Node* bag : children()) {
        if (bag->type() != u"MS" && bag->type() != u"Props")
            continue;
        for (const Node* member : bag->children()) {
            if (member->label_)
                result.append(Member{*member->label_, member});
        }
    }
    for (const Node* dictionary : children()) {
        if (dictionary->type() != u"DCT")
            continue;
        for (const Node* entry : dictionary->children()) {
            const Node* entryKey = nullptr;
            const Node* entryValue = nullptr;
            for (const Node* part : entry->children()) {
                if (!part->label_)
                    continue;
                if (!entryKey && *part->label_ == u"Key")
                    entryKey = part;
                else if (!entryValue && *part->label_ == u"Value")
                    entryValue = part;
            }
            if (entryKey && entryValue)
                result.append(Member{entryKey->text(), entryValue});
        }
        break;
    }
    return result;
}

std::optional<WindowsDiagnosticDocument::Children> WindowsDiagnosticDocument::Node::list() const
{
    if (!listChild_)
        return std::nullopt;
    return Children(listChild_);
}

const QString* WindowsDiagnosticDocument::intern(QStringView text)
{
    const auto found = interned_.find(key(text));
    if (found != interned_.end())
        return found->second;
    const QString* kept = keep(text);
    interned_.emplace(key(*kept), kept);
    return kept;
}

const QString* WindowsDiagnosticDocument::keep(QStringView text)
{
    strings_.push_back(text.toString());
    return &strings_.back();
}

void WindowsDiagnosticDocument::clear()
{
    members_.clear();
    references_.clear();
    nodes_.clear();
    interned_.clear();
    strings_.clear();
    textBlocks_.clear();
    textCursor_ = nullptr;
    textRoom_ = 0;
    document_ = nullptr;
}

bool WindowsDiagnosticDocument::read(QXmlStreamReader& reader)
{
    clear();
    count_ = 0;
    std::vector<Node*> stack;
    stack.reserve(kMaximumDepth);

    // Text of the innermost element, gathered until its first child or its
    // end. Most leaves get one piece, which goes straight to the text store;
    // only a second piece gathers the text here.
    QString text;
    Node* textOwner = nullptr;
    bool gathering = false;
    bool textFull = false;
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const auto store = [&](Node* node, QStringView value) {
        const qsizetype room = utf8.requiredSpace(value.size());
        if (room > textRoom_) {
            const qsizetype size = std::max(room, kTextBlockSize);
            textBlocks_.push_back(std::make_unique<char[]>(size));
            textCursor_ = textBlocks_.back().get();
            textRoom_ = size;
        }
        char* end = utf8.appendToBuffer(textCursor_, value);
        node->text_ = textCursor_;
        node->textSize_ = end - textCursor_;
        textRoom_ -= end - textCursor_;
        textCursor_ = end;
    };
    const auto finishText = [&] {
        if (gathering)
            store(textOwner, text);
        text.resize(0);
        textOwner = nullptr;
        gathering = false;
        textFull = false;
    };
    const auto addText = [&](Node* node, QStringView piece) {
        if (textOwner != node) {
            finishText();
            textOwner = node;
            // A cluster never takes less than one code unit, so only a text
            // longer than the limit in code units needs counting.
            if (piece.size() <= kTextLimit) {
                store(node, piece);
                return;
            }
            text = text::graphemePrefix(piece, kTextLimit);
            gathering = true;
            textFull = text.size() < piece.size();
            return;
        }
        if (textFull)
            return;
        if (!gathering) {
            text = node->text();
            gathering = true;
        }
        const qsizetype before = text.size();
        text.append(piece);
        if (text.size() > kTextLimit) {
            text = text::graphemePrefix(text, kTextLimit);
            textFull = text.size() < before + piece.size();
        }
    };
    const auto fail = [&] {
        clear();
        return false;
    };

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++count_;
            if (stack.size() >= static_cast<size_t>(kMaximumDepth) || count_ > kMaximumElements)
                return fail();
            Node* parent = stack.empty() ? nullptr : stack.back();
            if (parent && parent == textOwner)
                finishText();

            nodes_.push_back(Node());
            Node* node = &nodes_.back();
            node->type_ = intern(reader.qualifiedName());
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                const QStringView name = attribute.qualifiedName();
                if (name == u"N" && !node->label_)
                    node->label_ = intern(text::graphemePrefix(attribute.value(), kLabelLimit));
                else if (name == u"RefId" && !node->reference_)
                    node->reference_ = keep(attribute.value());
            }
            const QString& type = *node->type_;
            node->takesText_ = takesText(type);

            if (parent) {
                if (parent->lastChild_)
                    parent->lastChild_->next_ = node;
                else
                    parent->firstChild_ = node;
                parent->lastChild_ = node;
                ++parent->childCount_;
                if (!parent->listChild_ && isList(type))
                    parent->listChild_ = node;
                if (!parent->toStringChild_ && type == u"ToString")
                    parent->toStringChild_ = node;
            } else {
                document_ = node;
            }
            if (type == u"Obj" && node->reference_)
                references_.insert(*node->reference_, node);
            stack.push_back(node);
            break;
        }
        case QXmlStreamReader::Characters: {
            if (reader.isCDATA() || stack.empty())
                break;
            Node* node = stack.back();
            if (node->takesText_ && !node->firstChild_)
                addText(node, reader.text());
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!stack.empty()) {
                if (stack.back() == textOwner)
                    finishText();
                stack.pop_back();
            }
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            // Never expand declarations that came from outside.
            return fail();
        default:
            break;
        }
    }
    if (reader.hasError())
        return fail();
    return true;
}

const WindowsDiagnosticDocument::Node* WindowsDiagnosticDocument::root() const
{
    return document_ ? document_->firstChild_ : nullptr;
}

const WindowsDiagnosticDocument::Node* WindowsDiagnosticDocument::resolve(const Node* node) const
{
    if (node && node->reference_ && node->type() == u"Ref") {
        const auto found = references_.constFind(*node->reference_);
        if (found != references_.constEnd())
            return found.value();
    }
    return node;
}

const WindowsDiagnosticDocument::Members& WindowsDiagnosticDocument::membersOf(const Node* node) const
{
    auto& slot = members_[node];
    if (!slot) {
        slot = std::make_unique<Members>();
        slot->pairs = node->values();
        slot->byFoldedLabel.reserve(slot->pairs.size());
        for (const Member& member : std::as_const(slot->pairs)) {
            const QString folded = member.label.toCaseFolded();
            if (!slot->byFoldedLabel.contains(folded))
                slot->byFoldedLabel.insert(folded, member.node);
        }
    }
    return *slot;
}

const WindowsDiagnosticDocument::Node* WindowsDiagnosticDocument::value(QStringView path, const Node* start) const
{
    const Node* current = start ? start : root();
    if (!current)
        return nullptr;
    for (const QStringView part : path.split(u'.', Qt::SkipEmptyParts)) {
        const Members& members = membersOf(resolve(current));
        const auto found = members.byFoldedLabel.constFind(part.toString().toCaseFolded());
        if (found == members.byFoldedLabel.constEnd())
            return nullptr;
        current = found.value();
    }
    return resolve(current);
}

QString WindowsDiagnosticDocument::display(const Node* node, int depth) const
{
    return render(node, depth);
}

QString WindowsDiagnosticDocument::render(const Node* node, int depth) const
{
    if (depth > kRenderDepth)
        return ellipsis();
    if (!node)
        return {};
    if (renderVisits_ >= kRenderVisitBudget || renderedCharacters_ >= kRenderCharacterBudget)
        return ellipsis();
    ++renderVisits_;
    node = resolve(node);

    const auto rendered = [&]() -> QString {
        if (const auto items = node->list()) {
            QStringList parts;
            qsizetype taken = 0;
            for (const Node* item : *items) {
                if (taken++ == kRenderedItems)
                    break;
                QString part = render(item, depth + 1);
                if (!part.isEmpty())
                    parts.append(std::move(part));
            }
            return parts.join(u", ");
        }
        if (node->toStringChild_) {
            const QString own = node->toStringChild_->text();
            if (!own.isEmpty())
                return text::graphemePrefix(own, kRenderedText);
        }
        const QString trimmed = node->text().trimmed();
        if (node->type() == u"Nil" || node->type() == u"Ref")
            return {};
        if (!trimmed.isEmpty())
            return text::graphemePrefix(trimmed, kRenderedText);
        if (depth >= 2)
            return {};
        QStringList parts;
        const QList<Member>& pairs = membersOf(node).pairs;
        for (qsizetype i = 0; i < pairs.size() && i < kRenderedMembers; ++i) {
            const QString part = render(pairs[i].node, depth + 1);
            if (!part.isEmpty())
                parts.append(pairs[i].label + QStringLiteral(": ") + part);
        }
        return parts.join(u"; ");
    };
    QString result = rendered();
    renderedCharacters_ += result.size();
    return result;
}

} // namespace ov
