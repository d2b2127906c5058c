// Small file-system helpers shared by every subsystem.
#pragma once

#include <string>
#include <sys/types.h>

namespace velmor {

// Reads a whole file into out. False when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);

// Writes data to path through a temporary file in the same directory, synced
// and renamed over the target, so a reader sees the old or the new file and
// never a half-written one. A new file gets `mode`; an existing file keeps its
// own. Throws std::system_error on failure.
void WriteWholeFileAtomic(const std::string& path, const std::string& data, mode_t mode);

// Creates a directory and its missing parents; the directories it creates get
// `mode`. Throws std::system_error on failure.
void MakeDirectories(const std::string& path, mode_t mode);

// Creates the directory if needed and sets it to mode 0700.
void EnsurePrivateDirectory(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// path with exactly one trailing '/'.
std::string IncludeTrailingSlash(const std::string& path);

// Joins a directory and a name with one '/'.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace velmor
