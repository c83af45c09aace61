/*
 * Runs a private one-node Slurm cluster on the loopback address, with its files in a temporary
 * directory. Construction writes a key and slurm.conf, starts munged, waits for its socket, then
 * starts slurmctld and slurmd and asks sinfo until the node is idle. When a step fails, problem_
 * says why and the daemons already started are stopped. daemons_ keeps the order of starting,
 * which both the checks in start() and the destructor rely on.
 */
#include "support/slurm_cluster.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/program.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// A TCP port that nothing listens on now, from the kernel.
int freePort() {
  // Port 0 in the address makes the kernel choose one, and getsockname reads the choice back. The
  // result is 0 when either call fails.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

std::string shortHostName() {
  char name[256] = {};
  // The last byte stays zero, so even a truncated name is terminated. "box.lan" becomes "box"; a
  // name without a dot is kept whole.
  gethostname(name, sizeof name - 1);
  std::string h = name;
  return h.substr(0, h.find('.'));
}

}  // namespace

SlurmCluster::SlurmCluster(int cpus) {
  std::string tmpl = (fs::temp_directory_path() / "qor-slurm-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    problem_ = "cannot make a temporary directory for the cluster";
    return;
  }
  // Set before start(), so that the destructor removes the directory after a failed start too.
  dir_ = tmpl;
  if (!start(cpus)) daemons_.clear();  // their destructors kill what runs
}

