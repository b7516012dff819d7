#pragma once
// The owner of every INI file the program changes (the profile files, the registry store): the
// one place a change to such a file goes, so that two writers of one file never lose each
// other's keys, and the place the file is written from, a worker of its own, never the caller's
// thread (a save ends with a sync of the file and of its folder, which can take a long moment
// under disk load).
//
// A change is kept in memory at once: every read in this process sees the file as it is on
// disk with the changes not yet written applied over it, so that another program's edits are
// seen at once as well. The worker gathers the changes that come close together and writes
// them in one replacement of the file: the file read just before, the changes applied to it in
// order, written beside it, synced and renamed over it. A file another program changed since
// the last read keeps that program's keys, as each change is applied to the file as it is.
//
// Errors: a change is refused at once (and never kept) when the file cannot be read, or when it
// plainly cannot be written (its folder cannot be made or written, something other than a file
// is at its place). A write that fails on the worker later keeps its changes in memory and is
// logged; from then on each change to that file is written on the caller's thread, as a plain
// save would be, and its result is the save's, until a write succeeds again.
#include <functional>
#include <filesystem>
#include <thread>

#include "platform/os/IniDocument.h"

namespace tarvex::os {

enum class IniChangeResult {
  Kept,       // the change is in memory and on its way to the file (or written already)
  Unchanged,  // the change found nothing to do: nothing is kept
  ReadError,  // the file exists but cannot be read: nothing is kept
  WriteError  // the file cannot be written: nothing is kept
};

// A change to a document: false when it changes nothing. It is called once on the document
// the process sees, at the call, and again on the file's document when the worker writes it
// (perhaps more than once: the change must give the same document when it is made twice).
using IniChange = std::function<bool(IniDocument&)>;

// The file as this process sees it (the changes not yet written applied over the file on
// disk); ok is false, with the document empty, when the file exists but cannot be read.
IniDocument ReadIni(const std::filesystem::path& file, IniDocument::Encoding encoding, bool& ok);

// Whether the file is there as the process sees it: a regular file on disk, or changes kept for
// it that its next write makes it with.
bool IniFileIsThere(const std::filesystem::path& file);

// Makes the change on the file's document as the process sees it and, when it changed
// something, keeps it for the worker. newFileMode is the mode of the file when it has to be
// made (less the creation mask; a file that is there keeps its own).
IniChangeResult ChangeIni(const std::filesystem::path& file, IniDocument::Encoding encoding,
                          unsigned newFileMode, const IniChange& change);

// Waits until every change kept so far is written (up to timeoutMs for the worker); changes
// whose write failed are tried once more on the calling thread. False when some are not on
// disk. Called as the program ends (and at a normal exit of the process).
bool FlushIniWrites(int timeoutMs = 5000);

// For tests: called on the thread that writes, just before each write of a file (nothing
// when empty).
void SetIniWriteObserver(std::function<void(const std::filesystem::path&)> observer);

}  // namespace tarvex::os
