/*
 * Implements the core tests' helpers: file reading and writing, UTF-16 byte building, the per-test
 * working directory with its /var guard, a full tmpfs under the log, and seccomp filters that
 * refuse chosen system calls. Refuse builds one classic BPF program: an architecture check, then
 * for each refused call a number test that skips that call's block, whose argument tests jump past
 * its errno return when they fail, and a final allow. CoreTest::SetUp removes /var/zrn only after
 * it finds the marker that MarkPrivateVar creates, so that call must come first.
 */
#include "tests/core/core_test_support.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace zrn_test {

const char kLogPath[] = "/var/zrn/Component.log";

const char kHeaderOnlyDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<tarv_rom_discovery version=\"2.0.0.0\">\n"
    "  <type value=\"FC HBA\"/>\n"
    "  <alt_name value=\"\"/>\n"
    "  <version value=\"\"/>\n"
    "  <takes_effect value=\"\"/>\n"
    "  <devices/>\n"
    "</tarv_rom_discovery>\n";

namespace {
const char kMarker[] = "/var/.zrn-core-tests-private";
}

// Creating the file is the whole mark; an existing marker is truncated, not treated as an error.
bool MarkPrivateVar() {
  std::ofstream marker(kMarker);
  return marker.is_open();
}

std::string ReadFile(const std::string& path) {
  // A directory, a FIFO or a missing path gives "" without any file being opened.
  if (!std::filesystem::is_regular_file(path)) return "";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // ASSERT in a void helper returns only from the helper, so the calling test goes on after a
  // failed write.
  ASSERT_TRUE(out.good()) << path;
}

std::u16string Units(const std::string& ascii) {
  // Each char is widened on its own, so only ASCII maps to its code point; where char is signed, a
  // byte above 0x7F does not.
  return std::u16string(ascii.begin(), ascii.end());
}

