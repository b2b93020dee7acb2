// The SLURM example run for real on a one-node cluster that the test starts
// for itself (munged, slurmctld and slurmd, all files in a temporary
// directory). That needs root and the SLURM packages; without them the test
// says it is skipped.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

namespace fs = std::filesystem;
using test::CopyExample;
using test::RunOptions;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

const std::string kClusterScript = std::string(MELLIFLUX_SOURCE_DIR) + "/scripts/one-node-slurm.sh";

// The cluster's daemons are stopped when this goes, whatever the test did.
// Its files live in a directory of its own with a short path: the daemons'
// Unix sockets are named after it, and such names are short.
class OneNodeSlurm {
 public:
  OneNodeSlurm() {
    char pattern[] = "/tmp/melliflux-slurm-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    RunOptions options;
    options.timeoutSeconds = 60;
    started_ = RunProgram(kClusterScript, {"start", dir_}, options);
    std::istringstream out(started_.out);
    std::getline(out, conf_);
  }
  ~OneNodeSlurm() {
    if (dir_.empty()) return;
    RunOptions options;
    options.timeoutSeconds = 60;
    RunProgram(kClusterScript, {"stop", dir_}, options);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  OneNodeSlurm(const OneNodeSlurm&) = delete;
  OneNodeSlurm& operator=(const OneNodeSlurm&) = delete;

  // 0: running; 2: cannot be tried here; anything else: it failed.
  int Status() const { return dir_.empty() ? -1 : started_.exitStatus; }
  std::string Problem() const {
    std::string text = started_.err;
    for (const char* log : {"start.log", "slurmctld.log", "slurmd.log", "munged.log"}) {
      const std::string path = dir_ + "/log/" + log;
      if (test::FileExists(path)) text += "\n--- " + std::string(log) + "\n" + test::ReadFile(path);
    }
    return text;
  }
  // Submits the example's batch script in workdir with tasks calculations
  // in flight, one core each; returns the job id, empty when sbatch failed.
  std::string Submit(const std::string& workdir, int tasks,
                     const std::map<std::string, std::string>& env,
                     const std::string& script = "melliflux.sbatch") const {
    const RunResult r = Client("sbatch",
                               {"--parsable", "--ntasks=" + std::to_string(tasks),
                                "--cpus-per-task=1", "--output=job.out", script},
                               workdir, env);
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    return r.exitStatus == 0 ? r.out.substr(0, r.out.find_first_of(";\n")) : "";
  }
  // Waits until the job has left the queue (completing included).
  bool WaitForEnd(const std::string& jobId, int seconds) const {
    for (int i = 0; i < seconds * 10; ++i) {
      const RunResult q = Client("squeue", {"-h", "-o", "%i", "-j", jobId}, "/");
      if (q.exitStatus == 0 && q.out.find(jobId) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "job " << jobId << " did not end in " << seconds << " s";
    return false;
  }
  // A SLURM client program run in workdir against this cluster.
  RunResult Client(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workdir, std::map<std::string, std::string> env = {}) const {
    RunOptions options = test::InDir(workdir);
    options.env = std::move(env);
    options.env["SLURM_CONF"] = conf_;
    options.timeoutSeconds = 120;
    return RunProgram("/usr/bin/" + program, args, options);
  }

 private:
  std::string dir_;
  std::string conf_;
  RunResult started_;
};

// The example folder with the stand-in calculator behind a wrapper that
// records the job step each calculation runs in ("job.step pid mode") and
// keeps a copy of its input and output files in calcs/.
void SlurmExample(const TempDir& dir, int population, int generations) {
  CopyExample(dir, "slurm", "lj7-slurm.inp",
              {{5, std::to_string(population)}, {6, std::to_string(generations)}});
  fs::copy(std::string(MELLIFLUX_EXAMPLES_DIR) + "/external-lj/ljcalc.sh", dir.File("calc.sh"));
  fs::create_directory(dir.File("calcs"));
  dir.Write("ljcalc.sh",
            "echo \"${SLURM_JOB_ID:-none}.${SLURM_STEP_ID:-none} $$ $1\" >> steps\n"
            "cp \"$2\" calcs/$$.in\n"
            "sh ./calc.sh \"$@\"\n"
            "cp \"$3\" calcs/$$.out\n");
}

struct Calculation {
  std::string step;
  long pid = 0;
  std::string mode;
};

// The calculations the wrapper recorded.
std::vector<Calculation> Calculations(const TempDir& dir) {
  std::vector<Calculation> calculations;
  std::istringstream in(test::ReadFile(dir.File("steps")));
  for (Calculation c; in >> c.step >> c.pid >> c.mode;) calculations.push_back(c);
  return calculations;
}

double FinalEnergy(const std::string& out) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(R"( \* Final Global Minimal Energy: +(-?\d+\.\d{8})\n)"))) {
    ADD_FAILURE() << "no final energy in:\n" << out;
    return 0.0;
  }
  return std::stod(m[1]);
}

