// The bytes a load's result travels in: what is written comes back whole,
// and bytes that are cut short, garbled or longer than a result are refused.
#include "core/load_result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

namespace zrn_test {
namespace {

// type, device_id, model, firmware, bios, boot, duration
using Fields = std::vector<std::wstring>;

Fields FieldsOf(const ReferenceDevice& d) {
  return {d.type, d.device_id, d.model, d.firmware, d.bios, d.boot, d.duration};
}

Fields Widened(const DeviceValues& values) {
  Fields fields;
  for (const std::string& value : values) fields.push_back(WidenBytes(value));
  return fields;
}

const DeviceValues kFull = {"FC HBA", "1077.2532.1077.015d", "QLE2562", "5.06.05", "2.16", "yes",
                            "120"};
// Values of every byte, NULs and bytes past 0x7F among them, and of a
// length whose bytes are all set below the highest.
const DeviceValues kOdd = {std::string("\0\x01\xFF\x80", 4),
                           "",
                           std::string(0x1FF, '\xC3'),
                           "",
                           "",
                           std::string(256, 'x'),
                           ""};

struct Written {
  LoadState state;
  std::vector<DeviceValues> devices;
  DocumentPaths paths;
  std::string messages;
};

std::string Write(const Written& w) {
  LoadResultWriter writer;
  for (const DeviceValues& values : w.devices) writer.AddDevice(values);
  return std::move(writer).Finish(w.state, w.paths, w.messages);
}

// What a result carries comes back as it was written, the values widened;
// for a document that did not load, only the state and the messages.
TEST(LoadResultTest, RoundTrip) {
  const std::string messages =
      "reference.xml:1: parser error : x\n<r>\n   ^\n" + std::string(3, '\0') + "\xFF";
  const Written kCases[] = {
      {LoadState::kLoaded, {}, {}, ""},
      {LoadState::kLoaded, {kFull, kOdd, DeviceValues()}, {"./disc", "./inst"}, messages},
      {LoadState::kLoaded, {kFull}, {std::nullopt, std::string("")}, ""},
      {LoadState::kLoaded,
       std::vector<DeviceValues>(10000, kFull),
       {std::string("\xE2\x82\xAC"), std::nullopt},
       messages},
      {LoadState::kNotWellFormed, {}, {}, messages},
      {LoadState::kNotWellFormed, {kFull}, {"./disc", "./inst"}, messages},
      {LoadState::kValuesPastBound, {kFull, kOdd}, {"./disc", std::nullopt}, ""},
  };
  for (const Written& w : kCases) {
    SCOPED_TRACE(static_cast<int>(w.state));
    SCOPED_TRACE(w.devices.size());
    LoadResult result;
    result.devices.emplace_back();  // left from before: replaced
    ASSERT_TRUE(DecodeLoadResult(Write(w), &result));
    EXPECT_EQ(result.state, w.state);
    EXPECT_EQ(result.messages, w.messages);
    const bool loaded = w.state == LoadState::kLoaded;
    ASSERT_EQ(result.devices.size(), loaded ? w.devices.size() : 0);
    for (size_t i = 0; i < result.devices.size(); ++i) {
      EXPECT_EQ(FieldsOf(result.devices[i]), Widened(w.devices[i])) << i;
    }
    const auto widened = [&](const std::optional<std::string>& path) {
      return loaded && path ? std::optional<std::wstring>(WidenBytes(*path)) : std::nullopt;
    };
    EXPECT_EQ(result.discovery_app_path, widened(w.paths.discovery_app_path));
    EXPECT_EQ(result.installer_app_path, widened(w.paths.installer_app_path));
  }
}

// Every result cut short is refused, at every length, and so is a result
// with anything after it.
TEST(LoadResultTest, TruncatedOrLongerBytesAreRefused) {
  const Written kResults[] = {
      {LoadState::kLoaded, {kFull, kOdd}, {"./disc", "./inst"}, "messages\n"},
      {LoadState::kNotWellFormed, {}, {}, "messages\n"},
  };
  for (const Written& w : kResults) {
    const std::string whole = Write(w);
    LoadResult result;
    for (size_t length = 0; length < whole.size(); ++length) {
      EXPECT_FALSE(DecodeLoadResult(whole.substr(0, length), &result)) << length;
    }
    EXPECT_FALSE(DecodeLoadResult(whole + '\0', &result));
    EXPECT_FALSE(DecodeLoadResult(whole + whole, &result));
    EXPECT_TRUE(DecodeLoadResult(whole, &result));
  }
}

// Bytes no writer writes are refused: an unknown state, a flag that is
// neither set nor unset, lengths and counts past the end (the largest a
// number holds among them, which must reserve no more than the bytes could
// hold), and devices or paths in a result of a document that did not load.
TEST(LoadResultTest, GarbledBytesAreRefused) {
  const std::string loaded = Write({LoadState::kLoaded, {kFull}, {"./disc", std::nullopt}, "m"});
  const std::string notLoaded = Write({LoadState::kNotWellFormed, {}, {}, "m"});
  // Offsets in `loaded`: the state, the count, the first value's length.
  const size_t kCount = 1;
  const size_t kFirstLength = 5;
  const size_t kFirstPathFlag = kFirstLength + 7 * 4 + 6 + 19 + 7 + 7 + 4 + 3 + 3;
  ASSERT_EQ(loaded[kFirstPathFlag], '\1');
  const auto with = [](std::string bytes, size_t at, const std::string& part) {
    return bytes.replace(at, part.size(), part);
  };
  const struct {
    const char* what;
    std::string bytes;
  } kGarbled[] = {
      {"an unknown state", with(loaded, 0, "\x03")},
      {"the highest state", with(loaded, 0, "\xFF")},
      {"a count one too high", with(loaded, kCount, std::string("\x02\0\0\0", 4))},
      {"the highest count", with(loaded, kCount, "\xFF\xFF\xFF\xFF")},
      {"a length one too long", with(loaded, kFirstLength, std::string("\x07\0\0\0", 4))},
      {"the highest length", with(loaded, kFirstLength, "\xFF\xFF\xFF\xFF")},
      {"a path flag that is neither", with(loaded, kFirstPathFlag, "\x02")},
      {"a device in a document that did not load",
       with(loaded, 0, std::string(1, static_cast<char>(LoadState::kNotWellFormed)))},
      {"a path in a document that did not load",
       notLoaded.substr(0, 5) + std::string("\1\0\0\0\0", 5) + notLoaded.substr(6)},
      {"nothing", ""},
  };
  for (const auto& c : kGarbled) {
    SCOPED_TRACE(c.what);
    LoadResult result;
    EXPECT_FALSE(DecodeLoadResult(c.bytes, &result));
    // No more is reserved than the bytes could hold: four for each value's
    // length at the least.
    EXPECT_LE(result.devices.capacity(), c.bytes.size() / (kDeviceFieldCount * 4));
  }
}

}  // namespace
}  // namespace zrn_test
