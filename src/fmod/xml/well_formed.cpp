#include "fmod/xml/well_formed.h"

#include <libxml/parser.h>

#include <climits>
#include <mutex>

namespace tolvaric::fmod {

bool is_well_formed_xml(std::string_view text) {
  // The parser's global state must be set up once before threads use it.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;

  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return false;
  // Only the verdict is wanted: the parser checks well-formedness itself, so the document's
  // elements and text need not become a tree (most of the time of a whole-file check). The
  // document and its type declaration still do, so that declared entities are judged as before.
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
  constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr document = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()),
                                         nullptr, nullptr, options);
  const bool well_formed = document != nullptr && context->wellFormed != 0;
  if (document != nullptr) xmlFreeDoc(document);
  xmlFreeParserCtxt(context);
  return well_formed;
}

}  // namespace tolvaric::fmod
