/*
 * Builds a simulated machine for end-to-end runs of one program and runs the program on it. A
 * temporary scenario directory holds one upper directory per machine tree, a package directory and
 * overlay work directories, and the builder methods fill these, keeping only the first layout
 * error. Run forks a child that enters a private mount namespace, lays each upper directory over
 * its host tree (or binds it where the host lacks that directory), binds the scenario's sys/ on
 * /sys, changes into the package directory and execs the program. The parent gathers standard
 * output and standard error through pipes until the child is reaped and both pipes close, or until
 * a deadline passes, and learns of failed setup steps through a report pipe. All layout must be
 * done before Run, and Run needs root.
 */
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

// Passed to execve, so the program gets the test process's environment.
extern char** environ;

namespace zrn_sim {
namespace fs = std::filesystem;

namespace {

// The trees of the machine and the scenario directory that holds each.
// "/usr/lib64" comes before "/usr/lib" only for readability: matching is by
// whole path components.
struct Tree {
  // Absolute path of the tree on the simulated machine.
  const char* machine;
  // Name of the tree's upper directory under the scenario root.
  const char* dir;
};
constexpr Tree kTrees[] = {
    {"/etc", "etc"},         {"/usr/lib64", "usr_lib64"},
    {"/usr/lib", "usr_lib"}, {"/lib", "lib"},
    {"/var", "var"},         {"/sys", "sys"},
};
// The child's working directory, which Pkg, PkgCopy, ReadPkg and PkgEntries address by relative
// path.
constexpr const char* kPkgDir = "pkg";
// Holds one overlay work directory per overlay, numbered from 0, and the empty upper directories
// of parent overlays.
constexpr const char* kWorkDir = ".work";

// Paths the program reads that a scenario must not inherit from the host.
constexpr const char* kHiddenByDefault[] = {
    "/etc/hba.conf",
    "/etc/redhat-release",
    "/etc/SuSE-release",
    "/var/zrn",
};

// True when `path` is `prefix` (rest empty) or continues it after a "/"; for example
// "/usr/lib64/x" is not within "/usr/lib" because the next character is "6", and within
// "/usr/lib64" it gives rest "x".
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

// Creates or truncates the file and loops over short writes, retrying on EINTR; a write returning
// 0 counts as a failure, since it makes no progress.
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

// lstat first, so a link, FIFO or directory gives nullopt instead of being followed, or blocking
// in open as a FIFO without a writer would.
std::optional<std::string> ReadRegular(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One step of the child's setup, prepared in full before fork so that the
// child only makes system calls.
struct Step {
  // kMount calls mount with the fields below; kMkdir makes `target` with mode 0755.
  enum Kind { kMount, kMkdir } kind;
  // Empty source, fstype or data are passed to mount as null pointers.
  std::string source, target, fstype, data;
  unsigned long flags = 0;
  std::string what;  // for the report when the step fails
};

// What the child reports through its error pipe when a step fails.
struct ChildFailure {
  int step;  // index into the steps; -1 chdir, -2 exec, -3 stdio, -4 unshare
  // The errno of the call that failed.
  int err;
};

// The failure goes out in one write of a small struct, so the parent reads it whole; _exit avoids
// running exit handlers or flushing stdio buffers copied from the parent.
[[noreturn]] void ChildFail(int report_fd, int step, int err) {
  ChildFailure failure{step, err};
  ssize_t ignored = ::write(report_fd, &failure, sizeof failure);
  (void)ignored;
  ::_exit(127);
}

void SetCloexec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

}  // namespace

// Checks in order: setup error, timeout, normal exit, signal; a run that exited with 3 reads "exit
// code 3".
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
  // mkdtemp replaces the six X with a unique name and creates the directory.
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
  // True on hosts where /lib resolves to /usr/lib, so one upper directory and one overlay serve
  // both names.
  fs::path lib = fs::weakly_canonical("/lib", ec);
  lib_is_usr_lib_ = !ec && lib == fs::weakly_canonical("/usr/lib", ec);
  for (const Tree& tree : kTrees) fs::create_directory(fs::path(root_) / tree.dir, ec);
  fs::create_directory(fs::path(root_) / kPkgDir, ec);
  fs::create_directory(fs::path(root_) / kWorkDir, ec);
  if (ec) Fail(ErrnoText("cannot lay out " + root_, ec.value()));
}

// With keep_ set the scenario directory is left in place.
Scenario::~Scenario() {
  if (keep_ || root_.empty()) return;
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// Only the first error is kept, and Run returns it as the setup error without starting the
// program.
void Scenario::Fail(const std::string& what) {
  if (layout_error_.empty()) layout_error_ = what;
}

// Maps a machine path to its host path, e.g. "/etc/hba.conf" to "<root>/etc/hba.conf", and
// "/lib/x" to "<root>/usr_lib/x" where /lib is /usr/lib; returns "" with the reason for relative
// paths, any ".." component, or paths outside the trees.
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
  // Each component is checked, so a path cannot climb out of its tree's upper directory.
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
  // Removing first lets a file, link or whiteout replace whatever stood there, a whole directory
  // included; remove_all removes a link itself, not what it leads to.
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

// An existing directory is kept with its contents; anything else at the path is replaced by an
// empty directory, whose mode the umask may narrow.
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

// The target is stored as given and is only resolved in the child's namespace, so it may dangle.
Scenario& Scenario::Symlink(const std::string& machine_path, const std::string& target) {
  std::string path = Prepare(machine_path);
  if (!path.empty() && ::symlink(target.c_str(), path.c_str()) != 0) {
    Fail(ErrnoText("cannot create the symlink " + path, errno));
  }
  return *this;
}

// Refuses /sys, which is bound rather than overlaid, and whole trees; anything else becomes a
// whiteout over the host's entry.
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

// Copies each top-level directory of `tree` named like a tree or the package directory into the
// scenario, links kept as links; an unknown name is recorded and the rest still copied.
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
    // Where /lib is /usr/lib, an imported lib/ lands where HostPath sends /lib paths.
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

// `rel` must be relative with no ".." component; errors making parents or removing the old entry
// are left to WriteWhole to report.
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

// Writes the four id files of one PCI device under bus/pci/devices/<address>/, each as "0x%04x\n",
// so 0x12 becomes "0x0012\n".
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
    // Sixteen bytes hold "0x", up to eight hex digits of a 32-bit value, the newline and the
    // terminator.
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

// Sorted names of the package directory's entries; empty when there is no scenario directory or it
// cannot be listed.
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
  // Returning the layout error surfaces a whiteout that Absent could not make.
  return layout_error_;
}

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