std::string Utf16(const std::u16string& units, bool little_endian, bool mark) {
  std::string bytes;
  // The mark is U+FEFF in the chosen order: FF FE little-endian, FE FF big-endian.
  if (mark) bytes += little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : units) {
    // For example, 0x0041 gives low 0x41 and high 0x00, written 41 00 little-endian or 00 41
    // big-endian.
    const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
    bytes += little_endian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

void CoreTest::SetUp() {
  ASSERT_TRUE(std::filesystem::exists(kMarker)) << "/var is not the tests' private tmpfs";
  // Clears what an earlier test left, so each test begins without /var/zrn.
  std::filesystem::remove_all("/var/zrn");
  char tmpl[] = "/tmp/zrn-core-XXXXXX";
  // mkdtemp fills in the six X's in place and creates the directory; it returns null on failure.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  // Saved only once the directory exists; if SetUp stopped earlier, previous_ stays empty and
  // TearDown skips the chdir.
  previous_ = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void CoreTest::TearDown() {
  if (!previous_.empty()) {
    EXPECT_EQ(chdir(previous_.c_str()), 0);
  }
  // Removed after leaving it, and only when SetUp got as far as creating it.
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

FullLogFileSystem::FullLogFileSystem() {
  std::filesystem::create_directories("/var/zrn");
  if (mount("tmpfs", "/var/zrn", "tmpfs", 0, "size=16k,mode=0755") != 0) {
    ADD_FAILURE() << "cannot mount a tmpfs on /var/zrn: " << std::strerror(errno);
    return;
  }
  mounted_ = true;
  // The log is created before the filler, so it exists but has no room to grow.
  WriteFile(kLogPath, "");
  // Fill every block, so that the next write to the log fails.
  const int fd = open("/var/zrn/filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create the filler: " << std::strerror(errno);
    return;
  }
  const std::string block(4096, 'x');
  // Whole blocks until a write falls short or fails, then single bytes until even one fails, so no
  // free byte is left.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

FullLogFileSystem::~FullLogFileSystem() {
  // Unmounting discards the tmpfs and everything written to it.
  if (mounted_) {
    EXPECT_EQ(umount("/var/zrn"), 0) << std::strerror(errno);
  }
}

int TestComponent::Parse(std::initializer_list<const char*> args) {
  std::vector<const char*> argv(args);
  // argv[0] is the program name given first; the vector lives only through the call.
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

namespace {

#if defined(__x86_64__)
// Compared with seccomp_data.arch; a call made through another ABI is allowed by the program's
// first test.
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

// A test of one argument of a system call.
struct ArgTest {
  enum Kind { kEquals, kAbove, kNotZero } kind;
  int arg;
  uint32_t value = 0;  // compared with the argument's low 32 bits
};

// One system call a filter makes fail with `error`: every call of it, or
// those whose arguments pass every test of `when`.
struct RefusedCall {
  long number;
  int error;
  std::vector<ArgTest> when = {};
};

// Where the low or the high 32 bits of argument `arg` lie in the data the
// filter reads.
uint32_t ArgWord(int arg, bool high) {
  const bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  // Each argument is 8 bytes wide. For arg 1's low word on a little-endian machine: offsetof(args)
  // + 8 + 0; the high word is at + 4.
  return static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * arg + (high == little ? 4 : 0));
}

sock_filter Load(uint32_t offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); }
// The jump offsets count instructions skipped after this one; 0 falls through to the next.
sock_filter Jump(uint16_t op, uint32_t value, uint8_t if_true, uint8_t if_false) {
  return BPF_JUMP(BPF_JMP | op | BPF_K, value, if_true, if_false);
}
sock_filter Return(uint32_t action) { return BPF_STMT(BPF_RET | BPF_K, action); }

// The instructions that refuse `call`: a test of each argument that jumps
// past the refusal when it fails, then the refusal.
std::vector<sock_filter> RefusalOf(const RefusedCall& call) {
  std::vector<sock_filter> block;
  std::vector<size_t> failing;  // tests whose false branch leaves the block
  for (const ArgTest& test : call.when) {
    block.push_back(Load(ArgWord(test.arg, false)));
    switch (test.kind) {
      case ArgTest::kEquals:
        // Both offsets start at 0: a pass falls through, and the false offset is patched once the
        // block's length is known.
        block.push_back(Jump(BPF_JEQ, test.value, 0, 0));
        failing.push_back(block.size() - 1);
        break;
      case ArgTest::kAbove:
        // Unsigned comparison of the low word only, so a negative descriptor such as -1 also
        // counts as above.
        block.push_back(Jump(BPF_JGT, test.value, 0, 0));
        failing.push_back(block.size() - 1);
        break;
      case ArgTest::kNotZero:
        // A bit set in the low word passes; otherwise the high word decides.
        block.push_back(Jump(BPF_JSET, 0xffffffff, 2, 0));
        // Reached only when the low word is 0; the true jump of 2 above skips this load and the
        // next test.
        block.push_back(Load(ArgWord(test.arg, true)));
        block.push_back(Jump(BPF_JSET, 0xffffffff, 0, 0));
        failing.push_back(block.size() - 1);
        break;
    }
  }
  // The refused call returns -1 with errno set to call.error.
  block.push_back(Return(SECCOMP_RET_ERRNO | static_cast<uint32_t>(call.error)));
  const size_t end = block.size();
  // A failing test lands just after the refusal. With one kEquals test the block is load, jeq,
  // ret: end 3, at 1, jf 1 skips the ret.
  for (size_t at : failing) block[at].jf = static_cast<uint8_t>(end - at - 1);
  return block;
}

bool Refuse(const std::vector<RefusedCall>& calls) {
  // Any other architecture is allowed at once, since call numbers differ between ABIs.
  std::vector<sock_filter> program = {
      Load(offsetof(seccomp_data, arch)),
      Jump(BPF_JEQ, kArch, 1, 0),
      Return(SECCOMP_RET_ALLOW),
  };
  for (const RefusedCall& call : calls) {
    const std::vector<sock_filter> block = RefusalOf(call);
    program.push_back(Load(offsetof(seccomp_data, nr)));
    // A different number skips this call's whole block to the next load of nr; a match falls into
    // the block.
    program.push_back(
        Jump(BPF_JEQ, static_cast<uint32_t>(call.number), 0, static_cast<uint8_t>(block.size())));
    program.insert(program.end(), block.begin(), block.end());
  }
  // Any call that no block refused is allowed.
  program.push_back(Return(SECCOMP_RET_ALLOW));
  const sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
  // NO_NEW_PRIVS is required before an unprivileged process may install a filter; the && stops at
  // the first prctl that fails.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

bool RefuseToSetProcessorLimit() {
  // prlimit64(pid, resource, new, old) sets a limit when `new` is not null;
  // the C library's getrlimit and setrlimit call it.
  std::vector<RefusedCall> calls = {
      {SYS_prlimit64, EPERM, {{ArgTest::kEquals, 1, RLIMIT_CPU}, {ArgTest::kNotZero, 2}}},
  };
#ifdef SYS_setrlimit
  // This call's resource is its first argument and it always sets, so only the resource is tested.
  calls.push_back({SYS_setrlimit, EPERM, {{ArgTest::kEquals, 0, RLIMIT_CPU}}});
#endif
  return Refuse(calls);
}

bool RefuseToMakeProcesses() {
  // clone is refused whatever its flags are, so new threads fail as well as new processes.
  std::vector<RefusedCall> calls = {{SYS_clone, EAGAIN}};
#ifdef SYS_clone3
  calls.push_back({SYS_clone3, EAGAIN});
#endif
#ifdef SYS_fork
  calls.push_back({SYS_fork, EAGAIN});
  calls.push_back({SYS_vfork, EAGAIN});
#endif
  return Refuse(calls);
}

bool RefuseWritesPastStandardError() {
  // Only the descriptor's low 32 bits are compared: 0, 1 and 2 pass, anything above is refused.
  return Refuse({{SYS_write, EPIPE, {{ArgTest::kAbove, 0, 2}}},
                 {SYS_writev, EPIPE, {{ArgTest::kAbove, 0, 2}}}});
}

void TestComponent::AddAdapter(const char* vendorDevice, const char* subsystem) {
  auto record = std::make_unique<FcHbaAdapterInfo>();
  // snprintf with "%s" copies at most size - 1 bytes and always ends with NUL, so a long text is
  // cut short.
  snprintf(record->PciVendorDevice, sizeof(record->PciVendorDevice), "%s", vendorDevice);
  snprintf(record->PciSubsystem, sizeof(record->PciSubsystem), "%s", subsystem);
  // The record's ownership moves into the adapter list.
  m_adapterList.m_records.push_back(std::move(record));
}

void TestComponent::AddDevice(std::initializer_list<const wchar_t*> actions) {
  DiscoveredDevice device;
  for (const wchar_t* action : actions) {
    FirmwareItem item;
    // Only the action is set; every other field keeps its default.
    item.action = action;
    device.fw_items.push_back(item);
  }
  // The device is copied into the list after all its items are in place.
  m_discoveryInfo.devices.push_back(device);
}

}  // namespace zrn_test
