// FindSysfsPciId against a fake sysfs tree of real directories, so the real
// find, grep, cat and wc pipelines run against it.
#include "hba/sysfs_pci.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/hba/hba_test_support.h"

namespace {

using zrn_hba_test::Exists;
using zrn_hba_test::ReadFile;
using zrn_hba_test::RemoveTree;
using zrn_hba_test::WriteFile;

// A PCI function's four id files under `dir`; `prefix` is "0x" or "".
void Device(const std::string& dir, const char* prefix, const char* vendor, const char* device,
            const char* subsystemVendor, const char* subsystemDevice) {
  WriteFile(dir + "/vendor", std::string(prefix) + vendor + "\n");
  WriteFile(dir + "/device", std::string(prefix) + device + "\n");
  WriteFile(dir + "/subsystem_vendor", std::string(prefix) + subsystemVendor + "\n");
  WriteFile(dir + "/subsystem_device", std::string(prefix) + subsystemDevice + "\n");
}

const std::string kBridge = "/sys/devices/pci0000:00/0000:00:03.0";

class SysfsPci : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveTree("/sys/devices");
    // A bridge, and below it an adapter at 0000:05:00.0 with a decoy at
    // 0000:05:01.0 whose address matches the search just as well.
    Device(kBridge, "0x", "8086", "3c08", "1028", "04f8");
    Device(kBridge + "/0000:05:01.0", "0x", "8086", "10fb", "8086", "000c");
    Device(kBridge + "/0000:05:00.0", "0x", "1077", "2532", "1077", "015d");
    Device(kBridge + "/0000:05:00.0/0000:06:00.0", "", "19A2", "0704", "1a2b", "3C4D");
  }
  void TearDown() override { RemoveTree("/sys/devices"); }
};

TEST_F(SysfsPci, SubsystemIdsTellTheDeviceFromTheDecoy) {
  EXPECT_EQ(FindSysfsPciId(0, 0x05, 0, 0x1077, 0x015d), "10772532");
  EXPECT_EQ(FindSysfsPciId(0, 0x05, 0, 0x8086, 0x000c), "808610fb");
  // Values without "0x", upper case in the files, and the subsystem ids
  // matched without regard to case.
  EXPECT_EQ(FindSysfsPciId(0, 0x06, 0, 0x1a2b, 0x3c4d), "19a20704");
}

TEST_F(SysfsPci, NoMatchGivesNA) {
  EXPECT_EQ(FindSysfsPciId(0, 0x05, 0, 0x1077, 0x0241), "N/A");  // one id only: count 1
  EXPECT_EQ(FindSysfsPciId(0, 0x07, 0, 0x1077, 0x015d), "N/A");  // no address
  EXPECT_EQ(FindSysfsPciId(1, 0x05, 0, 0x1077, 0x015d), "N/A");  // other domain
  EXPECT_EQ(FindSysfsPciId(0, 0x05, 1, 0x1077, 0x015d), "N/A");  // other function
  RemoveTree("/sys/devices");
  EXPECT_EQ(FindSysfsPciId(0, 0x05, 0, 0x1077, 0x015d), "N/A");  // find lists nothing
}

// Both subsystem lines naming the same one of the two ids count 2 as well.
TEST_F(SysfsPci, TheSameIdOnBothLinesCountsTwo) {
  Device(kBridge + "/0000:05:02.0", "0x", "1657", "0013", "1657", "1657");
  EXPECT_EQ(FindSysfsPciId(0, 0x05, 0, 0x1657, 0x0014), "16570013");
}

TEST_F(SysfsPci, CandidatesMissingAFileAreSkipped) {
  const std::string dir = kBridge + "/0000:08:00.0";
  Device(dir, "0x", "1077", "2532", "1077", "015d");
  RemoveTree(dir + "/device");
  EXPECT_EQ(FindSysfsPciId(0, 0x08, 0, 0x1077, 0x015d), "N/A");
}

// A directory name with shell characters never reaches a command line.
TEST_F(SysfsPci, OddDirectoryNamesAreNotPastedIntoCommands) {
  const std::string odd = "/sys/devices/x$(touch /etc/zrn-pwned)y/0000:09:00.0";
  Device(odd, "0x", "dead", "beef", "1077", "015d");
  const std::string spaced = "/sys/devices/a b;touch /etc/zrn-pwned2/0000:09:00.0";
  Device(spaced, "0x", "dead", "beef", "1077", "015d");
  EXPECT_EQ(FindSysfsPciId(0, 0x09, 0, 0x1077, 0x015d), "N/A");
  EXPECT_FALSE(Exists("/etc/zrn-pwned"));
  EXPECT_FALSE(Exists("/etc/zrn-pwned2"));
  // A plain device at the same address is still found.
  Device(kBridge + "/0000:09:00.0", "0x", "10df", "f100", "1077", "015d");
  EXPECT_EQ(FindSysfsPciId(0, 0x09, 0, 0x1077, 0x015d), "10dff100");
}

// The adapter's id files hold what would never end or never come: a link to
// /dev/zero or a FIFO nobody writes is no regular file, so the directory is
// passed over as one without the file; a regular file of 64 MiB of NUL bytes
// or of newlines is read through "cat vendor device" up to the bound. The one
// line the bound cuts is not returned, so fewer than two lines give "N/A";
// empty lines read as vendor 0 and device 0.
TEST_F(SysfsPci, IdFilesThatNeverEndOrNeverCome) {
  enum class Kind { kDevZero, kFifo, kNuls, kNewlines };
  const struct {
    const char* file;
    Kind kind;
    const char* expected;
  } kCases[] = {
      {"vendor", Kind::kDevZero, "N/A"},        {"vendor", Kind::kFifo, "N/A"},
      {"device", Kind::kFifo, "N/A"},           {"subsystem_vendor", Kind::kFifo, "N/A"},
      {"subsystem_device", Kind::kFifo, "N/A"}, {"vendor", Kind::kNuls, "N/A"},
      {"vendor", Kind::kNewlines, "00000000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + ", kind " + std::to_string(static_cast<int>(c.kind)));
    const std::string path = kBridge + "/0000:05:00.0/" + c.file;
    const std::string saved = ReadFile(path);
    RemoveTree(path);
    switch (c.kind) {
      case Kind::kDevZero:
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        break;
      case Kind::kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
      case Kind::kNuls:
      case Kind::kNewlines:
        WriteFile(path, std::string(size_t{64} << 20, c.kind == Kind::kNuls ? '\0' : '\n'));
        break;
    }
    EXPECT_EQ(FindSysfsPciId(0, 0x05, 0, 0x1077, 0x015d), c.expected);
    RemoveTree(path);
    WriteFile(path, saved);
  }
}

}  // namespace