  // The child's setup, in order: nothing of it reaches the host, since "/"
  // is made private before anything is mounted.
  std::vector<Step> steps;
  // Done first, so the mounts that follow do not propagate back to the host's namespace.
  steps.push_back({Step::kMount, "", "/", "", "", MS_REC | MS_PRIVATE, "make / private"});
  int work_index = 0;
  // The target is its own lower directory, so the host's files show through beneath the
  // scenario's; each overlay takes the next numbered work directory.
  auto overlay = [&](const std::string& target, const std::string& upper) {
    std::string work = root_ + "/" + kWorkDir + "/" + std::to_string(work_index++);
    std::error_code ec;
    fs::create_directories(work, ec);
    steps.push_back({Step::kMount, "overlay", target, "overlay",
                     "lowerdir=" + target + ",upperdir=" + upper + ",workdir=" + work, 0,
                     "overlay on " + target});
  };
  std::vector<std::pair<std::string, std::string>> overlays;  // target, upper
  std::vector<std::string> parents_made;  // parents overlaid to make a mount point
  for (const Tree& tree : kTrees) {
    std::string name = tree.machine;
    // /sys is bound, not overlaid, after every other mount.
    if (name == "/sys") continue;
    // With /lib the same as /usr/lib, the /usr/lib overlay already covers it.
    if (name == "/lib" && lib_is_usr_lib_) continue;
    std::string upper = root_ + "/" + tree.dir;
    struct stat st;
    if (::lstat(tree.machine, &st) == 0 && S_ISDIR(st.st_mode)) {
      // Deferred until the parent overlays are mounted, so an overlay later laid on a parent such
      // as /usr cannot hide one already on /usr/lib.
      overlays.emplace_back(name, upper);
      continue;
    }
    if (::lstat(tree.machine, &st) == 0) {
      // A symlink to another tree would be mounted twice over; a machine
      // shaped so needs its own mapping, as /lib has.
      result.setup_error = name + " is not a directory on this host";
      return result;
    }
    // No such directory on this host (a machine without /usr/lib64, say).
    std::error_code ec;
    std::string parent = fs::path(name).parent_path().string();
    if (parent == "/") {
      // Nothing can be laid over the root itself; without files for the
      // tree nothing is lost.
      if (fs::is_empty(upper, ec)) continue;
      result.setup_error =
          "no directory " + name + " on this host for the scenario's " + tree.dir + "/";
      return result;
    }
    // An overlay on the parent, with an empty upper directory of its own,
    // gives the directory a place in the namespace alone; the scenario's
    // directory is bound there, since the host has nothing beneath it.
    if (std::find(parents_made.begin(), parents_made.end(), parent) == parents_made.end()) {
      // Named with the index that overlay() is about to take, so each parent's upper directory is
      // distinct.
      std::string parent_upper = root_ + "/" + kWorkDir + "/parent" + std::to_string(work_index);
      fs::create_directories(parent_upper, ec);
      overlay(parent, parent_upper);
      parents_made.push_back(parent);
    }
    // The mkdir lands in the parent overlay's upper directory, not on the host.
    steps.push_back({Step::kMkdir, "", name, "", "", 0, "mkdir " + name});
    steps.push_back({Step::kMount, upper, name, "", "", MS_BIND,
                     "bind the scenario's " + std::string(tree.dir) + "/ on " + name});
  }
  for (const auto& [target, upper] : overlays) overlay(target, upper);
  steps.push_back({Step::kMount, root_ + "/sys", "/sys", "", "", MS_BIND | MS_REC,
                   "bind the scenario's sys/ on /sys"});
  const std::string pkg = root_ + "/" + kPkgDir;

