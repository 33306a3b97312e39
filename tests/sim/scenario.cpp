#include "tests/sim/scenario.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

extern char** environ;

namespace zrn_sim {
namespace fs = std::filesystem;

namespace {

// The trees of the machine and the scenario directory that holds each.
// "/usr/lib64" comes before "/usr/lib" only for readability: matching is by
// whole path components.
struct Tree {
  const char* machine;
  const char* dir;
};
constexpr Tree kTrees[] = {
    {"/etc", "etc"},         {"/usr/lib64", "usr_lib64"},
    {"/usr/lib", "usr_lib"}, {"/lib", "lib"},
    {"/var", "var"},         {"/sys", "sys"},
};
constexpr const char* kPkgDir = "pkg";
constexpr const char* kWorkDir = ".work";

// Paths the program reads that a scenario must not inherit from the host.
constexpr const char* kHiddenByDefault[] = {
    "/etc/hba.conf",
    "/etc/redhat-release",
    "/etc/SuSE-release",
    "/var/zrn",
};

bool Within(const std::string& path, const std::string& prefix, std::string* rest) {
  if (path == prefix) {
    rest->clear();
    return true;
  }
  if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
      path[prefix.size()] == '/') {
    *rest = path.substr(prefix.size() + 1);
    return true;
  }
  return false;
}

std::string ErrnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

bool WriteWhole(const std::string& path, const std::string& content, mode_t mode,
                std::string* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    *error = ErrnoText("cannot create " + path, errno);
    return false;
  }
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = ErrnoText("cannot write " + path, errno);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The mode given wins over the umask, so a stand-in tool is executable.
  if (::fchmod(fd, mode) != 0 || ::close(fd) != 0) {
    *error = ErrnoText("cannot finish " + path, errno);
    return false;
  }
  return true;
}

std::optional<std::string> ReadRegular(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string RunResult::Describe() const {
  if (!setup_error.empty()) return "machine not set up: " + setup_error;
  if (timed_out) return "timed out after " + std::to_string(time_limit) + " s and killed";
  if (exited) return "exit code " + std::to_string(exit_code);
  if (signal != 0) {
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  return "did not run";
}

Scenario::Scenario() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(base, ec);
  if (!ec) base = canonical.string();
  for (const Tree& tree : kTrees) {
    std::string rest;
    // Upper directories inside the trees they are laid over cannot work
    // (a $TMPDIR under /var/tmp, say): /tmp serves instead.
    if (Within(base, tree.machine, &rest)) base = "/tmp";
  }
  std::string pattern = base + "/zrn-sim-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    Fail(ErrnoText("cannot create a directory in " + base, errno));
    return;
  }
  root_ = buf.data();
  // The overlay options separate their fields by "," and ":".
  if (root_.find_first_of(",:") != std::string::npos) {
    Fail("the scenario directory " + root_ + " holds \",\" or \":\"");
    return;
  }
  fs::path lib = fs::weakly_canonical("/lib", ec);
  lib_is_usr_lib_ = !ec && lib == fs::weakly_canonical("/usr/lib", ec);
  for (const Tree& tree : kTrees) fs::create_directory(fs::path(root_) / tree.dir, ec);
  fs::create_directory(fs::path(root_) / kPkgDir, ec);
  fs::create_directory(fs::path(root_) / kWorkDir, ec);
  if (ec) Fail(ErrnoText("cannot lay out " + root_, ec.value()));
}

Scenario::~Scenario() {
  if (keep_ || root_.empty()) return;
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void Scenario::Fail(const std::string& what) {
  if (layout_error_.empty()) layout_error_ = what;
}

std::string Scenario::HostPath(const std::string& machine_path, std::string* why) const {
  std::string ignored;
  std::string& reason = why ? *why : ignored;
  if (root_.empty()) {
    reason = "no scenario directory";
    return "";
  }
  if (machine_path.empty() || machine_path[0] != '/') {
    reason = "not an absolute path: " + machine_path;
    return "";
  }
  for (const auto& part : fs::path(machine_path)) {
    if (part == "..") {
      reason = "\"..\" in " + machine_path;
      return "";
    }
  }
  for (const Tree& tree : kTrees) {
    std::string rest;
    if (!Within(machine_path, tree.machine, &rest)) continue;
    std::string dir = tree.dir;
    // Where /lib is /usr/lib, the one upper directory serves both names.
    if (dir == "lib" && lib_is_usr_lib_) dir = "usr_lib";
    std::string path = root_ + "/" + dir;
    return rest.empty() ? path : path + "/" + rest;
  }
  reason =
      "not on the simulated machine (under /etc, /usr/lib, /usr/lib64, /lib, /var or "
      "/sys): " +
      machine_path;
  return "";
}

// Host path for a new entry at `machine_path`: parents made, any old entry
// removed. Empty on error (recorded).
std::string Scenario::Prepare(const std::string& machine_path) {
  std::string why;
  std::string path = HostPath(machine_path, &why);
  if (path.empty()) {
    Fail(why);
    return "";
  }
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) {
    Fail(ErrnoText("cannot create the parents of " + path, ec.value()));
    return "";
  }
  fs::remove_all(path, ec);
  if (ec) {
    Fail(ErrnoText("cannot replace " + path, ec.value()));
    return "";
  }
  return path;
}

