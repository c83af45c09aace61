#pragma once
// A single-node Slurm cluster of its own, for a test: munged, slurmctld and slurmd
// started as root (directly, or through `sudo -n` when the test is not root), with
// slurm.conf, the munge key and socket, every state, spool, log and pid file in a
// temporary directory, on free ports, with no accounting (ProctrackType=proctrack/pgid,
// TaskPlugin=task/none, SelectType=select/cons_tres). The constructor returns once the
// node is idle, or with problem() saying why the cluster could not be had. The
// destructor stops the three daemons by their process ids (SIGTERM, then SIGKILL),
// also when the test failed, and removes the directory.
//
// Threading: made, used and destroyed on one thread (the daemons die with it).

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class BackgroundProgram;

class SlurmCluster {
 public:
  explicit SlurmCluster(int cpus = 2);
  ~SlurmCluster();
  SlurmCluster(const SlurmCluster&) = delete;
  SlurmCluster& operator=(const SlurmCluster&) = delete;

  // Empty when the cluster runs; else one line: why not (not root and no sudo, a
  // daemon that ended or a node that was not idle in time, with the end of its log).
  const std::string& problem() const { return problem_; }
  // True when the problem is what this machine cannot give (root, directly or through a
  // sudo that asks no password), not a fault: a test may skip then (see skip_or_fail.h).
  // QOR_TEST_AS_PLAIN_USER=1 makes the cluster act as for a user without either, so
  // that the skip itself can be tested where the machine could give it.
  bool machineCannotGive() const { return machineCannotGive_; }
  // The environment change that points Slurm's commands at this cluster.
  std::vector<std::string> env() const { return {"SLURM_CONF=" + dir_ + "/slurm.conf"}; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string problem_;
  bool machineCannotGive_ = false;
  std::vector<std::string> asRoot_;  // empty, or {"sudo", "-n"}
  std::vector<std::unique_ptr<BackgroundProgram>> daemons_;  // munged, slurmctld, slurmd

  bool start(int cpus);
  void startDaemon(const std::vector<std::string>& argv);
  std::string logTail(const std::string& name) const;
};

}  // namespace testing_support
