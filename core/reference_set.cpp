#include "core/reference_set.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/load_result.h"
#include "core/records.h"
#include "core/regular_file.h"
#include "core/text.h"
#include "core/xml_messages.h"
#include "core/xml_trial.h"

namespace {

const char kReferenceFile[] = "reference.xml";

// Parse options: none of the library's limits is lifted (no XML_PARSE_HUGE),
// entity references stay references (no XML_PARSE_NOENT, so nothing
// external is ever loaded for them), and the network is never used.
constexpr int kParseOptions = XML_PARSE_NONET;

// What reading values from one document may still take.
class ValueBudget {
 public:
  explicit ValueBudget(size_t bytes) : left_(bytes) {}
  // Takes `bytes` from what is left; false (and nothing left from then on)
  // when there is not as much.
  [[nodiscard]] bool Spend(size_t bytes) {
    if (spent_ || bytes > left_) {
      spent_ = true;
      left_ = 0;
      return false;
    }
    left_ -= bytes;
    return true;
  }
  [[nodiscard]] bool spent() const { return spent_; }

 private:
  size_t left_;
  bool spent_ = false;
};

// A DOCTYPE declaration carries the root's name too, so names alone are not
// enough: only elements count.
bool IsElement(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(name));
}

bool AppendPaid(const xmlChar* content, ValueBudget& budget, std::string* text) {
  if (content == nullptr) return true;
  const size_t length = static_cast<size_t>(xmlStrlen(content));
  if (!budget.Spend(length)) return false;
  text->append(reinterpret_cast<const char*>(content), length);
  return true;
}

// Appends the text of the nodes of `list` with each entity reference
// replaced by its entity's text, as the library's
// xmlNodeListGetString(doc, list, 1) puts it together, but paid for from
// `budget` node by node, so a value that would expand past it is never
// built. False when the budget ran out or entities nest too deep.
bool AppendText(const xmlDoc* doc, const xmlNode* list, int depth, ValueBudget& budget,
                std::string* text) {
  for (const xmlNode* node = list; node != nullptr; node = node->next) {
    if (!budget.Spend(1)) return false;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (!AppendPaid(node->content, budget, text)) return false;
    } else if (node->type == XML_ENTITY_REF_NODE) {
      const xmlEntity* entity = xmlGetDocEntity(doc, node->name);
      if (entity == nullptr) {
        if (!AppendPaid(node->content, budget, text)) return false;
      } else if (depth >= kMaxEntityNesting ||
                 !AppendText(doc, entity->children, depth + 1, budget, text)) {
        return false;
      }
    }
  }
  return true;
}

// GetAttributeValue with the text paid for from `budget`, before it is
// widened: "" when it would take more than is left, and the budget is then
// spent.
std::string ReadAttribute(xmlNode* element, const char* name, ValueBudget& budget) {
  std::string value;
  for (xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
    if (attr->type != XML_ATTRIBUTE_NODE ||
        !xmlStrEqual(attr->name, reinterpret_cast<const xmlChar*>(name))) {
      continue;
    }
    // The value may be split over several text and entity-reference nodes,
    // or have none at all when it is empty.
    std::string text;
    if (!AppendText(element->doc, attr->children, 0, budget, &text)) return std::string();
    value = std::move(text);
  }
  return value;
}

// The path elements hold their text in a CDATA section that must come first;
// otherwise the path is left as it was.
void ReadPath(const xmlNode* node, std::optional<std::string>* field) {
  const xmlNode* first = node->children;
  if (first == nullptr || first->type != XML_CDATA_SECTION_NODE) return;
  *field = first->content == nullptr ? std::string()
                                     : std::string(reinterpret_cast<const char*>(first->content));
}

// Reads one device's values, before they are widened; a child the device
// has twice gives its last value.
DeviceValues ReadDevice(xmlNode* device, ValueBudget& budget) {
  DeviceValues values;
  for (xmlNode* child = device->children; child != nullptr; child = child->next) {
    for (size_t i = 0; i < kDeviceFieldCount; ++i) {
      if (IsElement(child, kDeviceFields[i].element)) {
        values[i] = ReadAttribute(child, "value", budget);
      }
    }
  }
  return values;
}

