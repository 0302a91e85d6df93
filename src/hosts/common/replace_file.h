// A file written anew in one step: the new bytes go to a file of their own
// beside it, reach the disk, and then take its place with rename(2). A full
// disk, a crash or a kill leaves the old file or the new one, never a part.
#pragma once

#include <string>
#include <string_view>

namespace hosts {

// The file that `path` stands for: the path itself, or what a symbolic link
// there names (through a chain of them), also a file that does not exist
// yet. False with the system's `reason` (a loop of links, a name too long).
bool FileBehindLinks(const std::string& path, std::string& file, std::string& reason);

// Removes what a killed program left of its writing of `path` (the file a
// link there names): ReplaceFile's files of processes surely gone.
void RemoveLeftoversOfReplacing(const std::string& path);

// Writes `bytes` as the file at `path` in one step. A symbolic link stays
// and the file it names is written (made when missing, where its directory
// exists). The old file's mode stays; a new one's is 0666 less the umask.
// What a killed program left of its own such writing there is removed.
// False with a one-line `reason`, the old file as it was; a file in the way
// that is not a regular one (a FIFO, a device, a directory) is never replaced.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& reason);

}  // namespace hosts