using test::ProcessEnded;

template <class Condition>
bool WaitFor(Condition condition, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

TEST(SlurmExample, CalculationsRunAsJobStepsAndACancelledJobKeepsItsBestStructure) {
  if (::geteuid() != 0) GTEST_SKIP() << "a one-node SLURM cluster needs root";
  const OneNodeSlurm cluster;
  if (cluster.Status() == 2) GTEST_SKIP() << "SLURM cannot be started here: " << cluster.Problem();
  ASSERT_EQ(cluster.Status(), 0) << cluster.Problem();
  const std::map<std::string, std::string> env = {{"ATOMOPT", MELLIFLUX_ATOMOPT_BIN}};


  // The batch job: two calculations in flight on the node's two tasks.
  TempDir jobDir;
  SlurmExample(jobDir, 6, 1);
  const std::string jobId = cluster.Submit(jobDir.Path(), 2, env);
  ASSERT_FALSE(jobId.empty());
  ASSERT_TRUE(cluster.WaitForEnd(jobId, 120));
  const std::string jobOut =
      test::FileExists(jobDir.File("job.out")) ? test::ReadFile(jobDir.File("job.out")) : "";
  EXPECT_NE(cluster.Client("scontrol", {"show", "job", jobId}, "/").out.find(" ExitCode=0:0"),
            std::string::npos)
      << jobOut;
  EXPECT_NE(jobOut.find("\nRead \"OMP_NUM_THREADS\": 2\n"), std::string::npos) << jobOut;
  EXPECT_NE(jobOut.find("\n===== (^ _ ^) =====\nNormal termination at "), std::string::npos);
  EXPECT_TRUE(test::FileExists(jobDir.File("lj7.xyz")));

  // Every calculation ran as a job step of its own, all of one job, and
  // gave what the calculator gives on its own for the same input; the
  // search's result is the lowest energy of its relaxations.
  const std::vector<Calculation> calculations = Calculations(jobDir);
  ASSERT_GE(calculations.size(), 6u);
  const std::regex stepForm(R"((\d+)\.(\d+))");
  std::set<std::string> jobs, steps;
  double lowest = 1e300;
  for (const Calculation& c : calculations) {
    SCOPED_TRACE(c.step);
    std::smatch m;
    EXPECT_TRUE(std::regex_match(c.step, m, stepForm));
    if (!m.empty()) jobs.insert(m[1]);
    steps.insert(c.step);
    const std::string in = jobDir.File("calcs/" + std::to_string(c.pid) + ".in");
    const std::string out = jobDir.File("calcs/" + std::to_string(c.pid) + ".out");
    const std::string plain = jobDir.File("calcs/plain.out");
    const RunResult r = RunProgram("/bin/sh", {"calc.sh", c.mode, in, plain}, test::InDir(jobDir.Path()));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::string result = test::ReadFile(out);
    EXPECT_EQ(result, test::ReadFile(plain));
    std::istringstream lines(result);
    int count = 0;
    double energy = 0.0;
    if (c.mode == "opt" && lines >> count >> energy) lowest = std::min(lowest, energy);
  }
  EXPECT_EQ(jobs.size(), 1u);
  EXPECT_EQ(steps.size(), calculations.size());
  EXPECT_NEAR(FinalEnergy(jobOut), lowest, 1e-5);

  // Two searches (one calculation in flight each) ended once they have a
  // best structure: one by scancel, which ends the job steps and signals
  // atomopt at the same time, so that the run may end on the missing output
  // of a cancelled step as well as on the signal, and the chain of jobs
  // ends there; the other as the time limit ends it (the batch script is
  // sent SIGTERM before the limit and passes it on to atomopt), and the run
  // ends on the signal, its checkpoint written, and a follow-up job goes on
  // from that checkpoint to the normal end. Either way the best structure
  // stays and no job step runs on.
  struct Cancelled {
    Cancelled(std::string h, std::vector<std::string> s, std::string m, bool f)
        : how(std::move(h)), scancel(std::move(s)), message(std::move(m)), followed(f) {}
    std::string how;
    std::vector<std::string> scancel;
    std::string message;  // regular expression of the error message
    bool followed;        // a follow-up job continues the run
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::string id;
  };
  std::vector<Cancelled> cancelled;
  const std::string sigterm =
      R"(Recieve signal: SIGTERM: Software termination from kill \(Value: 15\)\.)";
  // Plain scancel signals the job steps and atomopt at the same moment: the
  // run ends on whichever it sees first, the signal or a calculation cut off
  // (no output file, or half of one), so any error message stands here.
  cancelled.emplace_back("scancel", std::vector<std::string>{}, R"([\s\S]+)", false);
  cancelled.emplace_back("SIGTERM before the time limit",
                         std::vector<std::string>{"--batch", "--signal=TERM"}, sigterm, true);
  const int generations = 12;
  for (Cancelled& c : cancelled) {
    SlurmExample(*c.dir, 3, c.followed ? generations : 100000);
    c.id = cluster.Submit(c.dir->Path(), 1, env);
    ASSERT_FALSE(c.id.empty());
  }
  for (Cancelled& c : cancelled) {
    SCOPED_TRACE(c.how);
    const TempDir& dir = *c.dir;
    const auto optFile = [&dir]() {
      for (const std::string& entry : dir.Entries()) {
        if (std::regex_match(entry, std::regex(R"(melliflux.*-OPT\.xyz)"))) return entry;
      }
      return std::string();
    };
    ASSERT_TRUE(WaitFor([&] { return !optFile().empty(); }, 40)) << "no best structure yet";
    std::vector<std::string> args = c.scancel;
    args.push_back(c.id);
    ASSERT_EQ(cluster.Client("scancel", args, "/").exitStatus, 0);
    EXPECT_TRUE(cluster.WaitForEnd(c.id, 30));
    // atomopt's output, without what srun and slurmstepd add about the
    // cancelled steps, and the batch script's line about its follow-up.
    std::string out, followUp;
    std::istringstream lines(test::ReadFile(dir.File("job.out")));
    const std::regex goesOn(R"(melliflux\.sbatch: the run goes on in job (\d+)\.)");
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_match(line, m, goesOn)) {
        followUp = m[1];
      } else if (line.rfind("srun: ", 0) != 0 && line.rfind("slurmstepd", 0) != 0) {
        out += line + "\n";
      }
    }
    EXPECT_TRUE(std::regex_search(
        out, std::regex(R"(\n===== \(@ o @\) =====\nError occurs: )" + c.message +
                        R"(\nError termination at .{24}\.\nTotal run time: \d+ seconds = .*\.\n$)")))
        << out.substr(out.size() > 600 ? out.size() - 600 : 0);
    const std::string best = optFile();
    ASSERT_FALSE(best.empty());
    const std::string structure = test::ReadFile(dir.File(best));
    EXPECT_EQ(std::count(structure.begin(), structure.end(), '\n'), 9) << structure;
    const std::vector<Calculation> calculations = Calculations(dir);
    EXPECT_FALSE(calculations.empty());
    for (const Calculation& calc : calculations) {
      EXPECT_TRUE(WaitFor([&calc] { return ProcessEnded(calc.pid); }, 10))
          << "still running: " << calc.pid;
    }
    EXPECT_EQ(!followUp.empty(), c.followed) << test::ReadFile(dir.File("job.out"));
    if (followUp.empty()) continue;

    // The follow-up job continues from the checkpoint with the next
    // generation's row and ends normally at the input's last generation.
    ASSERT_TRUE(cluster.WaitForEnd(followUp, 120));
    const std::string next = dir.File("melliflux-" + followUp + ".out");
    const std::string nextOut = test::FileExists(next) ? test::ReadFile(next) : "";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(nextOut, m, std::regex(R"(Continued from: +generation (\d+) of \[ lj7\.checkpoint \]\n)")))
        << nextOut;
    const int from = std::stoi(m[1]);
    EXPECT_LT(from, generations);
    std::vector<int> numbers;
    const std::regex row(R"( {0,4}(\d+) +-?\d+\.\d{8} +-?\d+\.\d{8} +-?\d+\.\d{8} +\d+ +\d+ +\d+)");
    for (const std::string& line : test::Lines(nextOut)) {
      if (std::regex_match(line, m, row)) numbers.push_back(std::stoi(m[1]));
    }
    std::vector<int> expected;
    for (int g = from + 1; g <= generations; ++g) expected.push_back(g);
    EXPECT_EQ(numbers, expected);
    EXPECT_NE(nextOut.find("\n===== (^ _ ^) =====\nNormal termination at "), std::string::npos)
        << nextOut;
    EXPECT_TRUE(test::FileExists(dir.File("lj7.xyz")));
  }
  EXPECT_EQ(cluster.Client("squeue", {"-h", "-s"}, "/").out, "");
}

