#pragma once

// The validator's output: one line per check as it finishes, then a summary.

#include <cstdio>
#include <string>

namespace validate
{

class Report
{
public:
  /** One check's line: PASS or FAIL, its name, and what was measured. */
  void Check(const std::string& name, bool passed, const std::string& detail)
  {
    std::printf("%s  %s: %s\n", passed ? "PASS" : "FAIL", name.c_str(), detail.c_str());
    std::fflush(stdout);
    (passed ? mPassed : mFailed) += 1;
  }

  /** A check that does not apply to this plug-in or this run. */
  void Skip(const std::string& name, const std::string& why)
  {
    std::printf("SKIP  %s: %s\n", name.c_str(), why.c_str());
    std::fflush(stdout);
    ++mSkipped;
  }

  int Failed() const { return mFailed; }

  void Summary() const
  {
    std::printf("\n%d passed, %d failed, %d skipped\n", mPassed, mFailed, mSkipped);
    std::fflush(stdout);
  }

private:
  int mPassed = 0;
  int mFailed = 0;
  int mSkipped = 0;
};

} // namespace validate
