#pragma once
// The read buffer of the last line reader closed on a thread, taken by the next one that opens
// on it instead of fresh memory (a document's read opens several files one after another).
#include <cstddef>
#include <memory>

namespace tarvex::import {

// Gives a reader's buffer back for the next reader on this thread (one larger than 256 KB is
// freed); buffer is empty afterwards.
void ReleaseReadBuffer(std::unique_ptr<char[]>& buffer, std::size_t& capacity);
// Makes buffer at least bytes long, its contents undefined: the reader's own buffer when it
// is long enough, else the spare one when that is, else a new one.
void TakeReadBuffer(std::unique_ptr<char[]>& buffer, std::size_t& capacity, std::size_t bytes);

}  // namespace tarvex::import
