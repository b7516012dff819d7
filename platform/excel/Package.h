#pragma once
// The zip package of an XML workbook as the workbook holds it. Internal to platform/excel.
#include <sys/stat.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/excel/ReadMeter.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/XmlScan.h"

namespace tarvex::excel {

// The folder part of a zip entry name ("xl/workbook.xml" -> "xl/").
std::string Folder(const std::string& part);
// A relationship target resolved against the folder of the part that names it.
std::string ResolveTarget(const std::string& base, std::string target);
// The relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
std::string RelsPart(const std::string& part);

// The file a package was read from, held open while parts of it are read from where they lie
// in it (it stays the file read even when another is renamed over its name). A read finds the
// bytes the package was read from, or fails: the file changed since (its size or time of change)
// or cut short.
class PackedFile {
 public:
  // Holds a descriptor of its own of the open file fd; null when it cannot.
  static std::shared_ptr<const PackedFile> Hold(int fd);
  ~PackedFile();
  PackedFile(const PackedFile&) = delete;
  PackedFile& operator=(const PackedFile&) = delete;
  // Reads size bytes at offset into to; false unless all of them, from the file as it was.
  bool ReadAt(char* to, std::size_t size, std::uint64_t offset) const;

 private:
  PackedFile(int fd, const struct stat& st) : m_fd(fd), m_size(st.st_size), m_changed(st.st_mtim) {}
  bool Unchanged() const;
  int m_fd;
  off_t m_size;
  timespec m_changed;
};

// The zip package of an XML workbook: every part in order, and what saving needs. A part as
// read stays compressed (its zip entry's raw bytes, copied unchanged when saving), where it
// lies in the file read; a part written since holds its plain bytes.
struct Workbook::Package {
  struct Part {
    std::string name;
    std::string bytes;  // the plain bytes of a part written since
    bool raw = false;   // the part is the entry's compressed data, in file
    int method = 0;     // zip method of raw bytes: 0 stored, 8 deflated
    unsigned long crc = 0;
    unsigned long long size = 0;  // unpacked size
    // Where a raw part's compressed bytes lie: packed bytes at offset in file.
    std::shared_ptr<const PackedFile> file;
    std::uint64_t offset = 0, packed = 0;
  };
  // The pieces a raw part's compressed bytes are read in.
  static constexpr std::size_t kPackedPiece = 1 << 18;
  // Hands a raw part's compressed bytes to sink in pieces of up to kPackedPiece, as they lie in
  // the file; false when they cannot all be read or sink returns false.
  template <typename Sink>
  static bool ReadPacked(const Part& p, Sink&& sink) {
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(p.packed, kPackedPiece));
    std::unique_ptr<char[]> piece(new char[std::max<std::size_t>(room, 1)]);
    for (std::uint64_t at = 0; at < p.packed;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(p.packed - at, room));
      if (!p.file->ReadAt(piece.get(), n, p.offset + at) || !sink(piece.get(), n)) return false;
      at += n;
    }
    return true;
  }
  // A raw part's compressed bytes whole, into bytes.
  static bool PackedBytes(const Part& p, std::string& bytes) {
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(p.packed));
    return ReadPacked(p, [&](const char* data, std::size_t size) {
      bytes.append(data, size);
      return true;
    });
  }
  std::vector<Part> parts;
  std::string workbookPart;
  std::string sharedStringsPart;  // empty when the workbook has none
  std::size_t originalStrings = 0;
  std::map<std::string, int> addedStrings;
  bool sheetsAdded = false;
  // The largest part read whole (when saving).
  std::uint64_t readLimit = kFloorBytes;
  // The budget of the read in progress (null once the read is over): what Load holds and
  // Stream unpacks is charged to it.
  ReadMeter* meter = nullptr;

  // Whether the part is small enough to be read whole (or held while it is read).
  bool Fits(const std::string& name) {
    Part* p = Find(name);
    return p && p->size <= readLimit;
  }
  Part* Find(const std::string& name) {
    for (Part& p : parts)
      if (p.name == name) return &p;
    return nullptr;
  }
  void Set(const std::string& name, std::string bytes) {
    Part* p = Find(name);
    if (!p) {
      parts.push_back(Part{});
      p = &parts.back();
      p->name = name;
    }
    p->bytes = std::move(bytes);
    p->raw = false;
    p->file.reset();
    p->offset = p->packed = 0;
    p->size = p->bytes.size();
  }
  void Remove(const std::string& name) {
    std::erase_if(parts, [&](const Part& p) { return p.name == name; });
  }
  // Whether the part's compressed bytes can unpack to the size its entry declares: deflate
  // makes at most 1032 bytes of each byte it reads, a stored part is its bytes.
  static bool SizePossible(const Part& p) {
    if (!p.raw) return true;
    if (p.method == 0) return p.packed == p.size;
    return p.size <= 1032ull * p.packed;
  }
  // A deflated part unpacked on a thread of its own, a few pieces ahead of its reader, so that
  // unpacking and reading the XML take two cores instead of one after the other; the checksum
  // of the unpacked pieces is summed on a third, beside the reader (the unpacking, one stream,
  // is the slowest of the three and does nothing else). The pieces come in order; the
  // unpacking stops at the first damage (bad data, more bytes than the part declares, a
  // truncated stream), and the part is whole only at its declared size and checksum. The
  // threads are stopped and joined when the object goes, wherever the reader stopped.
  class InflateAhead {
   public:
    // Parts this large (in plain bytes) are worth a thread: a few milliseconds of unpacking.
    static constexpr unsigned long long kFromBytes = 4ull << 20;
    static constexpr std::size_t kPieceBytes = 1 << 18;
    static constexpr unsigned kPieces = 4;

    explicit InflateAhead(const Part& part);
    ~InflateAhead();
    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;
    // False when the threads could not be started (the part is then to be unpacked in line).
    bool Started() const { return m_thread.joinable(); }
    // The next piece, valid until the next call; false once there is none (the end, or damage).
    bool Next(const char*& data, std::size_t& size);
    // After Next said false: the whole part came, at its declared size and checksum (waits
    // for the checksum of the last pieces).
    bool Whole();

   private:
    void Unpack();
    void Sum();

    const Part& m_part;
    std::unique_ptr<char[]> m_buffers;
    std::size_t m_sizes[kPieces] = {};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Pieces unpacked, given back by the reader, summed: a piece's room is unpacked into again
    // once both the reader and the sum are past it.
    unsigned long long m_made = 0, m_taken = 0, m_summed = 0;
    bool m_holding = false;  // the reader holds piece m_taken
    // The unpacking ended (whole: at the part's end and size), the sum of every piece made.
    bool m_ended = false, m_whole = false, m_stop = false, m_sumEnded = false;
    unsigned long m_crc = 0;
    std::thread m_summer, m_thread;
  };

  // Hands the part's plain bytes to sink in pieces; false when the part is missing, damaged
  // (bad data, size or checksum) or sink returns false. A part whose declared size its bytes
  // cannot reach is damaged before anything is unpacked.
  template <typename Sink>
  bool Stream(const std::string& name, Sink&& sink) {
    Part* p = Find(name);
    if (!p) return false;
    if (!p->raw) return sink(p->bytes.data(), p->bytes.size());
    if (!SizePossible(*p)) return false;
    if (p->method == 0) {
      // A stored part is handed over in the pieces it is read in (its size is its bytes').
      unsigned long crc = crc32(0, nullptr, 0);
      return ReadPacked(*p,
                        [&](const char* data, std::size_t size) {
                          crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), size);
                          return (!meter || meter->Unpacked(size)) && sink(data, size);
                        }) &&
             crc == p->crc;
    }
    if (p->size >= InflateAhead::kFromBytes) {
      // A large part is unpacked a few pieces ahead while sink reads the last.
      InflateAhead ahead(*p);
      if (ahead.Started()) {
        const char* data = nullptr;
        std::size_t got = 0;
        while (ahead.Next(data, got))
          if ((meter && !meter->Unpacked(got)) || !sink(data, got)) return false;
        return ahead.Whole();
      }
    }
    // A smaller part's compressed bytes are read whole first.
    std::string packed;
    if (!PackedBytes(*p, packed)) return false;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    struct End {
      z_stream* z;
      ~End() { inflateEnd(z); }
    } end{&z};
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    // Pieces of up to 256 KB; a part that declares less gets room for that and one byte more
    // (which shows a part that unpacks past its size), not cleared first.
    const std::size_t room =
        static_cast<std::size_t>(std::min<unsigned long long>(p->size + 1, 1 << 18));
    std::unique_ptr<char[]> out(new char[room]);
    unsigned long crc = crc32(0, nullptr, 0);
    unsigned long long total = 0;
    for (;;) {
      z.next_out = reinterpret_cast<Bytef*>(out.get());
      z.avail_out = static_cast<uInt>(room);
      int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) return false;
      std::size_t got = room - z.avail_out;
      total += got;
      if (total > p->size) return false;
      crc = crc32(crc, reinterpret_cast<const Bytef*>(out.get()), static_cast<uInt>(got));
      if (meter && !meter->Unpacked(got)) return false;
      if (got && !sink(out.get(), got)) return false;
      if (rc == Z_STREAM_END) break;
      if (got == 0 && z.avail_in == 0) return false;  // truncated
    }
    return total == p->size && crc == p->crc;
  }
  // Reads the entries of the package (those listed in only, when given), charged to meter.
  bool Load(int fd, const std::set<std::string>* only, ReadMeter& meter);
  // The workbook's index: date system, relationship targets (id -> type, part) and the
  // worksheets (name, part) in order.
  struct Index {
    bool date1904 = false;
    std::map<std::string, std::pair<std::string, std::string>> targets;
    std::vector<std::pair<std::string, std::string>> sheets;
  };
  std::string FindWorkbookPart();
  bool ReadIndex(Index& index);
  // Which cell formats (xf indexes) of the styles part show dates; empty when it cannot be read.
  bool ReadDateStyles(const std::string& part, std::vector<bool>& dateStyles);
  // Hands the start of each element of a part to f(depth, local name, attributes), the root at
  // depth 1, read by expat as the part is unpacked: an index part builds no tree. False when
  // the part is missing or damaged, or the read stopped.
  template <typename F>
  bool Elements(const std::string& name, F&& f) {
    struct State {
      F* f;
      int depth = 0;
      XML_Parser xml = nullptr;
      bool bad = false;
    } state{&f};
    return Find(name) &&
           ParseWithExpat(
               *meter, &state, &state.xml,
               [](void* data, const XML_Char* el, const XML_Char** atts) {
                 State& st = *static_cast<State*>(data);
                 (*st.f)(++st.depth, XmlLocal(el), atts);
               },
               [](void* data, const XML_Char*) { --static_cast<State*>(data)->depth; },
               [](void*, const XML_Char*, int) {}, state.bad,
               [&](auto& sink) { return Stream(name, sink); });
  }
  // Holds a text kept from an index part.
  bool Keep(std::string_view text) { return meter->Hold(ReadMeter::StringBytes(text.size())); }
  // The part's plain bytes (parts read whole are limited in size).
  bool Read(const std::string& name, std::string& bytes) {
    bytes.clear();
    Part* p = Find(name);
    if (!p || p->size > readLimit || !SizePossible(*p)) return false;
    bytes.reserve(static_cast<std::size_t>(p->size));
    return Stream(name, [&](const char* data, std::size_t size) {
      bytes.append(data, size);
      return true;
    });
  }
};

}  // namespace tarvex::excel
