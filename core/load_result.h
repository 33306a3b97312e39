// What one load of "reference.xml" gathered, as the bytes that carry it from
// the trial's child, which loads the document, to the program, which takes it
// in (core/reference_set.h).
//
// The child writes the result as the walk goes (LoadResultWriter), so the
// devices' values are held once, in the form they travel in. The program
// reads it back (DecodeLoadResult), checking every length against what is
// left: bytes cut short, garbled, or longer than they say are refused, never
// read past. The layout is the two sides' own affair; both are this program:
//   the state (one byte); the number of devices (a number: four bytes, least
//   significant first) and each device's kDeviceFieldCount values (each a
//   text: its length as a number, then its bytes); the two paths (each a
//   flag byte, then its text when set); the library's messages (a text).
// A document that did not load carries no device and no path.
#ifndef ZRN_CORE_LOAD_RESULT_H_
#define ZRN_CORE_LOAD_RESULT_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "core/reference_set.h"

enum class LoadState : unsigned char {
  kNotWellFormed,    // the library refused the document, or memory ran out
  kLoaded,           // the document was walked whole
  kValuesPastBound,  // its values came to more than kMaxValueBytes
};

// One device's values before they are widened, in kDeviceFields order.
using DeviceValues = std::array<std::string, kDeviceFieldCount>;

// The paths a document sets; a path it does not set stays unset.
struct DocumentPaths {
  std::optional<std::string> discovery_app_path;
  std::optional<std::string> installer_app_path;
};

// Builds the encoded result while the document is walked.
class LoadResultWriter {
 public:
  LoadResultWriter();
  // Appends one device's values after those added before.
  void AddDevice(const DeviceValues& values);
  // The whole result. For any state but kLoaded the devices added are left
  // out, and so are `paths`.
  [[nodiscard]] std::string Finish(LoadState state, const DocumentPaths& paths,
                                   std::string_view messages) &&;

 private:
  std::string bytes_;
  uint32_t device_count_ = 0;
};

// A result as the program takes it in: the values widened byte by byte.
struct LoadResult {
  LoadState state = LoadState::kNotWellFormed;
  std::string messages;  // as they are to reach standard error
  std::optional<std::wstring> discovery_app_path;
  std::optional<std::wstring> installer_app_path;
  std::vector<ReferenceDevice> devices;
};

// Reads back what LoadResultWriter wrote into *result. False when `bytes`
// are not exactly one whole result; *result then holds nothing to rely on.
[[nodiscard]] bool DecodeLoadResult(std::string_view bytes, LoadResult* result);

#endif  // ZRN_CORE_LOAD_RESULT_H_
