// Reading "reference.xml": ReferenceSet::Load (declared with the record in
// core/records.h) reads the file, has it parsed by libxml2 and walked, and
// appends what it holds; GetAttributeValue reads one attribute of an element.
//
// The walk recognises element nodes only, by exact name, at every level it
// visits: "marvo_fchba_reference" (entered), "discovery_app_path" and
// "installer_app_path" (a leading CDATA section), "devices" (its "device"
// children, each child of a device read by name through kDeviceFields).
// Everything else is skipped with all it contains. Values are widened byte
// by byte. Nothing of the parsed document outlives the load.
//
// The whole load of the file's bytes (the parse, the library's messages and
// the walk) runs in a trial (core/xml_trial.h), a child process that hands
// back what it gathered (core/load_result.h); the program itself never
// parses the file. The bounds below hold every part of it. A document past
// one is refused like one that is not well formed, with one line on
// standard error that names the bound. About any other document the
// library's own messages reach standard error as it writes them, up to
// kMaxXmlMessageBytes and a line saying that the rest was left out.
#ifndef ZRN_CORE_REFERENCE_SET_H_
#define ZRN_CORE_REFERENCE_SET_H_

#include <libxml/tree.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "core/records.h"
#include "core/xml_trial.h"

// ---------------------------------------------------------------------------
// The load's bounds, all of them. A package's file lists a few hundred
// devices at most, some kilobytes of markup: each bound is far above what
// such a file needs, and none of them is met by one.

// The file: the largest "reference.xml" that is read, a thousand times a
// package's. It keeps what the library builds from a file within reach of
// the trial's bounds.
constexpr size_t kMaxReferenceFileBytes = size_t{4} << 20;

// The trial that runs the whole load: its processor time, and the memory the
// library may hold. A package's file loads in a millisecond; the largest
// file read, 4 MiB of devices, in a tenth of a second with about 60 MiB
// allocated by the library; a file of that size holding a node every few
// bytes, about 200 MiB. Past two seconds or 512 MiB the library or the walk
// has met markup whose cost grows faster than the document.
constexpr XmlTrialBounds kReferenceTrialBounds{2, size_t{512} << 20};

// The values: what the values of one document may come to together once
// entity references are replaced, each text or reference node counting one
// byte besides its text, so that references that expand to nothing are paid
// for too. Real values are version texts and identities of a few bytes each;
// a single value of 1 MiB still loads. The trial's memory bound counts only
// the library's allocations, not the walk's own strings, and an internal
// entity referenced many times over makes a small file expand to gigabytes
// (the library checks each entity once, not each use of it in an
// attribute): this bound holds what the walk builds, what the child hands
// back and what the program takes in.
constexpr size_t kMaxValueBytes = size_t{16} << 20;

// How deep the walk follows entity references inside one another. An entity
// cannot refer to itself in a well-formed document and the library refuses
// deep nesting as it parses; this keeps the walk's own recursion bounded
// whatever it is given. Real values use no entity at all.
constexpr int kMaxEntityNesting = 64;

// The library's messages about one document that reach standard error. A
// malformed package file gets one message of a few hundred bytes (the
// library stops at the first fatal error); a file with an error on each of
// some hundred lines stays below this. The messages, the line that closes
// them when some were left out and a refusal line together stay far inside
// the 64 KiB a pipe holds on Linux: an installer that reads the program's
// standard error only after the program has ended would otherwise wait
// forever on a program blocked writing to a full pipe.
constexpr size_t kMaxXmlMessageBytes = size_t{16} << 10;
static_assert(kMaxXmlMessageBytes + 1024 <= (size_t{64} << 10) / 2,
              "the messages and the program's own lines must fit a pipe with room to spare");

// The result the trial's child hands back (core/load_result.h): its state,
// the messages, the paths and the devices' values, each part held by the
// bounds above; core/load_result.cpp checks that the largest result they
// allow, about 42 MB, fits. A package's file gives a few kilobytes.
constexpr size_t kMaxLoadResultBytes = size_t{64} << 20;
// ---------------------------------------------------------------------------

// How a refusal writes a size: "4 MiB" for whole mebibytes, "512 KiB" for
// whole kibibytes, "1000 bytes" otherwise.
[[nodiscard]] std::string SizeText(size_t bytes);

// The children of a "device" element that are read, each into its field, in
// the record's field order (the order their values travel in, too).
struct DeviceField {
  const char* element;
  std::wstring ReferenceDevice::*field;
};
inline constexpr DeviceField kDeviceFields[] = {
    {"type", &ReferenceDevice::type},         {"device_id", &ReferenceDevice::device_id},
    {"model", &ReferenceDevice::model},       {"firmware", &ReferenceDevice::firmware},
    {"bios", &ReferenceDevice::bios},         {"boot", &ReferenceDevice::boot},
    {"duration", &ReferenceDevice::duration},
};
inline constexpr size_t kDeviceFieldCount = std::size(kDeviceFields);

// Loads `bytes` as the contents of reference.xml, in a trial under `bounds`,
// and appends what the document holds to *set; Load calls it with
// kReferenceTrialBounds once it has read the file. False when the document
// is not well formed or a bound refused it (one line on standard error
// names the bound). The library's messages about it reach standard error.
[[nodiscard]] bool LoadReferenceBytes(const std::string& bytes, const XmlTrialBounds& bounds,
                                      ReferenceSet* set);

// What becomes of the parsed document once it was walked.
enum class ParsedDocument {
  kLeftToTheProcess,  // the process ends right after: freeing it is no part of the load
  kFreed,
};

// The whole load of `bytes` done in this process, with no bound on its time
// or the library's memory: the result as core/load_result.h encodes it. The
// trial's child runs it for LoadReferenceBytes and leaves the document to
// its end; the fuzz target runs it in its own process, under libFuzzer's
// limits, where its coverage sees the load. It installs the library's
// message writer for the load's time (core/xml_messages.h).
[[nodiscard]] std::string LoadReferenceResult(const std::string& bytes, ParsedDocument end);

// The whole text of the element's attribute of that name (entity references
// replaced by their text), widened byte by byte; "" when the element has no
// such attribute or the attribute has no text, and "" when the text would
// come to more than kMaxValueBytes.
[[nodiscard]] std::wstring GetAttributeValue(xmlNode* element, const char* name);

#endif  // ZRN_CORE_REFERENCE_SET_H_