TEST(SlurmExample, XtbRelaxationsRunAsJobSteps) {
  // The xtb input set of the example: xtb itself (behind a wrapper first on
  // the path that records the job step) runs as the job step.
  if (::geteuid() != 0) GTEST_SKIP() << "a one-node SLURM cluster needs root";
  if (std::system("command -v xtb > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xtb is missing: scripts/install-deps.sh installs it";
  }
  const OneNodeSlurm cluster;
  if (cluster.Status() == 2) GTEST_SKIP() << "SLURM cannot be started here: " << cluster.Problem();
  ASSERT_EQ(cluster.Status(), 0) << cluster.Problem();

  TempDir dir;
  CopyExample(dir, "slurm", "c4-xtb-slurm.inp", {{5, "4"}, {6, "1"}});
  fs::copy(std::string(MELLIFLUX_EXAMPLES_DIR) + "/external-xtb/xtb2out.sh", dir.File("xtb2out.sh"));
  fs::create_directory(dir.File("bin"));
  const std::string xtb = dir.Write(
      "bin/xtb", "#!/bin/sh\n"
                 "echo \"${SLURM_JOB_ID:-none}.${SLURM_STEP_ID:-none}\" >> \"$XTB_STEPS\"\n"
                 "exec /usr/bin/xtb \"$@\"\n");
  fs::permissions(xtb, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::map<std::string, std::string> env = {
      {"ATOMOPT", MELLIFLUX_ATOMOPT_BIN},
      {"ATOMOPT_INPUT", "c4-xtb-slurm.inp"},
      {"XTB_STEPS", dir.File("steps")},
      {"PATH", dir.File("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
  const std::string id = cluster.Submit(dir.Path(), 2, env);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(cluster.WaitForEnd(id, 120));
  const std::string out =
      test::FileExists(dir.File("job.out")) ? test::ReadFile(dir.File("job.out")) : "";
  EXPECT_NE(out.find("\n===== (^ _ ^) =====\nNormal termination at "), std::string::npos) << out;
  EXPECT_LT(FinalEnergy(out), -8.0);  // hartree: a bound C4
  std::istringstream in(test::ReadFile(dir.File("steps")));
  std::set<std::string> steps;
  std::size_t count = 0;
  for (std::string step; in >> step; ++count) {
    EXPECT_TRUE(std::regex_match(step, std::regex(R"(\d+\.\d+)"))) << step;
    steps.insert(step);
  }
  EXPECT_GE(count, 4u);
  EXPECT_EQ(steps.size(), count);
}

TEST(SlurmExample, IsomerScanKeepsEveryTaskOfTheAllocationBusy) {
  // The isomer scan of the example: two tasks, so two xtb relaxations in
  // flight at once, each a job step of its own; the rows in calculation order.
  // The first two steps wait until both run (a minute at most), so that two
  // in flight do not hang on how the machine schedules them.
  if (::geteuid() != 0) GTEST_SKIP() << "a one-node SLURM cluster needs root";
  if (std::system("command -v xtb > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xtb is missing: scripts/install-deps.sh installs it";
  }
  const OneNodeSlurm cluster;
  if (cluster.Status() == 2) GTEST_SKIP() << "SLURM cannot be started here: " << cluster.Problem();
  ASSERT_EQ(cluster.Status(), 0) << cluster.Problem();

  TempDir dir;
  CopyExample(dir, "slurm", "c2h6o-xtb-slurm.inp", {{4, "4"}});
  fs::copy(std::string(MELLIFLUX_EXAMPLES_DIR) + "/isomerscan-xtb/xtb2out.sh",
           dir.File("xtb2out.sh"));
  fs::create_directory(dir.File("bin"));
  fs::create_directory(dir.File("running"));
  const std::string xtb = dir.Write(
      "bin/xtb", "#!/bin/sh\n"
                 "echo \"${SLURM_JOB_ID:-none}.${SLURM_STEP_ID:-none}\" >> \"$XTB_STEPS\"\n"
                 "touch \"$XTB_RUNNING/$$\"\n"
                 "if [ \"$(wc -l < \"$XTB_STEPS\")\" -le 2 ]; then k=0\n"
                 "  while [ \"$(ls \"$XTB_RUNNING\" | wc -l)\" -lt 2 ] && [ $k -lt 600 ]; do\n"
                 "    sleep 0.1; k=$((k + 1))\n"
                 "  done\n"
                 "fi\n"
                 "ls \"$XTB_RUNNING\" | wc -l >> \"$XTB_STEPS.n\"\n"
                 "/usr/bin/xtb \"$@\"; s=$?\n"
                 "sleep 1; rm \"$XTB_RUNNING/$$\"; exit $s\n");
  fs::permissions(xtb, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::map<std::string, std::string> env = {
      {"MELLIFLUX_PROGRAM", MELLIFLUX_ISOMERSCAN_BIN},
      {"MELLIFLUX_INPUT", "c2h6o-xtb-slurm.inp"},
      {"XTB_STEPS", dir.File("steps")},
      {"XTB_RUNNING", dir.File("running")},
      {"PATH", dir.File("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
  const std::string id = cluster.Submit(dir.Path(), 2, env);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(cluster.WaitForEnd(id, 180));
  const std::string out =
      test::FileExists(dir.File("job.out")) ? test::ReadFile(dir.File("job.out")) : "";
  EXPECT_NE(out.find("\nRead \"OMP_NUM_THREADS\": 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n===== (^ _ ^) =====\nNormal termination at "), std::string::npos) << out;
  std::vector<int> rows;
  std::smatch m;
  for (const std::string& line : test::Lines(out)) {
    // Any state: xtb may fail on a random start, and a failed row is a row.
    if (std::regex_match(line, m, std::regex(R"( {4}(\d) +\S+ +\d+   \S.*)"))) {
      rows.push_back(std::stoi(m[1]));
    }
  }
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3})) << out;
  std::istringstream in(test::ReadFile(dir.File("steps")));
  std::set<std::string> steps, jobs;
  for (std::string step; in >> step;) {
    ASSERT_TRUE(std::regex_match(step, m, std::regex(R"((\d+)\.\d+)"))) << step;
    jobs.insert(m[1]);
    steps.insert(step);
  }
  EXPECT_EQ(steps.size(), 4u);
  EXPECT_EQ(jobs.size(), 1u);
  int most = 0;
  for (const std::string& n : test::Lines(test::ReadFile(dir.File("steps.n")))) {
    most = std::max(most, std::stoi(n));
  }
  EXPECT_GE(most, 2) << "never two job steps in flight";
  EXPECT_LE(most, 2) << "more job steps in flight than tasks";
}

// The socket example's SLURM variant: one ASE client per task, all started
// as one job step, and atomopt beside them in the batch script, reached over
// TCP at the node's host name.
TEST(SlurmExample, SocketClientsRunAsOneJobStepOfTheAllocation) {
  if (::geteuid() != 0) GTEST_SKIP() << "a one-node SLURM cluster needs root";
  if (std::system("/usr/bin/python3 -c 'import ase' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-ase is missing: scripts/install-deps.sh installs it";
  }
  const OneNodeSlurm cluster;
  if (cluster.Status() == 2) GTEST_SKIP() << "SLURM cannot be started here: " << cluster.Problem();
  ASSERT_EQ(cluster.Status(), 0) << cluster.Problem();

  TempDir dir;
  CopyExample(dir, "socket-ase-emt", "cu13.inp", {{5, "2"}, {6, "1"}});
  // The client behind a wrapper that records the job step it runs in.
  fs::rename(dir.File("ase_client.py"), dir.File("client.py"));
  dir.Write("ase_client.py",
            "import os, sys\n"
            "with open('steps', 'a') as f:\n"
            "    f.write('%s.%s\\n' % (os.environ.get('SLURM_JOB_ID', 'none'),\n"
            "                         os.environ.get('SLURM_STEP_ID', 'none')))\n"
            "os.execv(sys.executable, [sys.executable, 'client.py'] + sys.argv[1:])\n");
  const std::string id =
      cluster.Submit(dir.Path(), 2, {{"ATOMOPT", MELLIFLUX_ATOMOPT_BIN}}, "socket.sbatch");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(cluster.WaitForEnd(id, 180));
  const std::string out =
      test::FileExists(dir.File("job.out")) ? test::ReadFile(dir.File("job.out")) : "";
  EXPECT_NE(out.find("2 clients connected.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n===== (^ _ ^) =====\nNormal termination at "), std::string::npos) << out;
  EXPECT_GT(FinalEnergy(out), 9.3);  // EMT Cu13, in eV above the bulk metal
  EXPECT_LT(FinalEnergy(out), 12.0);
  const std::vector<std::string> steps = test::Lines(test::ReadFile(dir.File("steps")));
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0], steps[1]);
  EXPECT_TRUE(std::regex_match(steps[0], std::regex(id + R"(\.\d+)"))) << steps[0];
}

}  // namespace
}  // namespace melliflux
