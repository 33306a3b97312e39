#include "core/load_result.h"

#include <utility>

#include "core/text.h"

namespace {

constexpr size_t kNumberBytes = 4;
// The state and the number of devices, which the writer fills in last.
constexpr size_t kHeaderBytes = 1 + kNumberBytes;

// The largest result the load's bounds allow: the header; each device read
// is an element of the file ("<device/>" at the least; those inside entities
// are not read), each of its values written with its length; the values
// together kMaxValueBytes; the two paths, text of the file, at most three
// bytes of UTF-8 for each of its bytes (a byte of a Windows code page can
// stand for "€"); the messages and the line that closes them, far shorter
// than a kibibyte.
constexpr size_t kMaxDevicesRead = kMaxReferenceFileBytes / (sizeof("<device/>") - 1);
constexpr size_t kLargestResult =
    kHeaderBytes + kMaxDevicesRead * kDeviceFieldCount * kNumberBytes + kMaxValueBytes +
    2 * (1 + kNumberBytes) + 3 * kMaxReferenceFileBytes + kNumberBytes + kMaxXmlMessageBytes + 1024;
static_assert(kMaxLoadResultBytes >= kLargestResult, "a load's result must fit its bound");

void PutNumber(uint32_t value, char* out) {
  for (size_t i = 0; i < kNumberBytes; ++i) out[i] = static_cast<char>(value >> (8 * i));
}

void PutText(std::string_view text, std::string* out) {
  char length[kNumberBytes];
  PutNumber(static_cast<uint32_t>(text.size()), length);
  out->append(length, kNumberBytes);
  out->append(text);
}

void PutPath(const std::optional<std::string>& path, std::string* out) {
  out->push_back(path ? 1 : 0);
  if (path) PutText(*path, out);
}

// Reads the parts of a result in order; every read is checked against what
// is left and fails, taking nothing, when it would go past the end.
class ResultReader {
 public:
  explicit ResultReader(std::string_view bytes) : rest_(bytes) {}
  [[nodiscard]] bool AtEnd() const { return rest_.empty(); }
  [[nodiscard]] size_t left() const { return rest_.size(); }
  [[nodiscard]] bool Byte(unsigned char* value) {
    if (rest_.empty()) return false;
    *value = static_cast<unsigned char>(rest_[0]);
    rest_.remove_prefix(1);
    return true;
  }
  [[nodiscard]] bool Number(uint32_t* value) {
    if (rest_.size() < kNumberBytes) return false;
    *value = 0;
    for (size_t i = 0; i < kNumberBytes; ++i) {
      *value |= static_cast<uint32_t>(static_cast<unsigned char>(rest_[i])) << (8 * i);
    }
    rest_.remove_prefix(kNumberBytes);
    return true;
  }
  [[nodiscard]] bool Text(std::string_view* text) {
    uint32_t length = 0;
    if (!Number(&length) || length > rest_.size()) return false;
    *text = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return true;
  }
  [[nodiscard]] bool Path(std::optional<std::wstring>* path) {
    unsigned char set = 0;
    if (!Byte(&set) || set > 1) return false;
    if (set == 0) return true;
    std::string_view text;
    if (!Text(&text)) return false;
    *path = WidenBytes(text);
    return true;
  }

 private:
  std::string_view rest_;
};

}  // namespace

LoadResultWriter::LoadResultWriter() : bytes_(kHeaderBytes, '\0') {}

void LoadResultWriter::AddDevice(const DeviceValues& values) {
  for (const std::string& value : values) PutText(value, &bytes_);
  ++device_count_;
}

std::string LoadResultWriter::Finish(LoadState state, const DocumentPaths& paths,
                                     std::string_view messages) && {
  const bool loaded = state == LoadState::kLoaded;
  if (!loaded) {
    bytes_.resize(kHeaderBytes);
    device_count_ = 0;
  }
  bytes_[0] = static_cast<char>(state);
  PutNumber(device_count_, &bytes_[1]);
  const DocumentPaths none;
  const DocumentPaths& kept = loaded ? paths : none;
  PutPath(kept.discovery_app_path, &bytes_);
  PutPath(kept.installer_app_path, &bytes_);
  PutText(messages, &bytes_);
  return std::move(bytes_);
}

bool DecodeLoadResult(std::string_view bytes, LoadResult* result) {
  ResultReader in(bytes);
  unsigned char state = 0;
  uint32_t count = 0;
  // Each device takes at least the lengths of its values: a count that
  // could not fit in what is left is refused before anything is reserved.
  if (!in.Byte(&state) || state > static_cast<unsigned char>(LoadState::kValuesPastBound) ||
      !in.Number(&count) || count > in.left() / (kDeviceFieldCount * kNumberBytes)) {
    return false;
  }
  result->state = static_cast<LoadState>(state);
  const bool loaded = result->state == LoadState::kLoaded;
  if (!loaded && count != 0) return false;
  result->devices.clear();
  result->devices.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    ReferenceDevice& device = result->devices.emplace_back();
    for (const DeviceField& f : kDeviceFields) {
      std::string_view value;
      if (!in.Text(&value)) return false;
      device.*f.field = WidenBytes(value);
    }
  }
  result->discovery_app_path.reset();
  result->installer_app_path.reset();
  std::string_view messages;
  if (!in.Path(&result->discovery_app_path) || !in.Path(&result->installer_app_path) ||
      !in.Text(&messages) || !in.AtEnd()) {
    return false;
  }
  if (!loaded && (result->discovery_app_path || result->installer_app_path)) return false;
  result->messages = std::string(messages);
  return true;
}
