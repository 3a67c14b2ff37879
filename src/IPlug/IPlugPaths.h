#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace iplug {

/** The per-user application-support folder: $XDG_DATA_HOME when it is set to an
 *  absolute path, else the home folder's ".local/share" (the home folder from $HOME,
 *  or from the password database when HOME is unset or empty). Empty when no home
 *  folder can be found. The folder is not created. Any thread; reads the
 *  environment, so not while another thread changes it. */
std::string GetUserDataFolder();

/** base + "/" + each part in turn, with exactly one "/" between the pieces; empty
 *  parts are skipped. An empty base gives an empty result (a relative path is never
 *  made from a missing folder). Any thread. */
std::string JoinPath(const std::string& base, std::initializer_list<const char*> parts);

/** The path up to, not including, its last "/" ("/" for a file at the root, "" for
 *  a path without "/"). Any thread. */
std::string ParentFolder(const std::string& path);

/** True when something (a file, a folder, a link, even a dangling one) is at path. */
bool PathExists(const std::string& path);

/** Creates the folder and every missing folder above it (mkdir -p), each with the
 *  given permission bits less the process's file-creation mask. True when path is a
 *  folder afterwards; false for an empty path, or when something that is not a folder
 *  is in the way. Any thread but the audio thread. */
bool CreateFolders(const std::string& path, mode_t mode = 0777);

/** Writes all of bytes to fd, going on after interruptions. False on an error. */
bool WriteAll(int fd, std::string_view bytes);

/** Puts bytes at path as one step: they are written to a hidden temporary file in the
 *  same folder (hidden, so a folder listing running meanwhile passes it over) and
 *  renamed to path, so path never holds part of a file. With flush the bytes reach the
 *  disk before the rename, so that not even a crash of the machine leaves part of a
 *  file (without it, a crash may leave an empty file). Any thread but the audio
 *  thread. */
bool WriteFileWhole(const std::string& path, std::string_view bytes, bool flush);

} // namespace iplug
