/*
 * Path helpers for per-user data: finding the data folder from the environment or the password
 * database, joining and splitting slash-separated paths, creating chains of folders and replacing
 * a file's contents through one rename. The only shared state is the counter that keeps temporary
 * names apart within a process. JoinPath and ParentFolder work on strings alone, while the rest
 * call the POSIX file system.
 */
#include "IPlugPaths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace iplug {

namespace {

std::string HomeFolder()
{
  const char* home = std::getenv("HOME");
  if (home && *home)
    return home;

  // No HOME (a daemon, a stripped environment): ask the password database.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may report no limit (-1), and 16384 bytes is then the starting guess.
  if (size <= 0)
    size = 16384;
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the buffer was too small for the entry, so it doubles (16384, 32768, ...) until
  // it reaches 1 MiB, after which the last result stands.
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  // found stays null when the user has no entry or the lookup failed, and the result is then an
  // empty home.
  if (found && found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  return {};
}

bool IsFolder(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string GetUserDataFolder()
{
  // Relative values are invalid by the XDG rules and are ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/')
    return xdg;
  const std::string home = HomeFolder();
  if (home.empty())
    return {};
  return JoinPath(home, {".local", "share"});
}

std::string JoinPath(const std::string& base, std::initializer_list<const char*> parts)
{
  if (base.empty())
    return {};
  // Example: "/a/" with {"/b", "c"} gives "/a/b" (the part's slash dropped) and then "/a/b/c" (one
  // slash added); after a base without a trailing slash, a part's leading slash serves as the
  // separator.
  std::string path = base;
  for (const char* part : parts)
  {
    if (!part || !*part)
      continue;
    const bool endsWithSlash = !path.empty() && path.back() == '/';
    if (part[0] == '/')
    {
      if (endsWithSlash)
        ++part;
    }
    else if (!endsWithSlash)
      path += '/';
    path += part;
  }
  return path;
}

std::string ParentFolder(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return {};
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

bool PathExists(const std::string& path)
{
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool CreateFolders(const std::string& path, mode_t mode)
{
  if (path.empty())
    return false;
  // Every prefix ending before a "/" (and the whole path), shortest first.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1))
  {
    const std::string prefix = path.substr(0, end);
    // A prefix ending in "/" comes from a doubled or trailing slash and is skipped. EEXIST is
    // accepted here because the closing IsFolder check rejects a file in the way. For "/a/b" the
    // calls are mkdir("/a") and then mkdir("/a/b").
    if (!prefix.empty() && prefix.back() != '/' && mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
      return false;
    if (end == std::string::npos)
      break;
  }
  return IsFolder(path);
}

bool WriteAll(int fd, std::string_view bytes)
{
  size_t done = 0;
  while (done < bytes.size())
  {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    // A write of zero bytes counts as failure, so the loop cannot spin without progress.
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteFileWhole(const std::string& path, std::string_view bytes, bool flush)
{
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash + 1 >= path.size())
    return false;
  // The temporary name leaves the file's own name out: a name near the file system's
  // limit of 255 bytes would not leave room for it.
  const std::string temp = path.substr(0, slash + 1) + ".tmp-" + std::to_string(getpid()) + "-" +
                           std::to_string(counter.fetch_add(1));
  // The same folder keeps the rename on one file system, and O_EXCL refuses an existing name
  // rather than writing into another writer's file.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  bool ok = WriteAll(fd, bytes) && (!flush || fsync(fd) == 0);
  // close runs even after a failed write, so the descriptor is released, and an error from close
  // also fails the whole write.
  ok = close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok)
    unlink(temp.c_str());
  return ok;
}

} // namespace iplug