Scenario& Scenario::File(const std::string& machine_path, const std::string& content, mode_t mode) {
  std::string path = Prepare(machine_path);
  std::string error;
  if (!path.empty() && !WriteWhole(path, content, mode, &error)) Fail(error);
  return *this;
}

Scenario& Scenario::CopyFile(const std::string& machine_path, const std::string& source,
                             mode_t mode) {
  std::optional<std::string> content = ReadRegular(source);
  if (!content) {
    Fail("cannot read " + source);
    return *this;
  }
  return File(machine_path, *content, mode);
}

Scenario& Scenario::Dir(const std::string& machine_path) {
  std::string why;
  std::string path = HostPath(machine_path, &why);
  std::error_code ec;
  if (path.empty()) {
    Fail(why);
  } else if (!fs::is_directory(path, ec)) {
    path = Prepare(machine_path);
    if (!path.empty() && ::mkdir(path.c_str(), 0755) != 0) {
      Fail(ErrnoText("cannot create " + path, errno));
    }
  }
  return *this;
}

Scenario& Scenario::Symlink(const std::string& machine_path, const std::string& target) {
  std::string path = Prepare(machine_path);
  if (!path.empty() && ::symlink(target.c_str(), path.c_str()) != 0) {
    Fail(ErrnoText("cannot create the symlink " + path, errno));
  }
  return *this;
}

Scenario& Scenario::Absent(const std::string& machine_path) {
  std::string rest;
  if (Within(machine_path, "/sys", &rest)) {
    Fail("/sys holds only the scenario's files; nothing to hide: " + machine_path);
    return *this;
  }
  for (const Tree& tree : kTrees) {
    if (machine_path == tree.machine) {
      Fail("cannot hide a whole tree: " + machine_path);
      return *this;
    }
  }
  // An overlay whiteout: a character device 0/0 hides the lower entry.
  std::string path = Prepare(machine_path);
  if (!path.empty() && ::mknod(path.c_str(), S_IFCHR | 0000, makedev(0, 0)) != 0) {
    Fail(ErrnoText("cannot create the whiteout " + path, errno));
  }
  return *this;
}

Scenario& Scenario::Import(const std::string& tree) {
  std::error_code ec;
  if (!fs::is_directory(tree, ec)) {
    Fail("not a directory: " + tree);
    return *this;
  }
  for (const auto& entry : fs::directory_iterator(tree, ec)) {
    std::string name = entry.path().filename().string();
    bool known = name == kPkgDir;
    for (const Tree& t : kTrees) known = known || name == t.dir;
    if (!known) {
      Fail("unknown directory in the scenario " + tree + ": " + name);
      continue;
    }
    std::string dir = name;
    if (dir == "lib" && lib_is_usr_lib_) dir = "usr_lib";
    std::error_code copy_ec;
    fs::copy(entry.path(), fs::path(root_) / dir,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                 fs::copy_options::overwrite_existing,
             copy_ec);
    if (copy_ec) Fail(ErrnoText("cannot copy " + entry.path().string(), copy_ec.value()));
  }
  if (ec) Fail(ErrnoText("cannot list " + tree, ec.value()));
  return *this;
}

Scenario& Scenario::Pkg(const std::string& rel, const std::string& content, mode_t mode) {
  bool inside = !rel.empty() && rel[0] != '/';
  for (const auto& part : fs::path(rel)) inside = inside && part != "..";
  if (!inside) {
    Fail("not a path inside the package directory: " + rel);
    return *this;
  }
  std::error_code ec;
  fs::path path = fs::path(root_) / kPkgDir / rel;
  fs::create_directories(path.parent_path(), ec);
  fs::remove_all(path, ec);
  std::string error;
  if (!WriteWhole(path.string(), content, mode, &error)) Fail(error);
  return *this;
}

