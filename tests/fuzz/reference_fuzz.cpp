// Fuzz target for the reference reader: any bytes as "reference.xml" must
// load or be refused without a crash, a hang or a sanitizer report. A load
// is the same every time, the same as the load done in this process, and
// only a document the library itself finds well formed loads. The load's
// time and the library's memory are bounded by the trial; a run that takes
// longer than libFuzzer's -timeout, or more memory than its -rss_limit_mb,
// is a document on which the bounds did not hold.
//
// The trial's child runs the load out of libFuzzer's sight: what it covers
// is counted in the child's own copy of the counters. The same load done in
// this process (LoadReferenceResult, read back as the program reads the
// child's result) is what the fuzzer sees; its result must always read back.
#include <fcntl.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/load_result.h"
#include "core/records.h"
#include "core/reference_set.h"

namespace {

// The reader reads "reference.xml" from the working directory: each input
// is loaded in a directory of the target's own, made once, and the caller's
// working directory is restored afterwards (the corpus runner names paths
// relative to it).
class InWorkDirectory {
 public:
  InWorkDirectory() : caller_(open(".", O_RDONLY | O_DIRECTORY)) {
    static const std::string dir = [] {
      char name[] = "/tmp/reference-fuzz-XXXXXX";
      if (mkdtemp(name) == nullptr) std::abort();
      return std::string(name);
    }();
    if (caller_ < 0 || chdir(dir.c_str()) != 0) std::abort();
  }
  ~InWorkDirectory() {
    if (fchdir(caller_) != 0) std::abort();
    close(caller_);
  }
  InWorkDirectory(const InWorkDirectory&) = delete;
  InWorkDirectory& operator=(const InWorkDirectory&) = delete;

 private:
  const int caller_;
};

bool SameDevices(const std::vector<ReferenceDevice>& a, const std::vector<ReferenceDevice>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    for (const DeviceField& f : kDeviceFields) {
      if (a[i].*f.field != b[i].*f.field) return false;
    }
  }
  return true;
}

bool SameSets(const ReferenceSet& a, const ReferenceSet& b) {
  return SameDevices(a.devices, b.devices) && a.discovery_app_path == b.discovery_app_path &&
         a.installer_app_path == b.installer_app_path;
}

// What a load into an empty set holds is what its result holds.
bool SameAsResult(const ReferenceSet& set, const LoadResult& result) {
  return SameDevices(set.devices, result.devices) &&
         set.discovery_app_path == result.discovery_app_path.value_or(std::wstring()) &&
         set.installer_app_path == result.installer_app_path.value_or(std::wstring());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InWorkDirectory here;
  {
    std::ofstream out("reference.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  ReferenceSet first, second;
  const bool loaded = first.Load();
  if (second.Load() != loaded || !SameSets(first, second)) std::abort();
  LoadResult inProcess;
  if (!DecodeLoadResult(LoadReferenceResult(std::string(reinterpret_cast<const char*>(data), size),
                                            ParsedDocument::kFreed),
                        &inProcess)) {
    std::abort();
  }
  // The trial may refuse what loads unbounded, never the other way round.
  if (loaded && (inProcess.state != LoadState::kLoaded || !SameAsResult(first, inProcess))) {
    std::abort();
  }
  if (loaded) {
    xmlDoc* doc = xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size),
                                "reference.xml", nullptr, XML_PARSE_NONET);
    if (doc == nullptr) std::abort();
    xmlFreeDoc(doc);
  }
  return 0;
}
