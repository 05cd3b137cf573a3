#pragma once

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QByteArray>
#include <QStringView>

#include "platform/XmlParser.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ov {

// The tree of one serialised-object XML document (CLIXML), read-only once built.
// A tree holds at most 300,000 elements nested at most 64 deep; texts are kept
// for leaf elements only.
class WindowsDiagnosticDocument {
public:
    class Node;

    // A named member of a node: a property, or a dictionary entry.
    struct Member {
        QString label;
        const Node* node;
    };

    // The child elements of a node, in document order.
    class Children {
    public:
        class iterator {
        public:
            using value_type = const Node*;
            using difference_type = std::ptrdiff_t;
            explicit iterator(const Node* node = nullptr) : node_(node) {}
            const Node* operator*() const { return node_; }
            iterator& operator++();
            iterator operator++(int)
            {
                iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const iterator& other) const { return node_ == other.node_; }

        private:
            const Node* node_;
        };

        explicit Children(const Node* parent = nullptr) : parent_(parent) {}
        iterator begin() const;
        iterator end() const { return iterator(); }
        qsizetype size() const;
        bool isEmpty() const { return size() == 0; }

    private:
        const Node* parent_;
    };

    class Node {
    public:
        // The element name exactly as written, prefix included.
        const QString& type() const { return *type_; }
        // The `N` attribute, cut to 256 user-perceived characters.
        std::optional<QString> label() const;
        // The `RefId` attribute, whole.
        std::optional<QString> reference() const;
        // The element's character data (leaf elements only), untrimmed.
        QString text() const;
        Children children() const { return Children(this); }

        // Properties of the object, then the entries of its first dictionary.
        QList<Member> values() const;
        // The items of the first list child (LST, IE, QUE or STK), if any.
        std::optional<Children> list() const;

    private:
        friend class WindowsDiagnosticDocument;
        friend class Children;
        friend class Children::iterator;
        Node() = default;

        const QString* type_ = nullptr;
        const QString* label_ = nullptr;
        const QString* reference_ = nullptr;
        const char* text_ = nullptr; // UTF-8, in the document's text store
        qsizetype textSize_ = 0;
        Node* firstChild_ = nullptr;
        Node* next_ = nullptr;
        qsizetype childCount_ = 0;
        const Node* listChild_ = nullptr;
        const Node* toStringChild_ = nullptr;
        bool takesText_ = false;
    };

    WindowsDiagnosticDocument() = default;
    WindowsDiagnosticDocument(const WindowsDiagnosticDocument&) = delete;
    WindowsDiagnosticDocument& operator=(const WindowsDiagnosticDocument&) = delete;
    WindowsDiagnosticDocument(WindowsDiagnosticDocument&&) = default;
    WindowsDiagnosticDocument& operator=(WindowsDiagnosticDocument&&) = default;

    // Builds the tree from the events of one parse, namespaces on.
    class Reader;

    // The document element, or nullptr before a successful read.
    const Node* document() const { return document_; }
    // The first serialised object: the first child of the document element.
    const Node* root() const;

    // A `Ref` that names a known object stands for it; every other node stays.
    const Node* resolve(const Node* node) const;
    // Follows a dotted path of member labels (case ignored) from `start`, or
    // from the root when it is nullptr.
    const Node* value(QStringView path, const Node* start = nullptr) const;
    // One line of text for a node, as the pages and the plain-text view show it.
    QString display(const Node* node, int depth) const;

    // Items of a list after the first this many are counted but not kept:
    // no reader goes past them (the grids show 600 rows, a rendering 16
    // items). What a reader could still reach is kept: the bags, lists and
    // ToString child a list node's own accessors read, and every object
    // that a reference may name.
    static constexpr qsizetype kListItemsKept = 600;
    static constexpr int kMaximumDepth = 64;
    static constexpr qsizetype kMaximumElements = 300'000;
    static constexpr qsizetype kLabelLimit = 256;
    static constexpr qsizetype kTextLimit = 8'192;

private:
    struct Members {
        QList<Member> pairs;
        QHash<QString, const Node*> byFoldedLabel; // first pair of each label
    };

    const QString* intern(std::string_view utf8);
    const QString* internCut(std::string_view utf8, qsizetype clusters);
    const QString* keep(std::string_view utf8);
    void store(Node* node, std::string_view utf8);
    void clear();
    const Members& membersOf(const Node* node) const;
    QString render(const Node* node, int depth) const;

    std::deque<Node> nodes_;
    std::deque<QString> strings_;
    // Interned texts by their UTF-8 form, which the key store holds.
    std::deque<std::string> internedKeys_;
    std::unordered_map<std::string_view, const QString*> interned_;
    std::vector<std::unique_ptr<char[]>> textBlocks_;
    char* textCursor_ = nullptr;
    qsizetype textRoom_ = 0;
    QHash<QString, const Node*> references_;
    qsizetype count_ = 0;
    Node* document_ = nullptr;

    mutable std::unordered_map<const Node*, std::unique_ptr<Members>> members_;
    // Shared objects (`Ref`) can make one rendering reach the same subtree
    // over and over; this bounds the work and the text of all renderings of
    // one document.
    mutable qint64 renderVisits_ = 0;
    mutable qint64 renderedCharacters_ = 0;
};

class WindowsDiagnosticDocument::Reader final : public xml::Handler {
public:
    // `referenced`: the RefId values that references of the document name;
    // nullptr when not known, and then every item is kept.
    explicit Reader(WindowsDiagnosticDocument& document, const QSet<QByteArray>* referenced = nullptr);

    bool startElement(const xml::Name& name, const xml::Attributes& attributes) override;
    bool endElement() override;
    bool characters(std::string_view text, bool cdata) override;

    // Once the parse has ended: keeps the tree when the whole document was
    // `parsed` within the limits, and empties it otherwise. Returns whether
    // the tree stands.
    bool finish(bool parsed);

private:
    void addText(Node* node, std::string_view piece);
    void finishText();
    void cutGathered();

    WindowsDiagnosticDocument& document_;
    const QSet<QByteArray>* referenced_;
    // Open elements; nullptr for one that is not kept.
    std::vector<Node*> stack_;
    // The last child of each open element, for appending the next one.
    std::vector<Node*> lastChildren_;
    bool failed_ = false;

    // Text of the innermost element, gathered until its first child or its
    // end. Most leaves get one piece, which goes straight to the text store;
    // only a second piece, or a long one, gathers the text here.
    QByteArray gathered_;
    Node* textOwner_ = nullptr;
    bool gathering_ = false;
    bool textFull_ = false;
    qsizetype checkAt_ = 0;
    QByteArray qualified_;
};

} // namespace ov
