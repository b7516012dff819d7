#pragma once
// The .xls helper's confinement: once its input is open, the parser may only read and write
// the descriptors it has, manage its memory and end. Whatever a hostile workbook makes the
// parser do, it cannot open a file, start a program, reach the network or gain privileges.

namespace tarvex::excel {

// Loads what the parser would otherwise load from disk while it parses (the character-set
// converters it may ask for), then forbids gaining privileges (no_new_privs) and installs a
// system-call filter that ends the process (SIGSYS) on any call other than read, write,
// close, fstat, lseek, memory (brk, mmap, munmap, mremap), futex and exit: no file can be opened
// any more, so the input must be open (or come through a descriptor) by then. False when the
// kernel refused the filter.
bool ConfineXlsReader();

}  // namespace tarvex::excel
