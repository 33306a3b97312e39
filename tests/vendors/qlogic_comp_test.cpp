// The QLogic component in process: version normalisation, the two-step
// reference lookup, the planned devices, and the flash step against a
// stand-in "./tarvqlafwupdate" in the test's working directory.
#include "vendors/qlogic_comp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/run_program.h"
#include "tests/core/core_test_support.h"

namespace zrn_test {
namespace {

class TestQLogic : public QLogicComp::CComponent {
 public:
  using CBaseCmp::m_adapterList;
  using CBaseCmp::m_discoveryInfo;
  using CBaseCmp::m_force;
  using CBaseCmp::m_referenceSet;
  using CBaseCmp::m_silent;

  void AddReference(const wchar_t* deviceId, const wchar_t* bios = L"2.16",
                    const wchar_t* duration = L"120") {
    ReferenceDevice ref;
    ref.type = L"FC HBA";
    ref.device_id = deviceId;
    ref.bios = bios;
    ref.duration = duration;
    m_referenceSet.devices.push_back(ref);
  }
  // An adapter record; the identity is "vendorDevice" + "subsystem".
  FcHbaAdapterInfo& AddAdapter(const char* vendorDevice, const char* subsystem,
                               const char* optionRom = "2.16", const char* model = "QLE2562") {
    auto record = std::make_unique<FcHbaAdapterInfo>();
    snprintf(record->PciVendorDevice, sizeof(record->PciVendorDevice), "%s", vendorDevice);
    snprintf(record->PciSubsystem, sizeof(record->PciSubsystem), "%s", subsystem);
    snprintf(record->OptionROMVersion, sizeof(record->OptionROMVersion), "%s", optionRom);
    snprintf(record->Model, sizeof(record->Model), "%s", model);
    m_adapterList.m_records.push_back(std::move(record));
    return *m_adapterList.m_records.back();
  }
};

class QLogicTest : public CoreTest {};

TEST_F(QLogicTest, NormalizeVersion) {
  const struct {
    std::wstring in, out;
  } kCases[] = {
      {L"2.16", L"2.16"},        {L"", L""},           {L"v.2.16", L"2.16"},
      {L"2.16 v.3", L"2.16"},                           // cut first, then look for "v."
      {L" 2.16", L""},           {L"v2.16", L"v2.16"},  // "v" without "." stays
      {L"1v.2v.3", L"12v.3"},                           // only the first "v." goes
      {L"BIOS v.2.16", L"BIOS"}, {L"v.", L""},         {L"vv..", L"v."},
  };
  TestQLogic cmp;
  for (const auto& c : kCases) {
    EXPECT_EQ(cmp.NormalizeVersion(c.in), c.out) << std::string(c.in.begin(), c.in.end());
  }
}

TEST_F(QLogicTest, FindReferenceExactFirstThenOneWayContainment) {
  TestQLogic cmp;
  EXPECT_EQ(cmp.FindReference(L"1077.2532.1077.015d"), -1);  // no references at all
  cmp.AddReference(L"1077.2532.1077.015D.extra");            // 0: contains the identity of 2
  cmp.AddReference(L"1077.2031");                            // 1: shorter than the identities
  cmp.AddReference(L"1077.2532.1077.015d");                  // 2
  cmp.AddReference(L"abcd.0001.ABCD.0002");                  // 3
  const struct {
    std::wstring id;
    int index;
  } kCases[] = {
      {L"1077.2532.1077.015d", 2},  // exact beats an earlier containment
      {L"1077.2532.1077.015D", 2},  // exact ignores case
      {L"1077.015d", 0},            // part of a longer device_id
      {L"ABCD.0002", 3},            // containment ignores case
      {L"abcd.0001.abcd", 3},      {L"1077.2031.1077.0241", -1},  // never the reverse containment
      {L"9999.0000", -1},          {L"", -1},  // an unreadable identity finds nothing
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(cmp.FindReference(c.id), c.index) << std::string(c.id.begin(), c.id.end());
  }
  // Even a reference whose device_id is empty does not take an empty identity.
  cmp.AddReference(L"");
  EXPECT_EQ(cmp.FindReference(L""), -1);
}

struct PlannedItem {
  std::wstring device_id, product_id, version, active_version, action, duration;
};

TEST_F(QLogicTest, DiscoverDevicesPlansOneBootBiosItemPerSupportedAdapter) {
  TestQLogic cmp;
  cmp.AddReference(L"1077.2532.1077.015D", L"2.16", L"120");
  cmp.AddReference(L"1077.2031.1077.0241.00", L"3.28", L"180");
  cmp.AddReference(L"1077.8001.1077.0001", L"1.0a", L"60");
  cmp.AddAdapter("10772532", "1077015d", "2.10", "QLE2562");     // upgrade
  cmp.AddAdapter("10772532", "1077015d", "v.2.16 build", "B");   // rewrite, same reference
  cmp.AddAdapter("10772532", "1077015d", "3.00", "C");           // downgrade
  cmp.AddAdapter("12345678", "9abcdef0", "1.0", "unsupported");  // skipped
  cmp.AddAdapter("N/A", "N/A", "1.0", "unreadable");             // skipped: empty identity
  cmp.AddAdapter("10772031", "10770241", "3.28", "QLE2672");     // containment: rewrite
  // Text tokens order by the sign of wcscmp alone (CompareText): the size
  // of its result varies with where the strings lie, its sign does not, so
  // the package's "1.0a" against "1.0b" plans "downgrade" wherever they lie.
  cmp.AddAdapter("10778001", "10770001", "1.0b", "QLE8");
  cmp.DiscoverDevices();
  const std::vector<PlannedItem> expected = {
      {L"1077.2532.1077.015D", L"QLE2562", L"2.16", L"2.10", L"upgrade", L"120"},
      {L"1077.2532.1077.015D", L"B", L"2.16", L"2.16", L"rewrite", L"120"},
      {L"1077.2532.1077.015D", L"C", L"2.16", L"3.00", L"downgrade", L"120"},
      {L"1077.2031.1077.0241.00", L"QLE2672", L"3.28", L"3.28", L"rewrite", L"180"},
      {L"1077.8001.1077.0001", L"QLE8", L"1.0a", L"1.0b", L"downgrade", L"60"},
  };
  const auto& devices = cmp.m_discoveryInfo.devices;
  ASSERT_EQ(devices.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const DiscoveredDevice& d = devices[i];
    EXPECT_EQ(d.device_id, expected[i].device_id);
    EXPECT_EQ(d.product_id, expected[i].product_id);
    EXPECT_EQ(d.busnumber, L"");
    EXPECT_EQ(d.slotnumber, L"");
    EXPECT_EQ(d.funcnumber, L"");
    ASSERT_EQ(d.fw_items.size(), 1u);
    const FirmwareItem& item = d.fw_items[0];
    EXPECT_EQ(item.type, L"Boot BIOS ROM");
    EXPECT_EQ(item.firmware_id, L"");
    EXPECT_EQ(item.version, expected[i].version);
    EXPECT_EQ(item.active_version, expected[i].active_version);
    EXPECT_EQ(item.action, expected[i].action);
    EXPECT_EQ(item.duration, expected[i].duration);
    EXPECT_EQ(item.message, L"");
    EXPECT_EQ(item.shared, L"no");
  }
}

// Fields without a terminating NUL are read to their width and no further.
TEST_F(QLogicTest, UnterminatedFieldsAreReadToTheirWidth) {
  TestQLogic cmp;
  cmp.AddReference(L"1077.2532.1077.015d", L"2.16");
  FcHbaAdapterInfo& record = cmp.AddAdapter("10772532", "1077015d");
  std::memset(record.OptionROMVersion, '7', sizeof(record.OptionROMVersion));
  std::memset(record.Model, 'M', sizeof(record.Model));
  std::memset(record.Spare, 'S', sizeof(record.Spare));
  cmp.DiscoverDevices();
  ASSERT_EQ(cmp.m_discoveryInfo.devices.size(), 1u);
  const DiscoveredDevice& d = cmp.m_discoveryInfo.devices[0];
  EXPECT_EQ(d.product_id, std::wstring(sizeof(record.Model), L'M'));
  EXPECT_EQ(d.fw_items[0].active_version, std::wstring(sizeof(record.OptionROMVersion), L'7'));
  EXPECT_EQ(d.fw_items[0].action, L"downgrade");
}

TEST_F(QLogicTest, ExitCodeTable) {
  // 0 succeeds, 1 did nothing, the mask's codes fail, the rest pass through.
  for (int code = 0; code <= 255; ++code) {
    int expected = code;
    if (code == 0) expected = 1;
    if (code == 1) expected = 3;
    if ((code >= 2 && code <= 10) || code == 14 || code == 16 || code == 17) expected = 7;
    EXPECT_EQ(QLogicComp::ExitCodeFor(code), expected) << code;
  }
}

// The stand-in tool records its arguments, writes to its three descriptors
// and exits with the code in ./code (or kills itself with the signal in
// ./signal).
const char kTool[] =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$*\" > args\n"
    "echo \"tool out\"\n"
    "echo \"tool err\" >&2\n"
    "echo \"tool fd3\" >&3\n"
    "if [ -f signal ]; then kill -s \"$(cat signal)\" $$; fi\n"
    "exit \"$(cat code)\"\n";

class QLogicFlashTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    WriteFile("tarvqlafwupdate", kTool);
    ASSERT_EQ(chmod("tarvqlafwupdate", 0600), 0);
    WriteFile("code", "0\n");
  }
  // Runs Flash as Run would after an upgrade was planned.
  int Flash(TestQLogic& cmp, std::string* console) {
    testing::internal::CaptureStdout();
    const int code = cmp.Flash();
    *console = testing::internal::GetCapturedStdout();
    return code;
  }
};