// Walks the document: its paths into *paths, its devices into *result as
// they are read. False when the values came to more than kMaxValueBytes.
bool Walk(xmlDoc* doc, DocumentPaths* paths, LoadResultWriter* result) {
  ValueBudget budget(kMaxValueBytes);
  xmlNode* node = doc->children;
  while (node != nullptr) {
    if (IsElement(node, "marvo_fchba_reference")) {
      // Enter the root; whatever follows it at its own level is not visited.
      node = node->children;
      continue;
    }
    if (IsElement(node, "discovery_app_path")) {
      ReadPath(node, &paths->discovery_app_path);
    } else if (IsElement(node, "installer_app_path")) {
      ReadPath(node, &paths->installer_app_path);
    } else if (IsElement(node, "devices")) {
      for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (!IsElement(child, "device")) continue;
        const DeviceValues values = ReadDevice(child, budget);
        if (budget.spent()) return false;
        result->AddDevice(values);
      }
    }
    node = node->next;
  }
  return true;
}

// Hands the library the document's bytes from the one copy read, as many as
// it asks for at a time, as a file would: the library sees the same input,
// in the same pieces, as when it reads the file itself.
struct MemoryInput {
  const char* next;
  size_t left;
};

int ReadInput(void* context, char* buffer, int size) {
  auto* input = static_cast<MemoryInput*>(context);
  if (size <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(size), input->left);
  std::memcpy(buffer, input->next, n);
  input->next += n;
  input->left -= n;
  return static_cast<int>(n);
}

struct ParserFree {
  void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};

// Parses the bytes with the library's usual tree-building handlers; null
// when the document is not well formed. The caller owns the document.
xmlDoc* Parse(const std::string& bytes) {
  MemoryInput input{bytes.data(), bytes.size()};
  std::unique_ptr<xmlParserCtxt, ParserFree> parser(
      xmlCreateIOParserCtxt(nullptr, nullptr, ReadInput, nullptr, &input, XML_CHAR_ENCODING_NONE));
  if (!parser) return nullptr;
  xmlCtxtUseOptions(parser.get(), kParseOptions);
  // Diagnostics name the file as the library's own reader would.
  if (parser->input != nullptr && parser->input->filename == nullptr) {
    parser->input->filename =
        reinterpret_cast<char*>(xmlStrdup(reinterpret_cast<const xmlChar*>(kReferenceFile)));
  }
  xmlParseDocument(parser.get());
  xmlDoc* doc = parser->myDoc;
  parser->myDoc = nullptr;
  if (!parser->wellFormed) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  return doc;
}

// The load run in the trial's child: memory that runs out there fails the
// load as the library's own failures to allocate do, as a document that is
// not well formed.
std::string LoadInChild(const std::string& bytes) {
  try {
    return LoadReferenceResult(bytes, ParsedDocument::kLeftToTheProcess);
  } catch (const std::bad_alloc&) {
    return LoadResultWriter().Finish(LoadState::kNotWellFormed, DocumentPaths(), "");
  }
}

// Appends what a load gathered to `set`, as ReferenceSet::Load does: the
// paths the document set replace the set's, its devices follow the set's.
void TakeInto(LoadResult* result, ReferenceSet* set) {
  // The list is taken over whole where there is nothing to append to, as on
  // the one load a run makes; otherwise the records move to its end.
  if (set->devices.empty()) {
    set->devices.swap(result->devices);
  } else {
    set->devices.insert(set->devices.end(), std::make_move_iterator(result->devices.begin()),
                        std::make_move_iterator(result->devices.end()));
  }
  if (result->discovery_app_path) set->discovery_app_path = std::move(*result->discovery_app_path);
  if (result->installer_app_path) set->installer_app_path = std::move(*result->installer_app_path);
}

// One line on standard error says which bound refused the file.
void SayRefused(const std::string& why) {
  std::fprintf(stderr, "%s: refused: %s\n", kReferenceFile, why.c_str());
}