  std::vector<std::string> argv_text;
  // argv0 lets a test give the program a name other than its path.
  argv_text.push_back(options.argv0 ? *options.argv0 : program);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_text, which the forked child holds until execve.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2], report_pipe[2];
  if (::pipe(out_pipe) != 0) {
    result.setup_error = ErrnoText("pipe", errno);
    return result;
  }
  if (::pipe(err_pipe) != 0) {
    result.setup_error = ErrnoText("pipe", errno);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  // Close-on-exec, so a successful execve closes the child's write end and the parent's later read
  // gets 0 bytes; a failed step writes a ChildFailure first.
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
    result.setup_error = ErrnoText("pipe", errno);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    return result;
  }
  // Only the read ends are close-on-exec, so the program does not inherit the parent's side of its
  // own pipes.
  SetCloexec(out_pipe[0]);
  SetCloexec(err_pipe[0]);
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const std::string stdout_file =
      options.stdout_pkg_file.empty() ? "" : pkg + "/" + options.stdout_pkg_file;
  // With a console file the out pipe has no writer in the child, and the parent reads end of file
  // from it at once.
  int stdout_fd = stdout_file.empty()
                      ? out_pipe[1]
                      : ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

  pid_t pid = ::fork();
  if (pid < 0) {
    result.setup_error = ErrnoText("fork", errno);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], report_pipe[0],
                   report_pipe[1], null_fd}) {
      if (fd >= 0) ::close(fd);
    }
    if (stdout_fd >= 0 && stdout_fd != out_pipe[1]) ::close(stdout_fd);
    return result;
  }
  if (pid == 0) {
    // The child: system calls only, everything was prepared above.
    int report = report_pipe[1];
    ::setpgid(0, 0);
    if (null_fd < 0 || stdout_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(stdout_fd, 1) < 0 ||
        ::dup2(err_pipe[1], 2) < 0) {
      ChildFail(report, -3, errno);
    }
    // A new mount namespace before any step, so every mount below stays the child's.
    if (::unshare(CLONE_NEWNS) != 0) ChildFail(report, -4, errno);
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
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
    // Changed after the mounts, so relative names such as "out.xml" resolve in the package
    // directory of the mounted view.
    if (::chdir(pkg.c_str()) != 0) ChildFail(report, -1, errno);
    // Set after the setup steps, so the mount points made above do not take the run's mask.
    if (options.umask) ::umask(*options.umask);
    if (options.address_space_bytes) {
      const struct rlimit limit = {*options.address_space_bytes, *options.address_space_bytes};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ChildFail(report, -5, errno);
    }
    if (options.cpu_seconds_limit) {
      const struct rlimit limit = {*options.cpu_seconds_limit, *options.cpu_seconds_limit};
      // Soft and hard limits alike: the kernel sends SIGXCPU on reaching the limit and kills the
      // process past the hard limit.
      if (::setrlimit(RLIMIT_CPU, &limit) != 0) ChildFail(report, -6, errno);
    }
    // An ignored disposition survives execve, so the program starts with SIGCHLD ignored.
    if (options.ignore_sigchld) ::signal(SIGCHLD, SIG_IGN);
    int gone[2];
    if (options.stdout_reader_gone) {
      // Both ends of the new pipe are closed after dup2, leaving fd 1 a pipe with no reader:
      // writes fail with EPIPE or raise SIGPIPE.
      if (::pipe(gone) != 0 || ::dup2(gone[1], 1) < 0) ChildFail(report, -3, errno);
      ::close(gone[0]);
      ::close(gone[1]);
    }
    ::execve(program.c_str(), argv.data(), environ);
    // Reached only when execve fails.
    ChildFail(report, -2, errno);
  }

  // The parent.
  ::setpgid(pid, pid);  // also done by the child; whichever comes first
  // The parent closes the child's ends, so each pipe reports end of file once the program and
  // whatever it started have closed theirs.
  for (int fd : {out_pipe[1], err_pipe[1], report_pipe[1], null_fd}) {
    if (fd >= 0) ::close(fd);
  }
  if (stdout_fd >= 0 && stdout_fd != out_pipe[1]) ::close(stdout_fd);
  struct Stream {
    int fd;
    std::string* text;
    // The stderr pipe is left unread while the program runs, so it must fit its output in the
    // pipe's buffer.
    bool unread_until_exit;  // left alone until the program has ended
  } streams[] = {{out_pipe[0], &result.out, false},
                 {err_pipe[0], &result.err, options.stderr_unread_until_exit}};

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool reaped = false;
  int status = 0;
  struct rusage usage {};
  // Runs until both pipes are closed and the child is reaped, or until the deadline.
  while (streams[0].fd >= 0 || streams[1].fd >= 0 || !reaped) {
    if (!reaped) {
      // wait4 returns the child's resource usage together with that of the processes it waited
      // for.
      pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
      if (done == pid) {
        reaped = true;
        // Whatever the program left running in its group would hold the
        // pipes open: end it.
        ::kill(-pid, SIGKILL);
      }
    }
    auto now = Clock::now();
    if (now >= deadline) {
      ::kill(-pid, SIGKILL);
      // Reaped with waitpid here, so no usage is gathered for a timed-out run.
      if (!reaped) ::waitpid(pid, &status, 0);
      reaped = true;
      result.timed_out = true;
      // A pipe read only after the end is collected now: what it holds,
      // without waiting for writers outside the killed group.
      for (Stream& stream : streams) {
        if (stream.fd < 0 || !stream.unread_until_exit) continue;
        ::fcntl(stream.fd, F_SETFL, O_NONBLOCK);
        char buf[65536];
        ssize_t n;
        while ((n = ::read(stream.fd, buf, sizeof buf)) > 0) {
          stream.text->append(buf, static_cast<size_t>(n));
        }
      }
      break;
    }
    pollfd fds[2];
    nfds_t count = 0;
    for (const Stream& stream : streams) {
      // An unread-until-exit stream joins the poll only once the child is reaped.
      if (stream.fd >= 0 && (reaped || !stream.unread_until_exit)) {
        fds[count++] = {stream.fd, POLLIN, 0};
      }
    }
    // Short slices while the child runs, so its exit is seen soon.
    int slice = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    slice = std::max(1, std::min(slice, 50));
    int ready = ::poll(fds, count, slice);
    if (ready < 0 && errno != EINTR) {
      int err = errno;
      ::kill(-pid, SIGKILL);
      if (!reaped) ::waitpid(pid, &status, 0);
      for (const Stream& stream : streams) {
        if (stream.fd >= 0) ::close(stream.fd);
      }
      ::close(report_pipe[0]);
      result.setup_error = ErrnoText("poll", err);
      return result;
    }
    // A timeout or an EINTR goes back to check the child and the deadline.
    if (ready <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      for (Stream& stream : streams) {
        if (stream.fd != fds[i].fd) continue;
        char buf[65536];
        // 0 means every writer has closed; any error but EINTR also ends the stream, while EINTR
        // leaves it open for the next poll.
        ssize_t n = ::read(stream.fd, buf, sizeof buf);
        if (n > 0) {
          stream.text->append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          ::close(stream.fd);
          stream.fd = -1;
        }
      }
    }
  }
  for (const Stream& stream : streams) {
    if (stream.fd >= 0) ::close(stream.fd);
  }

  ChildFailure failure{0, 0};
  // The child is gone by now, so this read returns at once: a whole ChildFailure, or 0 bytes after
  // a successful exec.
  ssize_t got = ::read(report_pipe[0], &failure, sizeof failure);
  ::close(report_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    std::string what;
    // Negative codes name setup outside the step list; any other value indexes the steps, and one
    // out of range reads "setup".
    switch (failure.step) {
      case -1:
        what = "chdir " + pkg;
        break;
      case -2:
        what = "exec " + program;
        break;
      case -3:
        what = "set up standard input and output";
        break;
      case -4:
        what = "unshare the mount namespace";
        break;
      case -5:
        what = "limit the address space";
        break;
      case -6:
        what = "limit the processor time";
        break;
      default:
        what = failure.step >= 0 && static_cast<size_t>(failure.step) < steps.size()
                   ? steps[failure.step].what
                   : "setup";
    }
    result.setup_error = ErrnoText(what, failure.err);
    return result;
  }
  // A console sent to a file is read only after the run, since nothing reached the out pipe.
  if (!stdout_file.empty()) result.out = ReadRegular(stdout_file).value_or("");
  // A timed-out run reports no processor time, memory peak or exit status.
  if (result.timed_out) return result;
  // ru_maxrss is given in KiB on Linux.
  result.max_rss_kib = usage.ru_maxrss;
  // wait4 counts the processes the program waited for with its own.
  result.cpu_seconds =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace zrn_sim
