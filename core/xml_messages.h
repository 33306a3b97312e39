// XmlMessages: collects what libxml2 writes about one document (its
// messages, their context lines and carets, which it would otherwise write
// to standard error itself) up to a bound the caller sets, so that a
// document with an error on every element cannot write megabytes into an
// installer's log, nor hold them in memory.
//
// The library keeps its own writer, which formats some messages (those of
// no parser, such as a failed character conversion) differently from any
// other: only the stream it writes to is replaced. So the text collected is
// byte for byte what the library would have written, up to the bound; past
// that, one line says that the library's further messages about the
// document were left out, and nothing more is kept. While an XmlMessages
// object lives it receives every message the library writes through its
// generic writer; the writer set before is put back when it is destroyed.
// Only one may live at a time.
#ifndef ZRN_CORE_XML_MESSAGES_H_
#define ZRN_CORE_XML_MESSAGES_H_

#include <libxml/xmlerror.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// A generic writer for the library that writes nothing: set where its
// messages are to be dropped.
void DropXmlMessage(void* context, const char* format, ...);

class XmlMessages {
 public:
  // `file` names the document in the line that says messages were left out;
  // at most `max_bytes` of the library's text are kept before it.
  XmlMessages(const std::string& file, size_t max_bytes);
  ~XmlMessages();
  XmlMessages(const XmlMessages&) = delete;
  XmlMessages& operator=(const XmlMessages&) = delete;

  // The messages collected so far, as they are to reach standard error.
  [[nodiscard]] std::string Text() const { return kept_ + left_out_; }
  // True once messages were left out.
  [[nodiscard]] bool cut() const { return !left_out_.empty(); }

 private:
  static ssize_t Write(void* self, const char* data, size_t size);
  void Cut();

  const std::string file_;
  const size_t max_bytes_;
  std::string kept_;      // at most max_bytes_
  std::string left_out_;  // the closing line, once messages were left out
  FILE* stream_;          // what the library's writer writes to; null when none could be made
  const xmlGenericErrorFunc previous_;
  void* const previous_context_;
};

#endif  // ZRN_CORE_XML_MESSAGES_H_
