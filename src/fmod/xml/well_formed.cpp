#include "fmod/xml/well_formed.h"

#include <libxml/parser.h>

#include <climits>
#include <cstddef>
#include <mutex>

namespace tolvaric::fmod {

namespace {

// A text at least this long is judged by a context of its own; shorter ones share their thread's.
constexpr std::size_t OWN_CONTEXT_SIZE = 64 * 1024;
// The bytes of shorter texts a shared context judges before it is made anew.
constexpr std::size_t SHARED_CONTEXT_BYTES = 1024 * 1024;

// A parser context that only gives a verdict: the parser checks well-formedness itself, so the
// document's elements and text need not become a tree (most of the time of a whole-file check).
// The document and its type declaration still do, so that declared entities are judged as before.
xmlParserCtxtPtr new_verdict_context() {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return nullptr;
  xmlSAXHandler* sax = context->sax;
  sax->startElementNs = nullptr;
  sax->endElementNs = nullptr;
  sax->startElement = nullptr;
  sax->endElement = nullptr;
  sax->characters = nullptr;
  sax->ignorableWhitespace = nullptr;
  sax->cdataBlock = nullptr;
  sax->comment = nullptr;
  sax->processingInstruction = nullptr;
  sax->reference = nullptr;
  return context;
}

bool judge(xmlParserCtxtPtr context, std::string_view text) {
  constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  // The read starts by resetting the context: what one document left (its tree, entities, error,
  // verdict) never reaches the next; only the dictionary of names stays.
  xmlDocPtr document = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()),
                                         nullptr, nullptr, options);
  const bool well_formed = document != nullptr && context->wellFormed != 0;
  if (document != nullptr) xmlFreeDoc(document);
  return well_formed;
}

// A thread's context for short texts. Making a context and its dictionary takes libxml2's global
// locks, which the threads of a stage checking thousands of files would otherwise queue on. The
// dictionary of names grows with every text; it is dropped after SHARED_CONTEXT_BYTES of them, so
// that it stays far below the parser's dictionary limit and a text's verdict is the one a fresh
// context gives.
class SharedContext {
 public:
  SharedContext() = default;
  SharedContext(const SharedContext&) = delete;
  SharedContext& operator=(const SharedContext&) = delete;
  ~SharedContext() { drop(); }

  xmlParserCtxtPtr take(std::size_t size) {
    if (context_ != nullptr && judged_bytes_ + size > SHARED_CONTEXT_BYTES) drop();
    if (context_ == nullptr) context_ = new_verdict_context();
    judged_bytes_ += size;
    return context_;
  }

 private:
  void drop() {
    if (context_ != nullptr) xmlFreeParserCtxt(context_);
    context_ = nullptr;
    judged_bytes_ = 0;
  }

  xmlParserCtxtPtr context_ = nullptr;
  std::size_t judged_bytes_ = 0;
};

}  // namespace

bool is_well_formed_xml(std::string_view text) {
  // The parser's global state must be set up once before threads use it.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;

  if (text.size() < OWN_CONTEXT_SIZE) {
    thread_local SharedContext shared;
    xmlParserCtxtPtr context = shared.take(text.size());
    if (context == nullptr) return false;
    return judge(context, text);
  }
  xmlParserCtxtPtr context = new_verdict_context();
  if (context == nullptr) return false;
  const bool well_formed = judge(context, text);
  xmlFreeParserCtxt(context);
  return well_formed;
}

}  // namespace tolvaric::fmod
