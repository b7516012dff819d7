#pragma once
// Fetching a file from an instrument's flash memory over its USB link: the directory table,
// the information block, then the file's pages, each step started by the reply to the step
// before. Three kinds: the first pages of a data file (at most 16 pages of its first block), a
// whole recording (every block of the file), or a log whose pages go to the client as they
// arrive (the header page, then the rows from page 16 of the first block on). A copy is written
// under a temporary name and renamed when complete, so a broken-off download never looks like
// the file.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "import/InstrumentTable.h"

class IFlashDownloadClient {
 public:
  virtual ~IFlashDownloadClient() = default;
  // The download is complete in path.
  virtual void OnDownloadComplete(const std::string& path, bool wholeFile) = 0;
  // Whole-file downloads: percent done (rising).
  virtual void OnDownloadProgress(int percent) { (void)percent; }
  // Whole-file downloads: true when the user broke it off.
  virtual bool IsDownloadCancelled() { return false; }
  // The download stopped without a file (or, for a log, without a complete log).
  virtual void OnDownloadFailed() {}
  // Log downloads: one page; header true for the record header (page 0), laterPage false for
  // the first page of rows. False when no more pages are wanted: the log is complete, or for
  // the header page, the download cannot go on.
  virtual bool OnLogPage(const std::uint8_t* page, int length, bool header, bool laterPage) {
    (void)page, (void)length, (void)header, (void)laterPage;
    return false;
  }
  // Log downloads: the pages of the log have all been read.
  virtual void OnLogComplete() {}
};

class CFlashDownload {
 public:
  enum class Kind { FirstPages, WholeFile, Log };
  static constexpr int kFirstPagesLimit = 16;
  // A log's rows begin at this page of its first block.
  static constexpr int kLogFirstPage = 16;

  // owner: where the replies go (its handlers call the On... members below).
  CFlashDownload(CInstrumentTable& table, std::shared_ptr<IHidReplyOwner> owner,
                 IFlashDownloadClient& client, std::filesystem::path folder);

  // Starts fetching the file at instrumentPath (the path on the instrument's disk) from
  // instrument index. False when nothing was started (busy instrument, bad name); a whole
  // file whose copy from the same instrument (by its number) already exists completes at
  // once. A log writes no file.
  bool Start(const std::string& instrumentPath, int index, Kind kind);

  int OnInstrumentDirectory(const HidReply& reply);
  int OnInstrumentInfo(const HidReply& reply);
  int OnInstrumentPage(const HidReply& reply);

  bool IsRunning() const { return m_running; }
  // Breaks a running download off at once (the user's 取消): the request in flight is ended
  // and the download fails as any other that stops early.
  void Cancel();
  // The file the copy goes to when complete.
  const std::filesystem::path& GetTarget() const { return m_target; }
  const std::vector<std::uint32_t>& GetBlocks() const { return m_blocks; }

  // The file number of a path: atoi of its last 8 characters.
  static int FileNumberFromPath(const std::string& path);
  // The name part of an instrument path, made safe for a local file: no folders, no "..",
  // no control characters. Empty when nothing usable is left.
  static std::string SafeFileName(const std::string& path);
  // The name of a fetched file's copy that is opened to be read: the safe name, ending in ".txt".
  static std::string TextCopyName(const std::string& name);
  // The first block of file number n (the n-th start word), or -1.
  static int FindFirstBlock(const std::uint8_t* table, int length, int fileNumber);
  // The blocks of file number n as the whole-file road reads them.
  static std::vector<std::uint32_t> FindFileBlocks(const std::uint8_t* table, int length,
                                                   int fileNumber);
  static bool IsBlankPage(const std::uint8_t* page, int length);
  // The local copy of a whole file: "copy_", the instrument's number, "_" and the file's name.
  static std::string CopyName(const std::string& number, const std::string& name);

 private:
  bool Request(std::uint8_t command, std::uint32_t address, int length, std::int32_t start, int kind);
  bool RequestPage(int kind);
  bool IsAwaited(const HidReply& reply) const;
  int OnLogPage(const std::uint8_t* page, int length);
  void Finish(bool ok);

  CInstrumentTable& m_table;
  std::shared_ptr<IHidReplyOwner> m_owner;
  IFlashDownloadClient& m_client;
  std::filesystem::path m_folder;
  Kind m_kind = Kind::FirstPages;
  bool m_running = false;
  int m_index = -1;
  int m_fileNumber = 0;
  std::string m_name;
  std::filesystem::path m_target, m_partial;
  std::ofstream m_out;
  std::vector<std::uint32_t> m_blocks;
  std::size_t m_blockIndex = 0;
  int m_pageCounter = 0;
  int m_pagesRequested = 0;
  std::uint32_t m_pageBase = 0;
  int m_lastPercent = 0;
  int m_waitKind = -1;  // reply kind of the request in flight, -1 none
};
