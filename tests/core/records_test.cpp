// The records' special members: a copy is independent of its source, and a
// move takes the source's storage, so a list that grows moves its entries
// instead of copying every string (a planned value may hold megabytes).

#include "core/records.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// A growing std::vector moves its elements only when their moves cannot
// throw; otherwise it copies them.
static_assert(std::is_nothrow_move_constructible_v<ReferenceDevice>);
static_assert(std::is_nothrow_move_constructible_v<FirmwareItem>);
static_assert(std::is_nothrow_move_constructible_v<DiscoveredDevice>);
static_assert(std::is_nothrow_move_assignable_v<ReferenceDevice>);
static_assert(std::is_nothrow_move_assignable_v<FirmwareItem>);
static_assert(std::is_nothrow_move_assignable_v<DiscoveredDevice>);

namespace {

// Far longer than a string's inner buffer: the text lies in storage of its
// own, which a move hands over and a copy duplicates.
std::wstring Long(wchar_t c) { return std::wstring(1000, c); }

DiscoveredDevice Device(wchar_t c) {
  DiscoveredDevice device;
  device.device_id = Long(c);
  FirmwareItem item;
  item.version = Long(c);
  device.fw_items.push_back(item);
  return device;
}

TEST(Records, MovesTakeTheStringsStorage) {
  DiscoveredDevice source = Device(L'a');
  const wchar_t* id = source.device_id.data();
  const wchar_t* version = source.fw_items[0].version.data();
  DiscoveredDevice moved(std::move(source));
  EXPECT_EQ(moved.device_id.data(), id);
  EXPECT_EQ(moved.fw_items[0].version.data(), version);

  DiscoveredDevice assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.device_id.data(), id);
  EXPECT_EQ(assigned.fw_items[0].version.data(), version);
}

// Nine entries take the list through four growths; every entry keeps the
// storage it was appended with.
TEST(Records, GrowingListsMoveTheirEntries) {
  std::vector<DiscoveredDevice> devices;
  std::vector<ReferenceDevice> references;
  std::vector<const wchar_t*> ids, versions, bioses;
  for (int i = 0; i < 9; ++i) {
    const wchar_t c = static_cast<wchar_t>(L'a' + i);
    devices.push_back(Device(c));
    ids.push_back(devices.back().device_id.data());
    versions.push_back(devices.back().fw_items[0].version.data());
    ReferenceDevice& reference = references.emplace_back();
    reference.bios = Long(c);
    bioses.push_back(reference.bios.data());
  }
  for (size_t i = 0; i < devices.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(devices[i].device_id.data(), ids[i]);
    EXPECT_EQ(devices[i].fw_items[0].version.data(), versions[i]);
    EXPECT_EQ(references[i].bios.data(), bioses[i]);
    EXPECT_EQ(devices[i].device_id, Long(static_cast<wchar_t>(L'a' + i)));
  }
}

// An appended copy stays as it was when its local is refilled, as the
// builders refill one local item for the next.
TEST(Records, CopiesAreIndependentOfTheirSource) {
  DiscoveredDevice local = Device(L'a');
  std::vector<DiscoveredDevice> devices;
  devices.push_back(local);
  local.device_id = L"refilled";
  local.fw_items[0].version = L"refilled";
  local.fw_items.push_back(FirmwareItem());
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].device_id, Long(L'a'));
  ASSERT_EQ(devices[0].fw_items.size(), 1u);
  EXPECT_EQ(devices[0].fw_items[0].version, Long(L'a'));
}

}  // namespace
