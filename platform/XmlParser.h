#pragma once

#include <QByteArrayView>

#include <memory>
#include <string_view>

namespace ov::xml {

// One element name as the parser reports it. With namespaces on, `uri` is the
// namespace the prefix is bound to (empty for none) and `prefix` the prefix as
// written; with namespaces off, `local` is the whole name as written.
struct Name {
    std::string_view uri;
    std::string_view local;
    std::string_view prefix;

    bool is(std::string_view namespaceURI, std::string_view name) const { return uri == namespaceURI && local == name; }
};

// The attributes of one start tag, as UTF-8. Lookups are by the name as
// written, so with namespaces on only an attribute without prefix matches.
class Attributes {
public:
    explicit Attributes(const char** pairs) : pairs_(pairs) {}
    const char* value(std::string_view name) const;
    // Calls `fn(name, value)` for each attribute in document order; a
    // prefixed name comes as written ("p:name") only with namespaces off.
    template <class Fn>
    void forEach(Fn&& fn) const
    {
        for (const char** p = pairs_; *p; p += 2)
            fn(std::string_view(p[0]), std::string_view(p[1]));
    }

private:
    const char** pairs_;
};

// What a reader does with the events of one document. Each returns false to
// stop the parse; the parse then counts as refused.
class Handler {
public:
    virtual ~Handler() = default;
    virtual bool startElement(const Name& name, const Attributes& attributes) = 0;
    virtual bool endElement() = 0;
    // Character data, UTF-8, in as many pieces as the parser likes; `cdata`
    // for the text of a CDATA section.
    virtual bool characters(std::string_view text, bool cdata) = 0;
};

struct Options {
    // Resolve prefixes to namespace URIs; an unbound prefix is an error.
    bool namespaces = false;
    // Read the bytes as UTF-8 whatever the XML declaration names.
    bool utf8 = false;
    // Allow a document type declaration; entity declarations in it, and
    // references to entities it does not declare, are still refused.
    bool documentType = false;
    // Refuse a start tag with more attributes than this: nothing real
    // carries that many.
    int maxAttributes = 256;
};

// A streaming parser of one document, without DTDs: a document type
// declaration (unless allowed), an entity declaration or a reference to an
// entity that is not one of the five predefined ones ends the parse as
// refused. Nothing is read
// from outside the bytes given.
class Parser {
public:
    enum class Status {
        reading,  // fed so far without a problem
        done,     // the whole document was read, or the handler stopped it as finished
        refused,  // malformed, a declaration, a limit, or the handler said no
    };

    Parser(Handler& handler, Options options);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Feeds the next bytes; `last` marks the end of the document.
    Status feed(QByteArrayView bytes, bool last);
    // Parses one whole document.
    Status parse(QByteArrayView bytes) { return feed(bytes, true); }
    // For a handler that has read all it wants: the parse ends as done.
    void finishEarly();
    Status status() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace ov::xml
