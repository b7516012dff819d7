#pragma once
// The one way a reader opens a file that the user chose (File Open, a recording beside a log,
// a workbook): for reading, never blocking, and only a regular file. A named pipe, a device,
// a socket or a folder under a data file's name is refused at once, so that no read waits on
// a writer that never comes; the reader then reports the file as one it cannot read.
#include <cstdio>
#include <filesystem>

namespace tarvex::os {

// A read-only descriptor of the regular file at path (close-on-exec, blocking reads), or -1
// with errno set: the open's own error, or EINVAL when path names no regular file.
int OpenUserFile(const std::filesystem::path& path);

// The same as a stdio stream ("rb"), or null.
std::FILE* OpenUserFileStream(const std::filesystem::path& path);

// True when path names a regular file that can be opened for reading (opened and closed).
bool IsReadableUserFile(const std::filesystem::path& path);

// 0 when the file at path opens as OpenUserFile opens it, else the reason (errno).
int UserFileError(const std::filesystem::path& path);

}  // namespace tarvex::os
