#pragma once
// Small file functions used throughout the program: the program's folder, tests on files, and
// deleting a file.
#include <string>

// Folder of the running executable with a trailing '/'; "" when it cannot be found.
std::string GetExeDirectory();

bool FileExists(const std::string& path);
bool IsFileReadable(const std::string& path);
bool IsFileWritable(const std::string& path);
// Deletes an existing file, making it writable first. False for a missing file; when the
// deletion fails a message is written to standard output and the result is false.
bool DeleteFileChecked(const std::string& path);