TEST_F(QLogicFlashTest, CommandOptionsAndLog) {
  const struct {
    bool silent, force;
    std::string options;
  } kCases[] = {
      {false, false, ""},
      {true, false, " /s"},
      {false, true, " /f"},
      {true, true, " /s /f"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.options);
    TestQLogic cmp;
    WriteFile(kLogPath, "");
    cmp.m_silent = c.silent;
    cmp.m_force = c.force;
    std::string console;
    EXPECT_EQ(Flash(cmp, &console), 1);
    // The logged command carries no redirection; the tool's own output lands
    // in the log between the program's messages, descriptor 3 included.
    const std::string shown = "Executing flash engine: ./tarvqlafwupdate" + c.options + "\n";
    EXPECT_EQ(console, shown + "Flash Engine exit code: 0\n");
    EXPECT_EQ(ReadFile(kLogPath),
              shown + "tool out\ntool err\ntool fd3\nFlash Engine exit code: 0\n");
    EXPECT_EQ(ReadFile("args"), c.options.empty() ? "\n" : c.options.substr(1) + "\n");
    struct stat st;
    ASSERT_EQ(stat("tarvqlafwupdate", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);  // executable for all, writable by the owner only
  }
}

TEST_F(QLogicFlashTest, ToolStatusBecomesTheExitCode) {
  const struct {
    const char* code;
    const char* signal;
    int toolCode, result;
  } kCases[] = {
      {"0", nullptr, 0, 1},    {"1", nullptr, 1, 3},    {"2", nullptr, 2, 7},
      {"12", nullptr, 12, 12}, {"14", nullptr, 14, 7},  {"200", nullptr, 200, 200},
      {"0", "KILL", 137, 137}, {"0", "TERM", 143, 143},  // killed: 128 + signal, never 1
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.code) + (c.signal ? c.signal : ""));
    WriteFile("code", c.code);
    std::remove("signal");
    if (c.signal) WriteFile("signal", c.signal);
    TestQLogic cmp;
    std::string console;
    EXPECT_EQ(Flash(cmp, &console), c.result);
    EXPECT_EQ(console, "Executing flash engine: ./tarvqlafwupdate\nFlash Engine exit code: " +
                           std::to_string(c.toolCode) + "\n");
  }
}

// A missing tool is a shell failure: 127 ("command not found") passes through.
TEST_F(QLogicFlashTest, MissingToolPassesTheShellCodeThrough) {
  std::remove("tarvqlafwupdate");
  TestQLogic cmp;
  std::string console;
  EXPECT_EQ(Flash(cmp, &console), 127);
}

}  // namespace
}  // namespace zrn_test