Scenario& Scenario::PkgCopy(const std::string& rel, const std::string& source, mode_t mode) {
  std::optional<std::string> content = ReadRegular(source);
  if (!content) {
    Fail("cannot read " + source);
    return *this;
  }
  return Pkg(rel, *content, mode);
}

Scenario& Scenario::SysPciDevice(const std::string& address, unsigned vendor, unsigned device,
                                 unsigned subsystem_vendor, unsigned subsystem_device) {
  const std::string dir = "bus/pci/devices/" + address + "/";
  const struct {
    const char* name;
    unsigned value;
  } files[] = {{"vendor", vendor},
               {"device", device},
               {"subsystem_vendor", subsystem_vendor},
               {"subsystem_device", subsystem_device}};
  for (const auto& file : files) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x\n", file.value);
    Sys(dir + file.name, text);
  }
  return *this;
}

std::optional<std::string> Scenario::Read(const std::string& machine_path) const {
  std::string path = HostPath(machine_path);
  if (path.empty()) return std::nullopt;
  return ReadRegular(path);
}

std::optional<std::string> Scenario::ReadPkg(const std::string& rel) const {
  if (root_.empty()) return std::nullopt;
  return ReadRegular(root_ + "/" + kPkgDir + "/" + rel);
}

std::vector<std::string> Scenario::PkgEntries() const {
  std::vector<std::string> names;
  std::error_code ec;
  if (root_.empty()) return names;
  for (const auto& entry : fs::directory_iterator(fs::path(root_) / kPkgDir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Hides the host's copies of the paths the program reads, unless the
// scenario provides its own. Returns an error text, empty on success.
std::string Scenario::HideHostDefaults() {
  for (const char* machine_path : kHiddenByDefault) {
    std::string path = HostPath(machine_path);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      Absent(machine_path);
    } else if (S_ISDIR(st.st_mode)) {
      // The scenario's directory replaces the host's instead of merging.
      if (::setxattr(path.c_str(), "trusted.overlay.opaque", "y", 1, 0) != 0) {
        return ErrnoText("cannot make " + path + " opaque", errno);
      }
    }
  }
  return layout_error_;
}

namespace {

// A file descriptor that is closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A pipe whose ends are both close-on-exec: the child places the ends it
// passes on at 0, 1 or 2 itself. Returns an error text, empty on success.
std::string MakePipe(Fd* read_end, Fd* write_end) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return ErrnoText("pipe", errno);
  *read_end = Fd(ends[0]);
  *write_end = Fd(ends[1]);
  return "";
}

// One step of the child's setup, prepared in full before fork so that the
// child only makes system calls.
struct Step {
  enum Kind { kMount, kMkdir } kind;
  std::string source, target, fstype, data;
  unsigned long flags = 0;
  std::string what;  // for the report when the step fails
};

// The steps that give the child its view of the machine, in order: nothing
// of it reaches the host, since "/" is made private before anything is
// mounted. Returns an error text, empty on success.
std::string PlanMounts(const std::string& root, bool lib_is_usr_lib, std::vector<Step>* steps) {
  steps->push_back({Step::kMount, "", "/", "", "", MS_REC | MS_PRIVATE, "make / private"});
  int work_index = 0;
  auto overlay = [&](const std::string& target, const std::string& upper) {
    std::string work = root + "/" + kWorkDir + "/" + std::to_string(work_index++);
    std::error_code ec;
    fs::create_directories(work, ec);
    steps->push_back({Step::kMount, "overlay", target, "overlay",
                      "lowerdir=" + target + ",upperdir=" + upper + ",workdir=" + work, 0,
                      "overlay on " + target});
  };
  std::vector<std::pair<std::string, std::string>> overlays;  // target, upper
  std::vector<std::string> parents_made;  // parents overlaid to make a mount point
  for (const Tree& tree : kTrees) {
    std::string name = tree.machine;
    if (name == "/sys") continue;
    if (name == "/lib" && lib_is_usr_lib) continue;
    std::string upper = root + "/" + tree.dir;
    struct stat st;
    if (::lstat(tree.machine, &st) == 0 && S_ISDIR(st.st_mode)) {
      overlays.emplace_back(name, upper);
      continue;
    }
    if (::lstat(tree.machine, &st) == 0) {
      // A symlink to another tree would be mounted twice over; a machine
      // shaped so needs its own mapping, as /lib has.
      return name + " is not a directory on this host";
    }
    // No such directory on this host (a machine without /usr/lib64, say).
    std::error_code ec;
    std::string parent = fs::path(name).parent_path().string();
    if (parent == "/") {
      // Nothing can be laid over the root itself; without files for the
      // tree nothing is lost.
      if (fs::is_empty(upper, ec)) continue;
      return "no directory " + name + " on this host for the scenario's " + tree.dir + "/";
    }
    // An overlay on the parent, with an empty upper directory of its own,
    // gives the directory a place in the namespace alone; the scenario's
    // directory is bound there, since the host has nothing beneath it.
    if (std::find(parents_made.begin(), parents_made.end(), parent) == parents_made.end()) {
      std::string parent_upper = root + "/" + kWorkDir + "/parent" + std::to_string(work_index);
      fs::create_directories(parent_upper, ec);
      overlay(parent, parent_upper);
      parents_made.push_back(parent);
    }
    steps->push_back({Step::kMkdir, "", name, "", "", 0, "mkdir " + name});
    steps->push_back({Step::kMount, upper, name, "", "", MS_BIND,
                      "bind the scenario's " + std::string(tree.dir) + "/ on " + name});
  }
  for (const auto& [target, upper] : overlays) overlay(target, upper);
  steps->push_back({Step::kMount, root + "/sys", "/sys", "", "", MS_BIND | MS_REC,
                    "bind the scenario's sys/ on /sys"});
  return "";
}

// What the child needs, prepared before fork.
struct Launch {
  std::string program;
  std::vector<std::string> argv_text;  // argv[0] and the arguments
  std::vector<Step> steps;
  std::string pkg;          // the package directory, the working directory
  std::string stdout_file;  // standard output's file; empty for the pipe
};

// The stages of the child's setup besides the steps, as its report names
// them; a report of 0 or more is an index into the steps.
enum ChildStage : int {
  kChdir = -1,
  kExec = -2,
  kStandardStreams = -3,
  kUnshare = -4,
  kAddressSpace = -5,
  kProcessorTime = -6,
  kOtherDescriptors = -7,
};

// What the child reports through its report pipe when its setup fails.
struct ChildFailure {
  int step;  // a ChildStage or an index into the steps
  int err;
};

std::string ChildFailureText(const ChildFailure& failure, const Launch& launch) {
  std::string what;
  switch (failure.step) {
    case kChdir:
      what = "chdir " + launch.pkg;
      break;
    case kExec:
      what = "exec " + launch.program;
      break;
    case kStandardStreams:
      what = "set up standard input and output";
      break;
    case kUnshare:
      what = "unshare the mount namespace";
      break;
    case kAddressSpace:
      what = "limit the address space";
      break;
    case kProcessorTime:
      what = "limit the processor time";
      break;
    case kOtherDescriptors:
      what = "keep the launcher's other descriptors from the program";
      break;
    default:
      what = failure.step >= 0 && static_cast<size_t>(failure.step) < launch.steps.size()
                 ? launch.steps[failure.step].what
                 : "setup";
  }
  return ErrnoText(what, failure.err);
}

[[noreturn]] void ChildFail(int report_fd, int step, int err) {
  ChildFailure failure{step, err};
  ssize_t ignored = ::write(report_fd, &failure, sizeof failure);
  (void)ignored;
  ::_exit(127);
}

// Makes `fd` the descriptor `target` of the program. dup2 leaves the copy
// without close-on-exec; a descriptor already in place keeps its own flags,
// so they are cleared.
bool PlaceAt(int fd, int target) {
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) >= 0;
}

// The descriptors the child starts from.
struct ChildFds {
  int stdin_fd, stdout_fd, stderr_fd, report_fd;
};

// The child: sets up its namespace, limits and standard streams, then runs
// the program. System calls only, everything was prepared before fork.
[[noreturn]] void RunChild(const Launch& launch, const RunOptions& options, const ChildFds& fds,
                           char* const* argv) {
  const int report = fds.report_fd;
  ::setpgid(0, 0);
  if (!PlaceAt(fds.stdin_fd, 0) || !PlaceAt(fds.stdout_fd, 1) || !PlaceAt(fds.stderr_fd, 2)) {
    ChildFail(report, kStandardStreams, errno);
  }
  if (::unshare(CLONE_NEWNS) != 0) ChildFail(report, kUnshare, errno);
  for (size_t i = 0; i < launch.steps.size(); ++i) {
    const Step& step = launch.steps[i];
    int rc;
    if (step.kind == Step::kMkdir) {
      rc = ::mkdir(step.target.c_str(), 0755);
    } else {
      rc = ::mount(step.source.empty() ? nullptr : step.source.c_str(), step.target.c_str(),
                   step.fstype.empty() ? nullptr : step.fstype.c_str(), step.flags,
                   step.data.empty() ? nullptr : step.data.c_str());
    }
    if (rc != 0) ChildFail(report, static_cast<int>(i), errno);
  }
  if (::chdir(launch.pkg.c_str()) != 0) ChildFail(report, kChdir, errno);
  if (options.umask) ::umask(*options.umask);
  if (options.address_space_bytes) {
    const struct rlimit limit = {*options.address_space_bytes, *options.address_space_bytes};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ChildFail(report, kAddressSpace, errno);
  }
  if (options.cpu_seconds_limit) {
    const struct rlimit limit = {*options.cpu_seconds_limit, *options.cpu_seconds_limit};
    if (::setrlimit(RLIMIT_CPU, &limit) != 0) ChildFail(report, kProcessorTime, errno);
  }
  if (options.ignore_sigchld) ::signal(SIGCHLD, SIG_IGN);
  if (options.stdout_reader_gone) {
    int gone[2];
    if (::pipe(gone) != 0 || ::dup2(gone[1], 1) < 0) ChildFail(report, kStandardStreams, errno);
    ::close(gone[0]);
    ::close(gone[1]);
  }
  // The program gets 0, 1 and 2 alone: whatever else this process holds,
  // its own pipes' ends and what the test process inherited, closes at
  // exec (the report pipe with it, once the exec has succeeded).
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) ChildFail(report, kOtherDescriptors, errno);
  ::execve(launch.program.c_str(), argv, environ);
  ChildFail(report, kExec, errno);
}

