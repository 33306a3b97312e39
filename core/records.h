// The plain records of one run. ReferenceSet and its ReferenceDevice entries
// hold what the firmware package supports ("reference.xml"); DiscoveryInfo
// with its DiscoveredDevice and FirmwareItem entries holds what the run found
// and plans to do, and is what the self-discovery file is written from.
//
// Every text is a wide string and every list holds its elements by value, so
// appending a record stores an independent copy of it. The entry types have
// only their implicit special members: a copy is memberwise, and a move takes
// the strings' storage and cannot throw, so a list that grows moves its
// entries instead of copying every string (a planned value may run to
// megabytes). The two top-level records are never copied.
#ifndef ZRN_CORE_RECORDS_H_
#define ZRN_CORE_RECORDS_H_

#include <string>
#include <utility>
#include <vector>

// One "device" element of "reference.xml".
struct ReferenceDevice {
  std::wstring type;
  std::wstring device_id;  // adapter identity, e.g. "1077.2532.1077.015d"
  std::wstring model;
  std::wstring firmware;  // packaged firmware version
  std::wstring bios;      // packaged boot BIOS version
  std::wstring boot;      // loaded, never used
  std::wstring duration;
};

// The whole reference file.
struct ReferenceSet {
  ReferenceSet() = default;
  ~ReferenceSet() = default;
  ReferenceSet(const ReferenceSet&) = delete;
  ReferenceSet& operator=(const ReferenceSet&) = delete;

  // Reads "reference.xml" from the working directory and appends what it
  // holds. False when there is no regular file there, when it is not
  // well-formed, and when one of the load's bounds (core/reference_set.h)
  // refuses it, with one line on standard error that names the bound; a
  // well-formed file of another shape is read as holding nothing and gives
  // true.
  [[nodiscard]] bool Load();

  std::wstring discovery_app_path;
  std::wstring installer_app_path;
  std::vector<ReferenceDevice> devices;  // in document order
};

// One updatable image of a discovered device.
struct FirmwareItem {
  std::wstring type;  // "Firmware" or "Boot BIOS ROM"
  std::wstring firmware_id;
  std::wstring version;         // packaged
  std::wstring active_version;  // installed
  std::wstring action;          // "upgrade", "downgrade", "rewrite" or "unknown"
  std::wstring duration;
  std::wstring message;
  std::wstring shared;
};

// One installed adapter that a reference supports.
struct DiscoveredDevice {
  std::wstring device_id;
  std::wstring product_id;
  std::wstring busnumber;
  std::wstring slotnumber;  // not written to the self-discovery file
  std::wstring funcnumber;
  std::vector<FirmwareItem> fw_items;
};

// The result of discovery.
struct DiscoveryInfo {
  DiscoveryInfo() = default;
  ~DiscoveryInfo() = default;
  DiscoveryInfo(const DiscoveryInfo&) = delete;
  DiscoveryInfo& operator=(const DiscoveryInfo&) = delete;

  std::pair<std::wstring, std::wstring> os;  // first: the system tag; stored only
  std::wstring type;
  std::wstring alt_name;
  std::wstring version;
  std::wstring takes_effect;
  std::vector<DiscoveredDevice> devices;
};

#endif  // ZRN_CORE_RECORDS_H_
