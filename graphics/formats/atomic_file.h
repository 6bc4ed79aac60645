// Files that appear complete or not at all: written under a temporary name
// beside the target and renamed over it only once every byte is out and the
// file is closed, so a full disk or a crash never leaves a cut-off file
// under the final name. Devices and pipes (e.g. /dev/stdout) cannot be
// replaced that way and are written directly. A symbolic link is followed:
// what it points at is replaced, not the link. A pipe whose reader has
// gone is a failed write, not the program's end (SIGPIPE).
//
// Nothing is written that the user could not write into: an existing file
// is replaced only where its own permissions allow writing it (a rename
// needs only the folder's). Links are followed a component at a time, and
// one in a sticky folder anyone may write to (/tmp) is followed only when
// it belongs to that folder's owner or to the user, as the kernel's
// fs.protected_symlinks rule has it, whatever that setting says. Either
// refusal is a failed write.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace graphics {

// Why writing stopped: an errno, or failing that a message of the writer's.
struct WriteFailure {
  int saved_errno = 0;
  const char* message = nullptr;
};

// Opens the file for path, hands it to write (which returns false on
// failure, filling in why) and finishes it. On failure returns false and
// error names the path and the cause.
bool write_file_atomically(const std::string& path,
                           const std::function<bool(std::FILE*, WriteFailure&)>& write,
                           std::string& error);

// write_file_atomically for a document made whole in memory first.
bool write_bytes_atomically(const std::string& path, std::string_view bytes, std::string& error);

// Makes the folder path and the folders on the way to it where missing, as
// mkdir -p does, following links on the way by the same rule. On failure
// returns false and error says why (without the path).
bool make_folders(const std::string& path, std::string& error);

// The same walk without making anything: false, error saying why, where
// make_folders would fail on the part of path that exists already (a link
// it would not follow, a file in the way).
bool check_folders(const std::string& path, std::string& error);

}  // namespace graphics
