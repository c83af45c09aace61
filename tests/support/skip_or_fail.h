#pragma once
// Whether a test may skip for want of what this machine cannot give (root for a private
// Slurm cluster, say). On a developer's workstation it skips, saying why; where the run
// must not skip anything it fails instead: when CI is set to anything but an empty
// text, or when the test's own variable (QOR_REQUIRE_SLURM=1, say) is set to 1.
//
//   if (cluster.machineCannotGive() && !testing_support::mustNotSkip("QOR_REQUIRE_SLURM"))
//     GTEST_SKIP() << cluster.problem();

namespace testing_support {

bool mustNotSkip(const char* requireVariable);

}  // namespace testing_support