SlurmCluster::~SlurmCluster() {
  // In reverse order of starting: slurmd, slurmctld, munged.
  for (auto it = daemons_.rbegin(); it != daemons_.rend(); ++it) {
    (*it)->signal(SIGTERM);
    // Status -1 means still running after 10 s. The reset then waits for the daemon's end, so
    // slurmd is gone before slurmctld is told to stop.
    if ((*it)->wait(10000).status == -1) (*it)->signal(SIGKILL);
    it->reset();
  }
  if (!dir_.empty()) {
    // Daemons started through sudo leave files of root's, which a plain user may be unable to
    // remove.
    if (!asRoot_.empty()) {
      ProgramOptions o;
      o.argv = {"sudo", "-n", "rm", "-rf", dir_};
      runProgram(o);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

void SlurmCluster::startDaemon(const std::vector<std::string>& argv) {
  ProgramOptions o;
  // As root asRoot_ is empty and argv runs as it is; otherwise "sudo -n" comes before it, which
  // fails rather than ask for a password.
  o.argv = asRoot_;
  o.argv.insert(o.argv.end(), argv.begin(), argv.end());
  o.env = env();
  daemons_.push_back(std::make_unique<BackgroundProgram>(o));
}

// The last line of a log that is not empty, as " (name: line)", or nothing when there is none, so
// callers can append it to a message unconditionally.
std::string SlurmCluster::logTail(const std::string& name) const {
  std::ifstream in(dir_ + "/" + name);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last.empty() ? "" : " (" + name + ": " + last + ")";
}

bool SlurmCluster::start(int cpus) {
  const char* plain = std::getenv("QOR_TEST_AS_PLAIN_USER");
  // Makes even root take the path of a user without sudo, so that this case can be tested
  // anywhere.
  const bool asPlainUser = plain != nullptr && std::string(plain) == "1";
  if (asPlainUser || geteuid() != 0) {
    ProgramOptions sudo;
    sudo.argv = {"sudo", "-n", "true"};
    if (asPlainUser || runProgram(sudo).status != 0) {
      problem_ = "the Slurm tests start munged, slurmctld and slurmd as root: run them as "
                 "root, or where sudo needs no password";
      // Set here but not for the missing programs below: those can be installed, so they are
      // reported as a plain problem.
      machineCannotGive_ = true;
      return false;
    }
    asRoot_ = {"sudo", "-n"};
  }
  for (const char* daemon : {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd"})
    if (!fs::exists(daemon)) {
      problem_ = std::string(daemon) + " is not installed: scripts/setup.sh installs slurm-wlm and munge";
      return false;
    }

  const std::string munge = dir_ + "/munge";
  fs::create_directories(munge);
  fs::create_directories(dir_ + "/state");
  fs::create_directories(dir_ + "/spool");
  // mkdtemp gives access to the owner alone; this lets other users read and enter the directory as
  // well.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  {
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string key(1024, '\0');
    random.read(key.data(), key.size());
    // The unnamed stream closes at the end of this statement, so the whole key is written before
    // its mode is narrowed.
    std::ofstream(munge + "/munge.key", std::ios::binary) << key;
    fs::permissions(munge + "/munge.key", fs::perms::owner_read);
  }
  const std::string host = shortHostName();
  // Paths lie under dir_ and the ports come from freePort(), which keeps this cluster apart from
  // others on the machine. RealMemory is in MiB: 4194304 pages of 4096 bytes give 16384.
  std::ofstream conf(dir_ + "/slurm.conf");
  conf << "ClusterName=qortest\n"
       << "SlurmctldHost=" << host << "(127.0.0.1)\n"
       << "SlurmctldPort=" << freePort() << "\n"
       << "SlurmdPort=" << freePort() << "\n"
       << "SlurmUser=root\nSlurmdUser=root\n"
       << "AuthType=auth/munge\nCredType=cred/munge\n"
       << "AuthInfo=socket=" << munge << "/socket\n"
       << "StateSaveLocation=" << dir_ << "/state\n"
       << "SlurmdSpoolDir=" << dir_ << "/spool\n"
       << "SlurmctldPidFile=" << dir_ << "/slurmctld.pid\n"
       << "SlurmdPidFile=" << dir_ << "/slurmd.pid\n"
       << "SlurmctldLogFile=" << dir_ << "/slurmctld.log\n"
       << "SlurmdLogFile=" << dir_ << "/slurmd.log\n"
       << "ProctrackType=proctrack/pgid\nTaskPlugin=task/none\n"
       << "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
       << "JobAcctGatherType=jobacct_gather/none\n"
       << "AccountingStorageType=accounting_storage/none\n"
       << "MpiDefault=none\nReturnToService=2\n"
       // A merge whose array failed is cancelled, not left pending for ever.
       << "DependencyParameters=kill_invalid_depend\n"
       // The machine's memory, so that a job's --mem is weighed against what there is.
       << "NodeName=qornode NodeHostname=" << host << " NodeAddr=127.0.0.1 CPUs=" << cpus
       << " RealMemory="
       << static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE) / (1024 * 1024)
       << " State=UNKNOWN\n"
       << "PartitionName=debug Nodes=ALL Default=YES MaxTime=INFINITE State=UP\n";
  // Puts the buffered text on disk before the daemons read it.
  conf.close();

  // -F keeps munged in the foreground, as -D does the Slurm daemons, so that wait() and signal()
  // act on the process started here and not on a parent that has already exited.
  startDaemon({"/usr/sbin/munged", "--force", "-F", "--key-file=" + munge + "/munge.key",
               "--socket=" + munge + "/socket", "--pid-file=" + munge + "/munged.pid",
               "--log-file=" + dir_ + "/munged.log", "--seed-file=" + munge + "/seed"});
  const std::string confPath = dir_ + "/slurm.conf";
  // munged must answer before the Slurm daemons authenticate through it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(munge + "/socket")) {
    // The wait of up to 100 ms is also the loop's pause. The deadline is shared with the loop
    // below, so 30 s cover the whole start.
    if (daemons_.back()->wait(100).status != -1 || std::chrono::steady_clock::now() > deadline) {
      problem_ = "munged did not start" + logTail("munged.log") + ": " + daemons_.back()->err();
      return false;
    }
  }
  startDaemon({"/usr/sbin/slurmctld", "-D", "-i", "-f", confPath});
  // The name after -N must match NodeName in slurm.conf.
  startDaemon({"/usr/sbin/slurmd", "-D", "-N", "qornode", "-f", confPath});

  for (;;) {
    ProgramOptions sinfo;
    sinfo.argv = {"sinfo", "-h", "-N", "-o", "%t"};
    sinfo.env = env();
    const ProgramResult r = runProgram(sinfo);
    // With -N and -h sinfo prints one bare line per node, so the single node gives exactly this
    // text. A state with a suffix, such as "idle*" for a node that does not respond, is not
    // accepted.
    if (r.status == 0 && r.out == "idle\n") return true;
    // Starts at 1 to pass over munged; wait(0) only asks whether the daemon has ended. This
    // reports a dead daemon at once instead of at the deadline.
    for (std::size_t i = 1; i < daemons_.size(); ++i)
      if (daemons_[i]->wait(0).status != -1) {
        problem_ = std::string(i == 1 ? "slurmctld" : "slurmd") + " ended" +
                   logTail(i == 1 ? "slurmctld.log" : "slurmd.log");
        return false;
      }
    if (std::chrono::steady_clock::now() > deadline) {
      problem_ = "the node was not idle within 30 s (sinfo: " + r.out + r.err + ")" +
                 logTail("slurmctld.log");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace testing_support