// A started program and the parent's ends of its pipes.
struct Child {
  pid_t pid = -1;
  Fd out;     // standard output's pipe; not valid when it goes to a file
  Fd err;     // standard error's pipe
  Fd report;  // the child's setup failure, if any; at its end once the exec succeeds
};

// Forks the child that runs the program. Returns an error text, empty on
// success.
std::string Start(const Launch& launch, const RunOptions& options, Child* child) {
  std::vector<std::string> argv_text = launch.argv_text;
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Fd out_write, err_write, report_write;
  std::string error;
  if (launch.stdout_file.empty()) {
    error = MakePipe(&child->out, &out_write);
  } else {
    out_write =
        Fd(::open(launch.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out_write.valid()) error = ErrnoText("set up standard input and output", errno);
  }
  if (error.empty()) error = MakePipe(&child->err, &err_write);
  if (error.empty()) error = MakePipe(&child->report, &report_write);
  if (!error.empty()) return error;
  Fd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!null.valid()) return ErrnoText("set up standard input and output", errno);

  child->pid = ::fork();
  if (child->pid < 0) return ErrnoText("fork", errno);
  if (child->pid == 0) {
    const ChildFds fds = {null.get(), out_write.get(), err_write.get(), report_write.get()};
    RunChild(launch, options, fds, argv.data());
  }
  ::setpgid(child->pid, child->pid);  // also done by the child; whichever comes first
  return "";
}