// Why a trial under `bounds` that ended with `outcome` refused the file.
std::string TrialRefusal(XmlTrialOutcome outcome, const XmlTrialBounds& bounds) {
  switch (outcome) {
    case XmlTrialOutcome::kTimeBound:
      return "loading it takes more than " + std::to_string(XmlTrialProcessorSeconds(bounds)) +
             " s of processor time";
    case XmlTrialOutcome::kMemoryBound:
      return "loading it takes more than " + SizeText(bounds.library_bytes) +
             " held by the XML library";
    case XmlTrialOutcome::kNotBounded:
      return "loading it could not be bounded";
    case XmlTrialOutcome::kNotStarted:
      return "no process could be made to load it";
    case XmlTrialOutcome::kAbnormalEnd:
    case XmlTrialOutcome::kFinished:
      break;
  }
  return "loading it ended abnormally";
}

// Runs the load in a trial under `bounds`: true with *result decoded when
// it finished; otherwise the refusal is said.
bool LoadInTrial(const std::string& bytes, const XmlTrialBounds& bounds, LoadResult* result) {
  std::string encoded;
  XmlTrialOutcome outcome =
      RunXmlTrial([&bytes] { return LoadInChild(bytes); }, bounds, kMaxLoadResultBytes, &encoded);
  if (outcome == XmlTrialOutcome::kFinished && !DecodeLoadResult(encoded, result)) {
    outcome = XmlTrialOutcome::kAbnormalEnd;
  }
  if (outcome != XmlTrialOutcome::kFinished) {
    SayRefused(TrialRefusal(outcome, bounds));
    return false;
  }
  return true;
}

}  // namespace

std::string SizeText(size_t bytes) {
  constexpr size_t kKibi = 1024;
  constexpr size_t kMebi = kKibi * kKibi;
  if (bytes != 0 && bytes % kMebi == 0) return std::to_string(bytes / kMebi) + " MiB";
  if (bytes != 0 && bytes % kKibi == 0) return std::to_string(bytes / kKibi) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::wstring GetAttributeValue(xmlNode* element, const char* name) {
  ValueBudget budget(kMaxValueBytes);
  return WidenBytes(ReadAttribute(element, name, budget));
}

std::string LoadReferenceResult(const std::string& bytes, ParsedDocument end) {
  // The library's state is made here and left to the process: the trial's
  // child ends right after (core/xml_library.h).
  xmlInitParser();
  XmlMessages messages(kReferenceFile, kMaxXmlMessageBytes);
  LoadResultWriter result;
  DocumentPaths paths;
  LoadState state = LoadState::kNotWellFormed;
  if (xmlDoc* doc = Parse(bytes)) {
    state = Walk(doc, &paths, &result) ? LoadState::kLoaded : LoadState::kValuesPastBound;
    if (end == ParsedDocument::kFreed) xmlFreeDoc(doc);
  }
  return std::move(result).Finish(state, paths, messages.Text());
}

bool LoadReferenceBytes(const std::string& bytes, const XmlTrialBounds& bounds, ReferenceSet* set) {
  // The whole load happens in the trial, where its processor time and the
  // library's memory are bounded; here the program only shows the library's
  // messages and takes in what the load gathered.
  LoadResult result;
  if (!LoadInTrial(bytes, bounds, &result)) return false;
  std::fwrite(result.messages.data(), 1, result.messages.size(), stderr);
  switch (result.state) {
    case LoadState::kLoaded:
      TakeInto(&result, set);
      return true;
    case LoadState::kValuesPastBound:
      SayRefused("its values come to more than " + SizeText(kMaxValueBytes));
      return false;
    case LoadState::kNotWellFormed:
      break;
  }
  return false;
}

bool ReferenceSet::Load() {
  // Only a regular file is read: a FIFO or a device at the path would block
  // or never end, and counts as a missing file. One byte past the bound
  // tells a file that ends at it from a longer one.
  try {
    const std::optional<std::string> bytes =
        ReadFileStart(kReferenceFile, kMaxReferenceFileBytes + 1);
    if (!bytes) return false;
    if (bytes->size() > kMaxReferenceFileBytes) {
      SayRefused("larger than " + SizeText(kMaxReferenceFileBytes));
      return false;
    }
    return LoadReferenceBytes(*bytes, kReferenceTrialBounds, this);
  } catch (const std::bad_alloc&) {
    // Memory ran out while the file or the values were copied: the file is
    // refused like one that cannot be read, instead of ending the program.
    return false;
  }
}
