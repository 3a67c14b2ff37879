// orvo-validate: loads a VST 2.4 plug-in through its ABI and runs a battery of
// checks on it, one line per check and a summary; the exit status is 1 when a check
// failed and 2 when the plug-in could not be validated at all. Each group of checks
// runs in a child process of its own, so that a crash or hang is reported as a
// failure of that group and the other groups still run.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Battery.h"
#include "ValidatorHost.h"

namespace
{

const char* const kUsage = R"(usage: orvo-validate [--full] [--rt | --rt-only] [--seed N] PLUGIN.so

Runs the validator's checks on a VST 2.4 plug-in: lifecycle, host rates and block
sizes, automation from other threads, state round trips, odd calls and, with --rt,
real-time safety of the audio thread.

  --full      every host rate from 8000 to 384000 Hz with every block size, longer
              automation and more state round trips, and the idle cost per block
  --rt        also count allocations, locks and file or console calls on the audio
              thread (runs again with liborvo-rtcheck.so preloaded)
  --rt-only   only that
  --seed N    seed of the random choices (default 17)
)";

constexpr const char* kRtLibrary = "liborvo-rtcheck.so";
constexpr unsigned kGroupTimeoutSeconds = 600;

std::string ExecutableFolder()
{
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0)
    return ".";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

/** Runs again with the real-time checker preloaded, unless it already is. */
void PreloadRtCheck(char** argv)
{
  if (std::getenv("ORVO_RTCHECK_ACTIVE"))
    return;
  const std::string library = ExecutableFolder() + "/" + kRtLibrary;
  if (access(library.c_str(), R_OK) != 0)
  {
    std::fprintf(stderr, "orvo-validate: %s is missing next to the validator; --rt needs it\n", library.c_str());
    std::exit(2);
  }
  const char* old = std::getenv("LD_PRELOAD");
  const std::string preload = old && *old ? library + ":" + old : library;
  setenv("LD_PRELOAD", preload.c_str(), 1);
  setenv("ORVO_RTCHECK_ACTIVE", "1", 1);
  std::fflush(stdout);
  execv("/proc/self/exe", argv);
  std::fprintf(stderr, "orvo-validate: cannot run again with %s preloaded\n", library.c_str());
  std::exit(2);
}

/** Runs one group of checks in a child process; a crash or a hang there is a failed
 *  check of the group. */
void RunIsolated(const char* group, void (*check)(const validate::Options&, validate::Report&),
                 const validate::Options& options, validate::Report& report)
{
  // For a debugger: ORVO_VALIDATE_IN_PROCESS=1 runs the groups without child processes.
  if (std::getenv("ORVO_VALIDATE_IN_PROCESS"))
  {
    check(options, report);
    return;
  }
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0)
  {
    report.Check(group, false, std::string("cannot start a process for the checks: ") + std::strerror(errno));
    return;
  }
  if (child == 0)
  {
    alarm(kGroupTimeoutSeconds);
    int status = 0;
    try
    {
      check(options, report);
    }
    catch (const std::exception& e)
    {
      report.Check(group, false, e.what());
      status = 3;
    }
    std::fflush(stdout);
    _exit(status);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR)
  {
  }
  if (WIFSIGNALED(status))
  {
    const int sig = WTERMSIG(status);
    report.Check(group, false,
                 sig == SIGALRM ? "hung (no end within " + std::to_string(kGroupTimeoutSeconds) + " s)"
                                : std::string("crashed: ") + strsignal(sig));
  }
}

} // namespace

int main(int argc, char** argv)
{
  validate::Options options;
  bool rt = false;
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    if (arg == "--full")
      options.full = true;
    else if (arg == "--rt")
      rt = true;
    else if (arg == "--rt-only")
      rt = options.rtOnly = true;
    else if (arg == "--seed" && i + 1 < argc)
      options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (arg == "-h" || arg == "--help")
    {
      std::fputs(kUsage, stdout);
      return 0;
    }
    else if (!arg.empty() && arg[0] == '-')
    {
      std::fprintf(stderr, "orvo-validate: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
    else if (options.path.empty())
      options.path = arg;
    else
    {
      std::fprintf(stderr, "orvo-validate: one plug-in at a time\n%s", kUsage);
      return 2;
    }
  }
  if (options.path.empty())
  {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (rt)
    PreloadRtCheck(argv);

  // Loadable at all? Otherwise there is nothing to check.
  {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
      try
      {
        validate::Library library(options.path);
        validate::Instance plug(library);
        std::printf("Validating %s: %d parameters, %d programs, %d outputs, %s%s\n", options.path.c_str(),
                    plug.NumParams(), plug.Effect()->numPrograms, plug.NumOutputs(),
                    plug.IsSynth() ? "an instrument" : "an effect", plug.HasChunks() ? ", state in chunks" : "");
        std::fflush(stdout);
        _exit(0);
      }
      catch (const std::exception& e)
      {
        std::fprintf(stderr, "orvo-validate: %s\n", e.what());
        _exit(2);
      }
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
      if (WIFSIGNALED(status))
        std::fprintf(stderr, "orvo-validate: the plug-in crashed while loading (%s)\n", strsignal(WTERMSIG(status)));
      return 2;
    }
  }

  // The report's counters are shared with the child processes.
  void* shared = mmap(nullptr, sizeof(validate::Report), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED)
  {
    std::perror("orvo-validate: mmap");
    return 2;
  }
  auto* report = new (shared) validate::Report();

  if (!options.rtOnly)
  {
    RunIsolated("lifecycle", validate::CheckLifecycle, options, *report);
    // One process per rate and block size: a plug-in that fails on one still runs
    // the others.
    for (const int rate : validate::HostRates(options.full))
    {
      for (const int block : validate::BlockSizes(options.full))
      {
        validate::Options one = options;
        one.rate = rate;
        one.block = block;
        const std::string group = "audio at " + std::to_string(rate) + " Hz, " +
                                  (block > 0 ? "blocks of " + std::to_string(block) : std::string("random blocks"));
        RunIsolated(group.c_str(), validate::CheckRateAndBlocks, one, *report);
      }
    }
    RunIsolated("automation", validate::CheckAutomation, options, *report);
    RunIsolated("state", validate::CheckStateRoundTrip, options, *report);
    RunIsolated("odd calls: process before effMainsChanged", validate::CheckProcessBeforeResume, options, *report);
    RunIsolated("odd calls: a block of zero frames", validate::CheckZeroFrames, options, *report);
    RunIsolated("odd calls: setParameter out of range", validate::CheckOddParameters, options, *report);
    RunIsolated("odd calls: unknown opcodes", validate::CheckUnknownOpcodes, options, *report);
    RunIsolated("odd calls: null pointers and indices out of range", validate::CheckNullPointers, options, *report);
    RunIsolated("editor", validate::CheckEditor, options, *report);
    if (options.full)
      RunIsolated("idle cost", validate::CheckIdleCost, options, *report);
  }
  if (rt)
    RunIsolated("real-time safety", validate::CheckRealTimeSafety, options, *report);

  report->Summary();
  return report->Failed() > 0 ? 1 : 0;
}