// Kills the program's whole process group and reaps the program if it has
// not been reaped yet.
void EndGroup(pid_t pid, bool* reaped, int* status) {
  ::kill(-pid, SIGKILL);
  if (!*reaped) ::waitpid(pid, status, 0);
  *reaped = true;
}

// How the program ended, as the wait saw it.
struct Ending {
  int status = 0;
  struct rusage usage {};
  bool timed_out = false;
};

// One of the program's output pipes as the parent reads it.
struct Stream {
  Fd fd;
  std::string* text;
  bool unread_until_exit;  // left alone until the program has ended
};

// Reads what `stream` has; closes it at its end (or, on a pipe that does
// not block, once it is empty).
void ReadSome(Stream* stream) {
  char buf[65536];
  ssize_t n = ::read(stream->fd.get(), buf, sizeof buf);
  if (n > 0) {
    stream->text->append(buf, static_cast<size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    stream->fd.Close();
  }
}

// Reads the program's output until both pipes are closed and the program
// has been reaped, or until its time limit ends the whole group. Returns
// an error text, empty on success.
std::string Collect(Child* child, const RunOptions& options, RunResult* result, Ending* ending) {
  const pid_t pid = child->pid;
  Stream streams[] = {{std::move(child->out), &result->out, false},
                      {std::move(child->err), &result->err, options.stderr_unread_until_exit}};

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool reaped = false;
  while (streams[0].fd.valid() || streams[1].fd.valid() || !reaped) {
    if (!reaped) {
      pid_t done = ::wait4(pid, &ending->status, WNOHANG, &ending->usage);
      if (done == pid) {
        reaped = true;
        // Whatever the program left running in its group would hold the
        // pipes open: end it.
        ::kill(-pid, SIGKILL);
      }
    }
    auto now = Clock::now();
    if (now >= deadline) {
      EndGroup(pid, &reaped, &ending->status);
      ending->timed_out = true;
      // A pipe read only after the end is collected now: what it holds,
      // without waiting for writers outside the killed group.
      for (Stream& stream : streams) {
        if (!stream.fd.valid() || !stream.unread_until_exit) continue;
        ::fcntl(stream.fd.get(), F_SETFL, O_NONBLOCK);
        while (stream.fd.valid()) ReadSome(&stream);
      }
      return "";
    }
    pollfd fds[2];
    Stream* polled[2];
    nfds_t count = 0;
    for (Stream& stream : streams) {
      if (stream.fd.valid() && (reaped || !stream.unread_until_exit)) {
        polled[count] = &stream;
        fds[count++] = {stream.fd.get(), POLLIN, 0};
      }
    }
    // Short slices while the child runs, so its exit is seen soon.
    int slice = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    slice = std::max(1, std::min(slice, 50));
    int ready = ::poll(fds, count, slice);
    if (ready < 0 && errno != EINTR) {
      int err = errno;
      EndGroup(pid, &reaped, &ending->status);
      return ErrnoText("poll", err);
    }
    if (ready <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents != 0) ReadSome(polled[i]);
    }
  }
  return "";
}

