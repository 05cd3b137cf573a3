/*
 * Runs expat over bytes handed in piece by piece and turns its callbacks into Handler calls.
 * feed() pushes the bytes in, and the static callbacks find their State again through expat's user
 * data pointer. A handler that returns false, or a construct the options forbid, ends in refuse().
 * The status in State links both sides: once it has left reading, no further event reaches the
 * handler.
 */
#include "platform/XmlParser.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace ov::xml {

namespace {

// Between the namespace URI, the local name and the prefix in the names
// expat reports; no XML name or URI can hold it.
constexpr char kSeparator = '\x01';

// With namespaces on, expat joins the parts as URI, local name, prefix: "urn:a", "item" and "p"
// for a prefixed name, two parts under a default namespace, one part without a namespace. The
// views point into expat's memory, so a handler must copy what it keeps beyond the callback.
Name splitName(const char* raw, bool namespaces)
{
    const std::string_view text(raw);
    if (!namespaces)
        return {{}, text, {}};
    const size_t first = text.find(kSeparator);
    if (first == std::string_view::npos)
        return {{}, text, {}};
    const size_t second = text.find(kSeparator, first + 1);
    if (second == std::string_view::npos)
        return {text.substr(0, first), text.substr(first + 1), {}};
    return {text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
}

} // namespace

const char* Attributes::value(std::string_view name) const
{
    // The array alternates names and values and ends with a null name, hence the step of two.
    for (const char** p = pairs_; *p; p += 2) {
        if (name == p[0])
            return p[1];
    }
    return nullptr;
}

struct Parser::State {
    Handler* handler = nullptr;
    Options options;
    XML_Parser parser = nullptr;
    Status status = Status::reading;
    bool cdata = false;

    void refuse()
    {
        // The first outcome wins: after finishEarly() the status is done, and a handler that then
        // returns false does not turn it into refused.
        if (status == Status::reading) {
            status = Status::refused;
            XML_StopParser(parser, XML_FALSE);
        }
    }

    static State& of(void* data) { return *static_cast<State*>(data); }

    static void onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        State& s = of(data);
        // expat may still deliver some callbacks after XML_StopParser, such as the end of an empty
        // element, so the handlers check the status first.
        if (s.status != Status::reading)
            return;
        int count = 0;
        for (const XML_Char** p = attributes; *p; p += 2) {
            // With a limit of 256 the 257th attribute refuses the tag before the handler sees it.
            if (++count > s.options.maxAttributes)
                return s.refuse();
        }
        if (!s.handler->startElement(splitName(name, s.options.namespaces), Attributes(attributes)))
            s.refuse();
    }

    static void onEnd(void* data, const XML_Char*)
    {
        State& s = of(data);
        if (s.status == Status::reading && !s.handler->endElement())
            s.refuse();
    }

    static void onText(void* data, const XML_Char* text, int length)
    {
        State& s = of(data);
        if (s.status == Status::reading && !s.handler->characters(std::string_view(text, size_t(length)), s.cdata))
            s.refuse();
    }

    static void onCdataStart(void* data) { of(data).cdata = true; }
    static void onCdataEnd(void* data) { of(data).cdata = false; }

    static void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        if (!of(data).options.documentType)
            of(data).refuse();
    }

    static void onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                         const XML_Char*, const XML_Char*)
    {
        of(data).refuse();
    }

    // When a document type has an external subset, expat can skip an undeclared entity without an
    // error; refusing here keeps text from silently going missing.
    static void onSkippedEntity(void* data, const XML_Char*, int) { of(data).refuse(); }
};

Parser::Parser(Handler& handler, Options options) : state_(std::make_unique<State>())
{
    state_->handler = &handler;
    state_->options = options;
    const XML_Char* encoding = options.utf8 ? "UTF-8" : nullptr;
    state_->parser = options.namespaces ? XML_ParserCreateNS(encoding, kSeparator) : XML_ParserCreate(encoding);
    // Without a parser the status starts as refused, so feed() never enters its loop and the
    // destructor has nothing to free.
    if (!state_->parser) {
        state_->status = Status::refused;
        return;
    }
    XML_Parser p = state_->parser;
    if (options.namespaces)
        XML_SetReturnNSTriplet(p, XML_TRUE);
    XML_SetUserData(p, state_.get());
    XML_SetElementHandler(p, &State::onStart, &State::onEnd);
    XML_SetCharacterDataHandler(p, &State::onText);
    XML_SetCdataSectionHandler(p, &State::onCdataStart, &State::onCdataEnd);
    XML_SetStartDoctypeDeclHandler(p, &State::onDoctype);
    XML_SetEntityDeclHandler(p, &State::onEntity);
    XML_SetSkippedEntityHandler(p, &State::onSkippedEntity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

Parser::~Parser()
{
    if (state_->parser)
        XML_ParserFree(state_->parser);
}

Parser::Status Parser::feed(QByteArrayView bytes, bool last)
{
    State& s = *state_;
    while (s.status == Status::reading) {
        // expat takes an int length: larger inputs go in slices.
        const qsizetype slice = std::min<qsizetype>(bytes.size(), INT_MAX / 2);
        // Only the slice that empties the input may be final. For 3 GiB with `last` set, three
        // slices of 1073741823 bytes go in as not final, then the remaining 3 bytes as final.
        const bool final = last && slice == bytes.size();
        if (XML_Parse(s.parser, bytes.data(), int(slice), final ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            // A stop from a callback also makes XML_Parse fail; the status it set, done or
            // refused, must stand. Only a failure found by expat itself is recorded here.
            if (s.status == Status::reading)
                s.status = Status::refused;
            break;
        }
        bytes = bytes.sliced(slice);
        if (final) {
            s.status = Status::done;
            break;
        }
        if (bytes.isEmpty())
            break;
    }
    return s.status;
}

void Parser::finishEarly()
{
    State& s = *state_;
    if (s.status == Status::reading) {
        s.status = Status::done;
        XML_StopParser(s.parser, XML_FALSE);
    }
}

Parser::Status Parser::status() const
{
    return state_->status;
}

} // namespace ov::xml
