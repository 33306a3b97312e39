// XmlLibraryScope: the owner of libxml2's process-wide parser state in the
// program's own process. The self-discovery writer holds one while it uses
// the library: the state is made when the scope begins and released when it
// ends, so everything the library made must be freed before then.
//
// The reference reader holds none: the program's own process never parses
// reference.xml. The load runs in a trial's child (core/xml_trial.h), which
// makes the library's state, leaves it and the parsed document to the end
// of that process, and ends with _exit right after the load.
#ifndef ZRN_CORE_XML_LIBRARY_H_
#define ZRN_CORE_XML_LIBRARY_H_

#include <libxml/parser.h>

class XmlLibraryScope {
 public:
  XmlLibraryScope() { xmlInitParser(); }
  // Everything the library made must be freed before the scope ends.
  ~XmlLibraryScope() { xmlCleanupParser(); }
  XmlLibraryScope(const XmlLibraryScope&) = delete;
  XmlLibraryScope& operator=(const XmlLibraryScope&) = delete;
};

#endif  // ZRN_CORE_XML_LIBRARY_H_