// Records how a program that was not killed for its time ended, and what
// it cost.
void RecordEnding(const Ending& ending, RunResult* result) {
  result->max_rss_kib = ending.usage.ru_maxrss;
  // wait4 counts the processes the program waited for with its own.
  result->cpu_seconds =
      static_cast<double>(ending.usage.ru_utime.tv_sec + ending.usage.ru_stime.tv_sec) +
      static_cast<double>(ending.usage.ru_utime.tv_usec + ending.usage.ru_stime.tv_usec) / 1e6;
  if (WIFEXITED(ending.status)) {
    result->exited = true;
    result->exit_code = WEXITSTATUS(ending.status);
  } else if (WIFSIGNALED(ending.status)) {
    result->signal = WTERMSIG(ending.status);
  }
}

}  // namespace

RunResult Scenario::Run(const std::string& program, const std::vector<std::string>& args,
                        const RunOptions& options) {
  RunResult result;
  result.time_limit = options.timeout_seconds;
  if (!layout_error_.empty()) {
    result.setup_error = layout_error_;
    return result;
  }
  if (::geteuid() != 0) {
    result.setup_error = "the simulated machine needs root (it mounts in a private namespace)";
    return result;
  }
  result.setup_error = HideHostDefaults();
  if (!result.setup_error.empty()) return result;

  Launch launch;
  launch.program = program;
  result.setup_error = PlanMounts(root_, lib_is_usr_lib_, &launch.steps);
  if (!result.setup_error.empty()) return result;
  launch.pkg = root_ + "/" + kPkgDir;
  if (!options.stdout_pkg_file.empty()) {
    launch.stdout_file = launch.pkg + "/" + options.stdout_pkg_file;
  }
  launch.argv_text.push_back(options.argv0 ? *options.argv0 : program);
  launch.argv_text.insert(launch.argv_text.end(), args.begin(), args.end());

  Child child;
  result.setup_error = Start(launch, options, &child);
  if (!result.setup_error.empty()) return result;
  Ending ending;
  result.setup_error = Collect(&child, options, &result, &ending);
  if (!result.setup_error.empty()) return result;
  result.timed_out = ending.timed_out;

  ChildFailure failure{0, 0};
  if (::read(child.report.get(), &failure, sizeof failure) ==
      static_cast<ssize_t>(sizeof failure)) {
    result.setup_error = ChildFailureText(failure, launch);
    return result;
  }
  if (!launch.stdout_file.empty()) result.out = ReadRegular(launch.stdout_file).value_or("");
  if (!result.timed_out) RecordEnding(ending, &result);
  return result;
}

}  // namespace zrn_sim
