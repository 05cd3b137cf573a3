/*
 * Builds a linked tree of nodes from XML parser events and answers lookups and one-line renderings
 * from it. Reader empties the document, adds a node per kept element, fills in its text and, in
 * finish(), either leaves the tree standing or empties it again. Nodes, strings and text bytes
 * live in stores whose entries do not move, so nodes refer to each other and to their texts by
 * plain pointers that last until the next clear(). Lookups go through resolve() and membersOf(),
 * and rendering calls itself for nested nodes. These const calls still write the member cache and
 * the rendering counters, so threads sharing one document need their own locking.
 */
#include "collect/windows/WindowsDiagnosticDocument.h"

#include "platform/Text.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace ov {

namespace {

// The deepest level still rendered: counting from 0, a node at depth 5 becomes an ellipsis.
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

// Works on the parser's UTF-8 bytes, the overload below on stored names. Both must list the same
// types, or the reader would drop items of a list that the tree does not treat as one, or the
// reverse.
bool isList(std::string_view type)
{
    return type == "LST" || type == "IE" || type == "QUE" || type == "STK";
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

} // namespace

WindowsDiagnosticDocument::Children::iterator& WindowsDiagnosticDocument::Children::iterator::operator++()
{
    // Must not be called on the end iterator, whose node is nullptr.
    node_ = node_->next_;
    return *this;
}

WindowsDiagnosticDocument::Children::iterator WindowsDiagnosticDocument::Children::begin() const
{
    return iterator(parent_ ? parent_->firstChild_ : nullptr);
}

qsizetype WindowsDiagnosticDocument::Children::size() const
{
    // Counts list items that were not kept, so this can exceed the number of nodes an iteration
    // yields: a list of 1,000 plain items may report 1,000 and yield 600.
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
    // Every MS and Props child contributes, in document order, and labels that occur twice stay
    // twice; membersOf() decides which one a lookup finds.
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
                // The first part with each label counts, matched with exact case. An entry whose
                // Key part has the text "Id" and whose Value part holds 7 becomes a member
                // labelled "Id" that points to the node of the 7. An entry lacking either part is
                // skipped.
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

const QString* WindowsDiagnosticDocument::intern(std::string_view utf8)
{
    const auto found = interned_.find(utf8);
    if (found != interned_.end())
        return found->second;
    // The map's key is a view, and the caller's bytes may be gone after this call, so the key text
    // gets its own copy first. A deque does not move its elements when it grows at the end, which
    // keeps both the view and the returned pointer valid.
    const QString* kept = keep(utf8);
    internedKeys_.emplace_back(utf8);
    interned_.emplace(internedKeys_.back(), kept);
    return kept;
}

// The first `clusters` user-perceived characters of the text, interned. A
// cluster takes at least one byte, so a short text needs no counting.
const QString* WindowsDiagnosticDocument::internCut(std::string_view utf8, qsizetype clusters)
{
    if (qsizetype(utf8.size()) <= clusters)
        return intern(utf8);
    const QString whole = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const QByteArray cut = text::graphemePrefix(whole, clusters).toUtf8();
    return intern(std::string_view(cut.constData(), size_t(cut.size())));
}

const QString* WindowsDiagnosticDocument::keep(std::string_view utf8)
{
    strings_.push_back(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    return &strings_.back();
}

void WindowsDiagnosticDocument::store(Node* node, std::string_view utf8)
{
    const qsizetype size = qsizetype(utf8.size());
    // What is left of the old block is abandoned, because a text must be contiguous. With 200
    // bytes left, a text of 300 opens a block of 1,048,576 and leaves 1,048,276; a text larger
    // than that gets a block of its own size.
    if (size > textRoom_) {
        const qsizetype block = std::max(size, kTextBlockSize);
        textBlocks_.push_back(std::make_unique<char[]>(size_t(block)));
        textCursor_ = textBlocks_.back().get();
        textRoom_ = block;
    }
    // An empty text opens no block, so the cursor may still be nullptr here, which memcpy must not
    // be given.
    if (size > 0)
        std::memcpy(textCursor_, utf8.data(), size_t(size));
    node->text_ = textCursor_;
    node->textSize_ = size;
    textCursor_ += size;
    textRoom_ -= size;
}

void WindowsDiagnosticDocument::clear()
{
    // Containers that point into other stores are emptied before those stores. Every Node pointer
    // handed out earlier is invalid from here on.
    members_.clear();
    references_.clear();
    nodes_.clear();
    interned_.clear();
    internedKeys_.clear();
    strings_.clear();
    textBlocks_.clear();
    textCursor_ = nullptr;
    textRoom_ = 0;
    document_ = nullptr;
    count_ = 0;
}

WindowsDiagnosticDocument::Reader::Reader(WindowsDiagnosticDocument& document, const QSet<QByteArray>* referenced)
    : document_(document), referenced_(referenced)
{
    // Starting a reader discards whatever tree the document held.
    document_.clear();
    stack_.reserve(kMaximumDepth);
    lastChildren_.reserve(kMaximumDepth);
}

void WindowsDiagnosticDocument::Reader::cutGathered()
{
    const QString whole = QString::fromUtf8(gathered_);
    const QString kept = text::graphemePrefix(whole, kTextLimit);
    // The text counts as full only when something was cut. At exactly 8,192 characters it stays
    // open, since a following combining mark could still join the last one.
    if (kept.size() < whole.size()) {
        gathered_ = kept.toUtf8();
        textFull_ = true;
    }
}

void WindowsDiagnosticDocument::Reader::finishText()
{
    if (gathering_) {
        // Only a text longer than the limit in bytes can be over it in
        // user-perceived characters.
        if (!textFull_ && gathered_.size() > kTextLimit)
            cutGathered();
        document_.store(textOwner_, std::string_view(gathered_.constData(), size_t(gathered_.size())));
    }
    // Setting the size to 0 keeps the buffer's memory for the next text. When the text was stored
    // directly, only this reset takes place.
    gathered_.resize(0);
    textOwner_ = nullptr;
    gathering_ = false;
    textFull_ = false;
}

void WindowsDiagnosticDocument::Reader::addText(Node* node, std::string_view piece)
{
    // A new owner means a first piece. A piece of at most 8,192 bytes cannot exceed 8,192
    // characters, so it is stored without counting.
    if (textOwner_ != node) {
        finishText();
        textOwner_ = node;
        if (qsizetype(piece.size()) <= kTextLimit) {
            document_.store(node, piece);
            return;
        }
        gathered_.append(piece.data(), qsizetype(piece.size()));
        gathering_ = true;
        cutGathered();
        // If the piece was cut, later ones are ignored and this value is unused. Otherwise it sets
        // the next count: 9,000 bytes of three-byte characters are 3,000 characters, and they are
        // counted again once the text passes 18,000 bytes.
        checkAt_ = 2 * gathered_.size();
        return;
    }
    if (textFull_)
        return;
    WindowsDiagnosticDocument& d = document_;
    const qsizetype size = qsizetype(piece.size());
    // Growing in place needs three things: the node's text ends exactly at the cursor, the block
    // has room, and the sum stays within the limit in bytes, below which no cut can be due.
    if (!gathering_ && node->text_ + node->textSize_ == d.textCursor_ && size <= d.textRoom_
        && node->textSize_ + size <= kTextLimit) {
        // The text so far is the last one stored: it grows in place.
        std::memcpy(d.textCursor_, piece.data(), size_t(size));
        node->textSize_ += size;
        d.textCursor_ += size;
        d.textRoom_ -= size;
        return;
    }
    if (!gathering_) {
        // The stored part is copied out to join the new piece. finishText() later stores the whole
        // text afresh and points the node to it, and the old bytes stay unused in their block.
        gathered_.append(node->text_, node->textSize_);
        gathering_ = true;
        checkAt_ = kTextLimit;
    }
    gathered_.append(piece.data(), qsizetype(piece.size()));
    // Counted now and then, so that a text in many pieces is not counted
    // over and over; the end of the element counts it once more.
    if (gathered_.size() > checkAt_) {
        cutGathered();
        checkAt_ = 2 * gathered_.size();
    }
}

bool WindowsDiagnosticDocument::Reader::startElement(const xml::Name& name, const xml::Attributes& attributes)
{
    WindowsDiagnosticDocument& d = document_;
    ++d.count_;
    // The element is counted before the test, so the 300,000th passes and the next fails; likewise
    // 64 may be open but not 65. failed_ makes finish() empty the tree whatever the parser
    // reports.
    if (stack_.size() >= static_cast<size_t>(kMaximumDepth) || d.count_ > kMaximumElements) {
        failed_ = true;
        return false;
    }
    Node* parent = stack_.empty() ? nullptr : stack_.back();
    // The parent's text ends at its first child. It is stored now because the child's own text
    // will need the gathering buffer.
    if (parent && parent == textOwner_)
        finishText();

    // The element name exactly as written, prefix included.
    std::string_view type = name.local;
    if (!name.prefix.empty()) {
        qualified_.resize(0);
        qualified_.append(name.prefix.data(), qsizetype(name.prefix.size()));
        qualified_.append(':');
        qualified_.append(name.local.data(), qsizetype(name.local.size()));
        // The view points into a buffer that the next prefixed element overwrites; intern() below
        // makes the lasting copy.
        type = std::string_view(qualified_.constData(), size_t(qualified_.size()));
    }

    // Within a subtree that is not kept, only an object that a reference
    // may name is kept, on its own; a late item of a list is not kept.
    bool kept = true;
    bool linked = parent != nullptr;
    // A nullptr on top of the stack marks a subtree that is not kept. It gets there only through
    // the branch below, which requires referenced_, so the lookup further down has a set to work
    // with.
    if (!stack_.empty() && !parent) {
        kept = false;
    } else if (parent && referenced_ && parent->childCount_ >= kListItemsKept && isList(parent->type())) {
        // Past the 600th child of a list, these types are still linked because values(), list() or
        // the rendering may read them from the list node itself.
        const bool read = type == "MS" || type == "Props" || type == "DCT" || (isList(type) && !parent->listChild_)
            || (type == "ToString" && !parent->toStringChild_);
        if (!read) {
            ++parent->childCount_;
            kept = false;
            linked = false;
        }
    }
    // Suppose item 700 of a list is an Obj with RefId "12". If "12" is in the referenced set, it
    // gets a node that no parent links to, reachable through references_, and its children are
    // built as usual. If not, the nullptr entries pushed here keep both stacks in step with the
    // end tags.
    if (!kept) {
        const char* id = type == "Obj" ? attributes.value("RefId") : nullptr;
        if (!id || !referenced_->contains(QByteArray::fromRawData(id, qsizetype(std::strlen(id))))) {
            stack_.push_back(nullptr);
            lastChildren_.push_back(nullptr);
            return true;
        }
    }

    d.nodes_.push_back(Node());
    Node* node = &d.nodes_.back();
    node->type_ = d.intern(type);
    // The first N and the first RefId win. A RefId is stored whole because references are matched
    // on the full text.
    attributes.forEach([&](std::string_view attribute, std::string_view value) {
        if (attribute == "N" && !node->label_)
            node->label_ = d.internCut(value, kLabelLimit);
        else if (attribute == "RefId" && !node->reference_)
            node->reference_ = d.keep(value);
    });
    const QString& typeName = *node->type_;
    node->takesText_ = takesText(typeName);

    // lastChildren_.back() is still the parent's entry here, because this element's own entry is
    // pushed at the end. Appending through it takes constant time however many children there are.
    if (linked) {
        Node*& last = lastChildren_.back();
        if (last)
            last->next_ = node;
        else
            parent->firstChild_ = node;
        last = node;
        ++parent->childCount_;
        if (!parent->listChild_ && isList(typeName))
            parent->listChild_ = node;
        if (!parent->toStringChild_ && typeName == u"ToString")
            parent->toStringChild_ = node;
    } else if (stack_.empty()) {
        d.document_ = node;
    }
    // When two objects carry the same RefId, the later one replaces the earlier.
    if (typeName == u"Obj" && node->reference_)
        d.references_.insert(*node->reference_, node);
    stack_.push_back(node);
    lastChildren_.push_back(nullptr);
    return true;
}

bool WindowsDiagnosticDocument::Reader::endElement()
{
    if (!stack_.empty()) {
        // For an element that is not kept both sides may be nullptr; finishText() then has nothing
        // to store and just resets its state.
        if (stack_.back() == textOwner_)
            finishText();
        stack_.pop_back();
        lastChildren_.pop_back();
    }
    return true;
}

bool WindowsDiagnosticDocument::Reader::characters(std::string_view text, bool cdata)
{
    if (cdata || stack_.empty())
        return true;
    Node* node = stack_.back();
    // Once an element has a linked child, any further character data is ignored, such as the white
    // space between children.
    if (node && node->takesText_ && !node->firstChild_)
        addText(node, text);
    return true;
}

bool WindowsDiagnosticDocument::Reader::finish(bool parsed)
{
    // Must be called after the parse, since until then a failed read leaves a partial tree in the
    // document.
    if (!parsed || failed_) {
        document_.clear();
        return false;
    }
    finishText();
    return true;
}

const WindowsDiagnosticDocument::Node* WindowsDiagnosticDocument::root() const
{
    return document_ ? document_->firstChild_ : nullptr;
}

const WindowsDiagnosticDocument::Node* WindowsDiagnosticDocument::resolve(const Node* node) const
{
    // One lookup is enough: references_ holds nodes of type Obj, so the result is not itself a
    // Ref. A Ref to an unknown object is returned as it is, and nullptr passes through.
    if (node && node->reference_ && node->type() == u"Ref") {
        const auto found = references_.constFind(*node->reference_);
        if (found != references_.constEnd())
            return found.value();
    }
    return node;
}

const WindowsDiagnosticDocument::Members& WindowsDiagnosticDocument::membersOf(const Node* node) const
{
    // Built on first use and kept until clear(), which works because the tree no longer changes
    // once read. The node must not be nullptr. The Members object sits behind a unique_ptr, so the
    // returned reference survives later insertions into the map; render() relies on this when it
    // calls itself while walking the pairs.
    auto& slot = members_[node];
    if (!slot) {
        slot = std::make_unique<Members>();
        slot->pairs = node->values();
        slot->byFoldedLabel.reserve(slot->pairs.size());
        for (const Member& member : std::as_const(slot->pairs)) {
            const QString folded = member.label.toCaseFolded();
            // For labels that differ only in case, a lookup finds the first pair, while pairs
            // keeps them all.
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
    // Each step looks through a Ref before reading members. "Process.name" finds the member
    // "Process", resolves it, then matches "Name" there. Empty parts are skipped, so an empty path
    // gives the start node, and a label that contains a dot cannot be reached.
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
    // A caller can pass a depth above 0 to get less: from 2 on, an object's members are no longer
    // listed.
    return render(node, depth);
}

QString WindowsDiagnosticDocument::render(const Node* node, int depth) const
{
    // This limit also ends reference cycles: a list that contains a Ref to its own object stops
    // here with an ellipsis.
    if (depth > kRenderDepth)
        return ellipsis();
    if (!node)
        return {};
    if (renderVisits_ >= kRenderVisitBudget || renderedCharacters_ >= kRenderCharacterBudget)
        return ellipsis();
    ++renderVisits_;
    node = resolve(node);

    // Wrapped in a lambda so that the character count below covers each of its exits. The order
    // decides what represents a node: its list, then its ToString child, its own text, and last
    // its members.
    const auto rendered = [&]() -> QString {
        if (const auto items = node->list()) {
            QStringList parts;
            qsizetype taken = 0;
            for (const Node* item : *items) {
                // Items that render to nothing use up one of the 16 places too, so fewer than 16
                // parts may appear.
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
        // Nil shows as nothing, and so does a Ref that resolve() could not replace.
        if (node->type() == u"Nil" || node->type() == u"Ref")
            return {};
        if (!trimmed.isEmpty())
            return text::graphemePrefix(trimmed, kRenderedText);
        // Members are expanded at depths 0 and 1 only; the deeper levels that the depth limit
        // allows serve nested lists, ToString children and plain texts.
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
    // Text is counted again at each level that includes it: ten characters inside a list add ten
    // for the item and at least ten more for the joined line. The budget thus bounds the copying,
    // not just the final length.
    renderedCharacters_ += result.size();
    return result;
}

} // namespace ov
