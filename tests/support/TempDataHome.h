#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

/** A temporary folder that stands in for the user's home and data folders while the
 *  object lives: XDG_DATA_HOME and HOME point into it, and both come back to their
 *  old values (or are unset again) afterwards, when the folder is removed with
 *  everything in it. Construct it before the plug-in, whose settings path is fixed
 *  at construction. Not for tests that run threads reading the environment. */
class TempDataHome
{
public:
  TempDataHome()
  : mOldXdg(Get("XDG_DATA_HOME"))
  , mOldHome(Get("HOME"))
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a temporary folder");
    mRoot = pattern;
    setenv("HOME", mRoot.c_str(), 1);
    setenv("XDG_DATA_HOME", DataFolder().c_str(), 1);
  }

  ~TempDataHome()
  {
    Restore("XDG_DATA_HOME", mOldXdg);
    Restore("HOME", mOldHome);
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
  }

  TempDataHome(const TempDataHome&) = delete;
  TempDataHome& operator=(const TempDataHome&) = delete;

  /** The stand-in home folder. */
  const std::string& Root() const { return mRoot; }
  /** What XDG_DATA_HOME points at (not created; the plug-in makes it). */
  std::string DataFolder() const { return mRoot + "/data"; }

private:
  static std::optional<std::string> Get(const char* name)
  {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }

  static void Restore(const char* name, const std::optional<std::string>& value)
  {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  std::optional<std::string> mOldXdg;
  std::optional<std::string> mOldHome;
  std::string mRoot;
};
