/*
 * Writes HTML statistics pages on a timer. Each run reads every template in the chosen template
 * folder, replaces the markers found through four token tables loaded from resources with counts,
 * tables and times taken from the host, and saves each page under its template's name in the
 * output folder. SpendTime starts a run once the tick deadline from ScheduleNextRun has passed.
 * The token tables load on the first run and stay until KillHtmlOutput. Options live in the host's
 * preferences store as a versioned byte record. Failures are logged at every run but shown to the
 * user once until a run succeeds.
 */
#include "stats/CHtmlOutputManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "foundation/FileIterator.h"
#include "foundation/StringUtils.h"
#include "foundation/TimeStamp.h"
#include "foundation/UFileAlerts.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "packets/MediaSpecUtil.h"
#include "packets/Tkyr.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"
#include "shared2/mac/UFileUtils.h"
#include "stats/CStatContext.h"
#include "stats/IHtmlOutputHost.h"
#include "stats/IStatNameTable.h"
#include "stats/IStatPrefsStore.h"
#include "stats/StatClock.h"

namespace {

log4cpp::Category& gLog = log4cpp::Category::getInstance("CHtmlOutputManager");

constexpr const char* kFailed = "Failed to write statistics to HTML.";
// A summary time with this value is unset; the start date and start time markers then write
// nothing.
constexpr UInt64 kUnsetTime = ~UInt64(0);
// Version byte, a zero byte, four interval bytes and four flag bytes: 1 + 1 + 4 + 4 = 10.
constexpr std::size_t kOptionsHeaderSize = 10;
// Longer paths are cut to this length when encoded, and a stored length above it fails decoding.
constexpr std::size_t kMaxPathLength = 4095;

enum : UInt32 {
  // Global tokens ('HTML' 128).
  kInterval = FOUR_CHAR_CODE("updt"),
  kTime = FOUR_CHAR_CODE("time"),
  kPhysicalCount = FOUR_CHAR_CODE("2tPC"),
  kLogicalCount = FOUR_CHAR_CODE("2tLC"),
  kNodeTotalPackets = FOUR_CHAR_CODE("2tTP"),
  kNodeTotalBytes = FOUR_CHAR_CODE("2tTB"),
  kProtoTotalPackets = FOUR_CHAR_CODE("psTP"),
  kProtoTotalBytes = FOUR_CHAR_CODE("psTB"),
  kProtoCount = FOUR_CHAR_CODE("psPC"),
  kNodeTable = FOUR_CHAR_CODE("2tTA"),
  kProtoTable = FOUR_CHAR_CODE("psTA"),
  kSummaryTable = FOUR_CHAR_CODE("smTA"),
  kStartDate = FOUR_CHAR_CODE("smSD"),
  kStartTime = FOUR_CHAR_CODE("smST"),
  kDuration = FOUR_CHAR_CODE("smDR"),
  // Node rows ('HTML' 129).
  kNodeName = FOUR_CHAR_CODE("2ttn"),
  kNodeColour = FOUR_CHAR_CODE("2ttc"),
  kPacketsSent = FOUR_CHAR_CODE("2tsp"),
  kPacketsReceived = FOUR_CHAR_CODE("2tdp"),
  kBytesSent = FOUR_CHAR_CODE("2tsB"),
  kBytesReceived = FOUR_CHAR_CODE("2tdB"),
  kBarSent = FOUR_CHAR_CODE("2tsb"),
  kBarReceived = FOUR_CHAR_CODE("2tdb"),
  kPercentSent = FOUR_CHAR_CODE("2ts%"),
  kPercentReceived = FOUR_CHAR_CODE("2td%"),
  // Protocol rows ('HTML' 130).
  kProtoName = FOUR_CHAR_CODE("pstn"),
  kProtoColour = FOUR_CHAR_CODE("pstc"),
  kProtoBytes = FOUR_CHAR_CODE("pstB"),
  kProtoPackets = FOUR_CHAR_CODE("pstp"),
  kProtoBar = FOUR_CHAR_CODE("pstb"),
  kProtoPercent = FOUR_CHAR_CODE("pst%"),
  kProtoSpare = FOUR_CHAR_CODE("psto"),
  // Summary rows ('HTML' 131).
  kSumLabel = FOUR_CHAR_CODE("smtb"),
  kSumGroup = FOUR_CHAR_CODE("smtg"),
  kSumPackets = FOUR_CHAR_CODE("smnp"),
  kSumBytes = FOUR_CHAR_CODE("smnb"),
  kSumPacketsPercent = FOUR_CHAR_CODE("smpp"),
  kSumBytesPercent = FOUR_CHAR_CODE("smpb"),
  kSumPacketsRate = FOUR_CHAR_CODE("smpt"),
  kSumBytesRate = FOUR_CHAR_CODE("smbt"),
};

// Reads four bytes big-endian, most significant first, the order Put32 writes.
UInt32 Get32(const UInt8* p) {
  return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}

void Put32(std::vector<UInt8>& out, UInt32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(UInt8(v >> shift));
}

void Put16(std::vector<UInt8>& out, UInt16 v) {
  out.push_back(UInt8(v >> 8));
  out.push_back(UInt8(v));
}

std::string Decimal(UInt64 value) { return std::to_string(value); }

// "%d" of a count.
std::string Signed(UInt64 value) { return std::to_string(SInt32(UInt32(value))); }

// part x 200 / total, a bar width; 0 for a total of 0.
std::string Bar(UInt64 part, UInt64 total) {
  if (total == 0) return "0";
  // The 128-bit product keeps part x 200 from overflowing; e.g. 3000 of 12000 bytes gives 50.
  return Signed(UInt64((unsigned __int128)part * 200 / total));
}

// part x 100 / total in single precision, "%2.3f%"; nothing for a total of 0.
std::string Percent(UInt64 part, UInt64 total) {
  if (total == 0) return std::string();
  char text[64];
  const float percent = float(double(part) * 100.0 / double(total));
  // E.g. 1 of 3 gives "33.333%".
  std::snprintf(text, sizeof text, "%2.3f%%", double(percent));
  return text;
}

// 0x00BBGGRR as six lower-case hex digits, red first.
std::string Colour(UInt32 colour) {
  char text[8];
  // E.g. 0x00336699 gives "996633".
  std::snprintf(text, sizeof text, "%02x%02x%02x", unsigned(colour & 0xFF),
                unsigned((colour >> 8) & 0xFF), unsigned((colour >> 16) & 0xFF));
  return text;
}

std::string PString(const unsigned char* text) {
  // The first byte is the length and the text follows it, with no terminator read.
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string Indent(const char* step, UInt16 depth) {
  std::string out;
  for (UInt16 i = 0; i < depth; ++i) out += step;
  return out;
}

std::string FileNameOf(const std::string& path) {
  // Only the last component of the path is kept, which becomes the output file's name.
  return std::filesystem::path(path).filename().string();
}

// Writes data to folder/name through a temporary file in the same folder that is then
// renamed over the old file (a safe save).
void WriteFileByRename(const std::string& folder, const std::string& name, const std::string& data) {
  const std::string finalPath = folder + "/" + name;
  FSSpec spec{};
  OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(finalPath.c_str()), &spec, nullptr);
  // A missing file (fnfErr) still gives a usable spec, so a page that does not exist yet is
  // created.
  if (err == noErr || err == fnfErr) {
    err = FSpSaveFileSafely(&spec, FOUR_CHAR_CODE("VUVI"), FOUR_CHAR_CODE("TEXT"), data.data(),
                            long(data.size()));
  }
  if (err != noErr) {
    throw std::runtime_error("cannot write " + NameForDisplay(finalPath) + " (" +
                             TextToUTF8(UFileAlerts::Reason(err)) + ")");
  }
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read the template " + NameForDisplay(path));
  }
  // The size is measured by seeking to the end, and a template over kMaxTemplateSize is refused
  // before any buffer is made for it.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    throw std::runtime_error("cannot read the template " + NameForDisplay(path));
  }
  if (std::size_t(size) > CHtmlOutputManager::kMaxTemplateSize) {
    throw std::runtime_error("the template " + NameForDisplay(path) + " is larger than 16 MB");
  }
  std::string text(std::size_t(size), '\0');
  in.seekg(0);
  if (!in.read(text.data(), size)) {
    throw std::runtime_error("cannot read the template " + NameForDisplay(path));
  }
  return text;
}

bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // Only the text side is lowered, so the suffix has to be given in lower case.
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- Life, options and timing ----

CHtmlOutputManager::CHtmlOutputManager(IHtmlOutputHost& host) : mHost(host) {
  // Options are loaded first because the timer only starts when they are enabled.
  LoadOptions();
  if (mOptions.fEnabled) {
    ScheduleNextRun();
    StartIdling();
  }
}

CHtmlOutputManager::~CHtmlOutputManager() {
  // The tables are freed and the options saved; save errors are logged and kept from leaving the
  // destructor.
  KillHtmlOutput();
  try {
    SaveOptions();
  }
  SquelchExceptions_(gLog, log4cpp::Priority::ERROR, "CHtmlOutputManager::~CHtmlOutputManager")
}

void CHtmlOutputManager::ScheduleNextRun() {
  const UInt64 ticks = UInt64(mOptions.fInterval) * 60;
  // The delay is fInterval x 60 ticks, capped at 0x7FFFFFFF; e.g. 300 gives 18000 ticks after now.
  mNextRun = UStatClock::Ticks() + UInt32(std::min<UInt64>(ticks, 0x7FFFFFFF));
}

// Returns the string ID of the first problem found, or 0 when the options are disabled or fine;
// equal folders are checked before missing ones.
SInt16 CHtmlOutputManager::CheckOptions(const SHtmlOutputOptions& options) {
  if (!options.fEnabled) {
    return 0;
  }
  if (options.fTemplateChosen && options.fOutputChosen) {
    std::error_code error;
    const std::filesystem::path a = std::filesystem::path(options.fTemplateFolder).lexically_normal();
    const std::filesystem::path b = std::filesystem::path(options.fOutputFolder).lexically_normal();
    // The lexical compare catches different spellings of one path without touching the disk;
    // equivalent also catches links, and its error is ignored, so a folder that does not exist
    // never counts as the same.
    if (a == b || std::filesystem::equivalent(a, b, error)) {
      return kSameFoldersString;
    }
  }
  if (!options.fTemplateChosen || options.fTemplateFolder.empty()) {
    return kNoTemplateFolderString;
  }
  if (!options.fOutputChosen || options.fOutputFolder.empty()) {
    return kNoOutputFolderString;
  }
  return 0;
}

void CHtmlOutputManager::SetOptions(const SHtmlOutputOptions& options) {
  mOptions = options;
  if (mOptions.fEnabled) {
    ScheduleNextRun();
    StartIdling();
  } else {
    StopIdling();
  }
  SaveOptions();
}

bool CHtmlOutputManager::NeedsStatisticsWindows() {
  // True when enabled and either the protocol or the node statistics window is closed; the table
  // markers take their rows from these windows through the host.
  return mOptions.fEnabled && (!mHost.IsStatisticsWindowOpen(IHtmlOutputHost::kProtocolStatsWindow) ||
                               !mHost.IsStatisticsWindowOpen(IHtmlOutputHost::kNodeStatsWindow));
}

void CHtmlOutputManager::OpenStatisticsWindows() {
  if (!mHost.IsStatisticsWindowOpen(IHtmlOutputHost::kProtocolStatsWindow)) {
    mHost.ObeyCommand(IHtmlOutputHost::cmd_ProtocolStatistics, nullptr);
  }
  if (!mHost.IsStatisticsWindowOpen(IHtmlOutputHost::kNodeStatsWindow)) {
    mHost.ObeyCommand(IHtmlOutputHost::cmd_NodeStatistics, nullptr);
  }
}

// Byte 0 is the version, byte 1 zero, bytes 2 to 5 the interval big-endian, bytes 6 to 9 the
// flags, then for the template and then the output folder a 16-bit big-endian length and its
// bytes.
std::vector<UInt8> CHtmlOutputManager::EncodeOptions(const SHtmlOutputOptions& options) {
  std::vector<UInt8> out;
  out.push_back(kOptionsVersion);
  out.push_back(0);
  Put32(out, options.fInterval);
  out.push_back(options.fEnabled ? 1 : 0);
  out.push_back(options.fLogOnSuccess ? 1 : 0);
  out.push_back(options.fTemplateChosen ? 1 : 0);
  out.push_back(options.fOutputChosen ? 1 : 0);
  for (const std::string* path : {&options.fTemplateFolder, &options.fOutputFolder}) {
    const std::size_t length = std::min(path->size(), kMaxPathLength);
    Put16(out, UInt16(length));
    out.insert(out.end(), path->begin(), path->begin() + std::ptrdiff_t(length));
  }
  return out;
}

bool CHtmlOutputManager::DecodeOptions(const UInt8* data, std::size_t size,
                                       SHtmlOutputOptions& out) {
  // Byte 1 is not read; the version byte alone decides the layout.
  if (data == nullptr || size < kOptionsHeaderSize || data[0] != kOptionsVersion) {
    return false;
  }
  SHtmlOutputOptions options;
  options.fInterval = Get32(data + 2);
  options.fEnabled = data[6] != 0;
  options.fLogOnSuccess = data[7] != 0;
  options.fTemplateChosen = data[8] != 0;
  options.fOutputChosen = data[9] != 0;
  std::size_t offset = kOptionsHeaderSize;
  for (std::string* path : {&options.fTemplateFolder, &options.fOutputFolder}) {
    if (offset + 2 > size) return false;
    const std::size_t length = (std::size_t(data[offset]) << 8) | data[offset + 1];
    offset += 2;
    if (length > kMaxPathLength || offset + length > size) return false;
    path->assign(reinterpret_cast<const char*>(data + offset), length);
    offset += length;
    // A path is absolute, or empty when no folder was chosen.
    if (path->find('\0') != std::string::npos || (!path->empty() && (*path)[0] != '/')) {
      return false;
    }
  }
  // Trailing bytes also reject the record, and out is assigned only after every check has passed.
  if (offset != size) return false;
  out = options;
  return true;
}

void CHtmlOutputManager::LoadOptions() {
  // Defaults are set first, so every early return leaves them in place.
  mOptions = SHtmlOutputOptions();
  IStatPrefsStore* prefs = mHost.GetPrefsStore();
  if (prefs == nullptr) {
    return;
  }
  std::vector<UInt8> data;
  try {
    Handle handle = nullptr;
    prefs->ReadPreferences(kOptionsResType, kOptionsResID, handle);
    if (handle == nullptr) {
      return;
    }
    // The bytes are copied out so the handle can be disposed of before decoding.
    data.resize(std::size_t(GetHandleSize(handle)));
    if (!data.empty()) std::memcpy(data.data(), *handle, data.size());
    DisposeHandle(handle);
  } catch (...) {
    return;
  }
  if (!DecodeOptions(data.data(), data.size(), mOptions)) {
    SoftAssert_(false);
    gLog.warn("the HTML report options are of another version or damaged; the defaults apply");
    mOptions = SHtmlOutputOptions();
  }
}

void CHtmlOutputManager::SaveOptions() {
  IStatPrefsStore* prefs = mHost.GetPrefsStore();
  if (prefs == nullptr) {
    gLog.error("SaveOptions: no preferences store; the HTML report options are not saved");
    return;
  }
  const std::vector<UInt8> data = EncodeOptions(mOptions);
  Handle handle = nullptr;
  // The encoded bytes are copied into a new handle, which is disposed of after the write whether
  // or not it succeeded.
  if (PtrToHand(data.data(), &handle, long(data.size())) != noErr || handle == nullptr) {
    gLog.error("SaveOptions: no memory; the HTML report options are not saved");
    return;
  }
  try {
    prefs->WritePreferences(kOptionsResType, kOptionsResID, handle);
  } catch (const std::exception& e) {
    gLog.error(std::string("SaveOptions: the HTML report options are not saved: ") + e.what());
  }
  DisposeHandle(handle);
}

void CHtmlOutputManager::SpendTime(const EventRecord&) {
  if (!mOptions.fEnabled || UStatClock::Ticks() < mNextRun) {
    return;
  }
  // The next deadline is set after the run ends, so the interval counts from the end of writing.
  DoHtmlOutput();
  ScheduleNextRun();
}

// ---- One run ----

void CHtmlOutputManager::DoHtmlOutput() {
  try {
    // Tables load lazily; LoadTokenLists either returns true or throws, so after it they are
    // loaded.
    if (!mTokensLoaded) {
      InitHtmlOutput();
    }
    if (mTokensLoaded) {
      // Taken once per run, so every page of a run shows the same time.
      mRunTime = UStatClock::DateTime();
      ProcessTemplateFolder();
    }
    if (mOptions.fLogOnSuccess) {
      mHost.LogMessage("Statistics written to HTML.", nullptr, 0);
    }
    // Clearing the flag lets the next failure be shown to the user again.
    mFailing = false;
  } catch (const LException& e) {
    // Application exceptions add their error code to the text.
    ReportFailure(std::string(kFailed) + " Error code " + std::to_string(e.GetErrorCode()) + " " + e.what());
  } catch (const std::exception& e) {
    ReportFailure(std::string(kFailed) + " " + e.what());
  } catch (...) {
    ReportFailure(kFailed);
  }
}

void CHtmlOutputManager::ReportFailure(const std::string& text) {
  gLog.error(text);
  mHost.LogMessage(text.c_str(), nullptr, 2);
  // The report is written again and again: the user is told when it starts failing, not
  // at each run while it goes on failing.
  if (!std::exchange(mFailing, true)) {
    UReporter::Error(text, "HTML report");
  }
}

void CHtmlOutputManager::InitHtmlOutput() { mTokensLoaded = LoadTokenLists(); }

// Emptied tables make the next run load them again.
void CHtmlOutputManager::KillHtmlOutput() {
  m_pGlobalTokens.clear();
  m_pNodeStatsTableTokens.clear();
  m_pProtoStatsTableTokens.clear();
  m_pSumStatsTableTokens.clear();
  mTokensLoaded = false;
}

CHtmlTokenTable CHtmlOutputManager::ParseTokenTable(const UInt8* data, std::size_t size) {
  CHtmlTokenTable table;
  for (std::size_t offset = 0; data != nullptr && offset + kTokenRecordSize <= size;
       offset += kTokenRecordSize) {
    const UInt8* p = data + offset;
    SHtmlTokenDefinition definition;
    definition.code = Get32(p);
    definition.kind = Get32(p + 4);
    // The start marker is read from offset 8 and the end marker from offset 72, each up to 63
    // characters or the first zero byte.
    definition.text.assign(reinterpret_cast<const char*>(p + 8), strnlen(reinterpret_cast<const char*>(p + 8), 63));
    definition.endText.assign(reinterpret_cast<const char*>(p + 72),
                              strnlen(reinterpret_cast<const char*>(p + 72), 63));
    table.push_back(std::move(definition));
  }
  return table;
}

bool CHtmlOutputManager::LoadTokenLists() {
  CHtmlTokenTable* tables[] = {&m_pGlobalTokens, &m_pNodeStatsTableTokens,
                               &m_pProtoStatsTableTokens, &m_pSumStatsTableTokens};
  for (SInt16 i = 0; i < 4; ++i) {
    // IDs 128 to 131 fill the global, node, protocol and summary tables in that order; a missing
    // one clears the tables already loaded and throws.
    Handle resource = GetResource(kTokenResType, SInt16(128 + i));
    if (resource == nullptr) {
      KillHtmlOutput();
      ULog4Cpp::ThrowNull("resource", __func__, UDebugging::FileName(__FILE__), __LINE__);
    }
    *tables[i] = ParseTokenTable(reinterpret_cast<const UInt8*>(*resource),
                                 std::size_t(GetHandleSize(resource)));
    ReleaseResource(resource);
  }
  return true;
}

UInt32 CHtmlOutputManager::FindTokens(std::string_view text, const CHtmlTokenTable& definitions,
                                      std::vector<SHtmlToken>& found) {
  UInt32 count = 0;
  auto insert = [&](const SHtmlToken& token) {
    // Finds the first token that starts later, so found stays sorted by start and tokens with
    // equal starts keep the table order.
    auto later = std::find_if(found.begin(), found.end(), [&](const SHtmlToken& other) {
      return other.whole.start > token.whole.start;
    });
    found.insert(later, token);
    ++count;
  };
  for (const SHtmlTokenDefinition& definition : definitions) {
    // An empty marker would match everywhere.
    if (definition.text.empty()) {
      continue;
    }
    if (definition.kind == kPlain) {
      // The search resumes after each match, so occurrences of one marker never overlap.
      for (std::size_t at = text.find(definition.text); at != std::string_view::npos;
           at = text.find(definition.text, at + definition.text.size())) {
        const UInt32 start = UInt32(at);
        const UInt32 end = UInt32(at + definition.text.size());
        // For "<!--time-->" at offset 10, whole and startTag are {10, 21} and endTag is the empty
        // {21, 21}.
        insert(SHtmlToken{definition.code, kPlain, {start, end}, {start, end}, {end, end}});
      }
    } else if (definition.kind == kRange && !definition.endText.empty()) {
      std::size_t from = 0;
      for (;;) {
        const std::size_t open = text.find(definition.text, from);
        if (open == std::string_view::npos) break;
        // Each opening marker pairs with the next closing marker after it, and the search resumes
        // after that closing marker; an opening without a closing marker ends the search for that
        // definition.
        const std::size_t close = text.find(definition.endText, open + definition.text.size());
        if (close == std::string_view::npos) break;
        const UInt32 start = UInt32(open);
        const UInt32 end = UInt32(close + definition.endText.size());
        // For an opening "<x>" at 5 and a closing "</x>" at 20: whole {5, 24}, startTag {5, 8},
        // endTag {20, 24}; WriteRows takes the row template from 8 to 20.
        insert(SHtmlToken{definition.code,
                          kRange,
                          {start, end},
                          {start, UInt32(open + definition.text.size())},
                          {UInt32(close), end}});
        from = close + definition.endText.size();
      }
    }
  }
  return count;
}

// Returns the path unchanged once it is shown to name an existing folder, and throws a readable
// message otherwise.
std::string CHtmlOutputManager::ResolveFolder(const std::string& path, const char* what) {
  if (path.empty()) {
    throw std::runtime_error(std::string("no ") + what + " folder chosen");
  }
  FSSpec spec;
  Boolean isDirectory = false;
  const OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, &isDirectory);
  if (err != noErr) {
    throw std::runtime_error(std::string("the ") + what + " folder " + NameForDisplay(path) +
                             " cannot be found (error " + std::to_string(err) + ")");
  }
  long dirID = 0;
  Boolean isFolder = false;
  if (FSpGetDirectoryID(&spec, &dirID, &isFolder) != noErr || !isFolder) {
    throw std::runtime_error(std::string("the ") + what + " folder " + NameForDisplay(path) + " is not a folder");
  }
  return path;
}

void CHtmlOutputManager::ProcessTemplateFolder() {
  const std::string folder = ResolveFolder(mOptions.fTemplateFolder, "template");
  // Pages written into the template folder would replace the templates.
  std::error_code error;
  if (!mOptions.fOutputFolder.empty() &&
      (std::filesystem::path(folder).lexically_normal() ==
           std::filesystem::path(mOptions.fOutputFolder).lexically_normal() ||
       std::filesystem::equivalent(folder, mOptions.fOutputFolder, error))) {
    throw std::runtime_error("the output folder is the template folder");
  }
  FSSpec folderSpec;
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(folder.c_str()), &folderSpec, nullptr);
  long dirID = 0;
  Boolean isFolder = false;
  FSpGetDirectoryID(&folderSpec, &dirID, &isFolder);
  CFileIterator items(folderSpec.vRefNum, dirID);
  FSSpec item;
  bool foundTemplate = false;
  // Subfolders and items without a path are skipped; a file counts as a template by its TEXT or
  // HTML file type or by a .html or .htm name.
  while (items.Next(item)) {
    UInt8 path[kFSPathCapacity];
    if (FSpMakePath(&item, path, sizeof path) != noErr) {
      continue;
    }
    const std::string name = FileNameOf(reinterpret_cast<const char*>(path));
    if (std::filesystem::is_directory(reinterpret_cast<const char*>(path), error)) {
      continue;
    }
    FInfo info;
    const bool typed = FSpGetFInfo(&item, &info) == noErr &&
                       (info.fdType == FOUR_CHAR_CODE("TEXT") || info.fdType == FOUR_CHAR_CODE("HTML"));
    if (typed || EndsWithIgnoringCase(name, ".html") || EndsWithIgnoringCase(name, ".htm")) {
      foundTemplate = true;
      ProcessTemplateFile(item);
    }
  }
  // Pages already written during the walk stay in place when this throws.
  if (!foundTemplate) {
    throw std::runtime_error("no HTML files found in template folder");
  }
}

void CHtmlOutputManager::ProcessTemplateFile(const FSSpec& spec) {
  UInt8 path[kFSPathCapacity];
  if (const OSErr err = FSpMakePath(&spec, path, sizeof path); err != noErr) {
    ThrowCode_(err);
  }
  const std::string templatePath = reinterpret_cast<const char*>(path);
  const std::string text = ReadWholeFile(templatePath);
  std::string page;
  // A template with no global marker produces no page.
  if (!BuildPage(text, page)) {
    return;
  }
  if (mOptions.fOutputFolder.empty()) {
    ThrowCode_(fnfErr);
  }
  FSSpec outputSpec;
  Boolean isDirectory = false;
  const OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(mOptions.fOutputFolder.c_str()),
                                     &outputSpec, &isDirectory);
  if (err != noErr) {
    ThrowCode_(err);
  }
  if (!isDirectory) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  // The page keeps the template's file name, so each run replaces the previous page.
  WriteFileByRename(mOptions.fOutputFolder, FileNameOf(templatePath), page);
}

bool CHtmlOutputManager::BuildPage(std::string_view text, std::string& page) {
  std::vector<SHtmlToken> found;
  if (FindTokens(text, m_pGlobalTokens, found) == 0) {
    return false;
  }
  page.clear();
  page.reserve(text.size() + 4096);
  UInt32 p = 0;
  for (const SHtmlToken& token : found) {
    // An occurrence inside the previous one (a marker within a row template, or one
    // marker text inside another) is left to the occurrence that holds it.
    if (token.whole.start < p) {
      continue;
    }
    // Text between markers is copied unchanged, and each marker is replaced by what
    // WriteGlobalToken writes.
    page.append(text.substr(p, token.whole.start - p));
    WriteGlobalToken(token, text, page);
    p = token.whole.end;
  }
  // The text after the last marker is copied too.
  page.append(text.substr(p));
  return true;
}

std::string CHtmlOutputManager::EscapeText(std::string_view macRoman) {
  std::string out;
  out.reserve(macRoman.size());
  for (const char c : macRoman) {
    const UInt8 byte = UInt8(c);
    switch (byte) {
      // The five HTML specials become entities; e.g. "A&B" gives "A&amp;B".
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control bytes and DEL become U+FFFD; every other byte is converted from Mac Roman to
        // UTF-8.
        if (byte < 0x20 || byte == 0x7F) {
          AppendUTF8(out, U'\uFFFD');
        } else {
          AppendUTF8(out, MacRomanToUnicode(byte));
        }
        break;
    }
  }
  return out;
}

// ---- Tokens ----

void CHtmlOutputManager::WriteGlobalToken(const SHtmlToken& token, std::string_view text, Out& out) {
  switch (token.code) {
    case kInterval: UpdateIntervalProc(token, text, out); break;
    case kTime: StatsTimeProc(token, text, out); break;
    case kPhysicalCount: NodeStatsPhysicalCountProc(token, text, out); break;
    case kLogicalCount: NodeStatsLogicalCountProc(token, text, out); break;
    case kNodeTotalPackets: NodeStatsTotalPacketsProc(token, text, out); break;
    case kNodeTotalBytes: NodeStatsTotalBytesProc(token, text, out); break;
    case kProtoTotalPackets: ProtoStatsTotalPacketsProc(token, text, out); break;
    case kProtoTotalBytes: ProtoStatsTotalBytesProc(token, text, out); break;
    case kProtoCount: ProtoStatsCountProc(token, text, out); break;
    case kNodeTable: NodeStatsTableProc(token, text, out); break;
    case kProtoTable: ProtoStatsTableProc(token, text, out); break;
    case kSummaryTable: SumStatsTableProc(token, text, out); break;
    case kStartDate: SumStatsStartDateProc(token, text, out); break;
    case kStartTime: SumStatsStartTimeProc(token, text, out); break;
    case kDuration: SumStatsDurationProc(token, text, out); break;
    default: break;  // an unknown code is removed
  }
}

template <class Row, class Proc>
void CHtmlOutputManager::WriteRows(const SHtmlToken& token, std::string_view text,
                                   const CHtmlTokenTable& rowTokens, const std::vector<Row>& rows,
                                   Proc proc, Out& out) {
  // Only a range token whose end marker starts at or after the end of its start marker has a row
  // template.
  if (token.kind != kRange || token.endTag.start < token.startTag.end) {
    return;
  }
  const std::string_view rowTemplate =
      text.substr(token.startTag.end, token.endTag.start - token.startTag.end);
  std::vector<SHtmlToken> found;
  // The row template is searched once and reused for every row; with no row markers, or with no
  // rows, nothing is written in place of the range.
  if (FindTokens(rowTemplate, rowTokens, found) == 0) {
    return;
  }
  for (const Row& row : rows) {
    UInt32 p = 0;
    for (const SHtmlToken& rowToken : found) {
      // Empty tokens and tokens that start inside the previous one are skipped, the same rule
      // BuildPage uses.
      if (rowToken.whole.end <= rowToken.whole.start || rowToken.whole.start < p) {
        continue;
      }
      out.append(rowTemplate.substr(p, rowToken.whole.start - p));
      // Each row marker is replaced by what proc writes for this row.
      proc(rowToken.code, row, out);
      p = rowToken.whole.end;
    }
    out.append(rowTemplate.substr(p));
  }
}

void CHtmlOutputManager::UpdateIntervalProc(const SHtmlToken&, std::string_view, Out& out) {
  // Signed writes the low 32 bits as a signed number.
  out += Signed(mOptions.fInterval);
}

void CHtmlOutputManager::StatsTimeProc(const SHtmlToken&, std::string_view, Out& out) {
  Str255 date;
  Str255 time;
  DateString(long(mRunTime), abbrevDate, date, nullptr);
  TimeString(long(mRunTime), true, time, nullptr);
  // Date and time are separated by a space and followed by a carriage return.
  out += EscapeText(PString(date)) + " " + EscapeText(PString(time)) + "\r";
}

void CHtmlOutputManager::NodeStatsPhysicalCountProc(const SHtmlToken&, std::string_view, Out& out) {
  CStatContext* context = mHost.GetStatContext();
  // Physical nodes are the Ethernet address entities; with no context the count is 0.
  out += Signed(context != nullptr
                    ? context->GetEntityTable()->GetCount(kMediaSpecType_EthernetAddr)
                    : 0);
}

void CHtmlOutputManager::NodeStatsLogicalCountProc(const SHtmlToken&, std::string_view, Out& out) {
  CStatContext* context = mHost.GetStatContext();
  UInt32 count = 0;
  if (context != nullptr) {
    const CEntityTable* entities = context->GetEntityTable();
    // Logical nodes are the AppleTalk, IP, DECnet and IPv6 address entities together.
    count = entities->GetCount(kMediaSpecType_AppleTalkAddr) +
            entities->GetCount(kMediaSpecType_IPAddr) +
            entities->GetCount(kMediaSpecType_DECnetAddr) +
            entities->GetCount(kMediaSpecType_IPv6Addr);
  }
  out += Signed(count);
}

void CHtmlOutputManager::NodeStatsTotalPacketsProc(const SHtmlToken&, std::string_view, Out& out) {
  CStatContext* context = mHost.GetStatContext();
  out += Decimal(context != nullptr ? context->GetNodeStats()->GetTotalPackets() : 0);
}

void CHtmlOutputManager::NodeStatsTotalBytesProc(const SHtmlToken&, std::string_view, Out& out) {
  CStatContext* context = mHost.GetStatContext();
  out += Decimal(context != nullptr ? context->GetNodeStats()->GetTotalBytes() : 0);
}

void CHtmlOutputManager::ProtoStatsTotalPacketsProc(const SHtmlToken&, std::string_view, Out& out) {
  CStatContext* context = mHost.GetStatContext();
  out += Decimal(context != nullptr ? context->GetProtocolStats()->GetTotalPackets() : 0);
}

void CHtmlOutputManager::ProtoStatsTotalBytesProc(const SHtmlToken&, std::string_view, Out& out) {
  CStatContext* context = mHost.GetStatContext();
  out += Decimal(context != nullptr ? context->GetProtocolStats()->GetTotalBytes() : 0);
}

void CHtmlOutputManager::ProtoStatsCountProc(const SHtmlToken&, std::string_view, Out& out) {
  CStatContext* context = mHost.GetStatContext();
  out += Signed(context != nullptr ? context->GetProtocolStats()->GetCount() : 0);
}

// The name table gives the name with its prefix and a colour; without one the spec is written as
// text and the colour stays 0.
std::string CHtmlOutputManager::NameOf(const CMediaSpec& spec, UInt32& colour) {
  colour = 0;
  std::vector<char> name(IStatNameTable::kNameBufferSize, '\0');
  if (IStatNameTable* names = mHost.GetNameTable(); names != nullptr) {
    names->SpecToNameWithPrefix(spec, name.data(), &colour, nullptr, nullptr);
  } else {
    UMediaSpecUtils::SpecToString(spec, name.data());
  }
  // The last byte is forced to zero so that data() is a terminated string even when the buffer is
  // full.
  name.back() = '\0';
  return name.data();
}

void CHtmlOutputManager::NodeStatsTableProc(const SHtmlToken& token, std::string_view text, Out& out) {
  std::vector<SHtmlNodeRow> rows;
  const EHtmlListState state = mHost.GetNodeStatRows(rows);
  // A missing list is signalled, and any state other than found writes no rows.
  if (state == EHtmlListState::kListMissing) {
    SignalText_("Couldn't locate node stats in node stats window!");
  }
  CStatContext* context = mHost.GetStatContext();
  if (state != EHtmlListState::kListFound || context == nullptr) {
    return;
  }
  CNodeStats* nodes = context->GetNodeStats();
  // The node total bytes is the base of the bar and percent for both sent and received.
  const UInt64 total = nodes->GetTotalBytes();
  WriteRows(
      token, text, m_pNodeStatsTableTokens, rows,
      [&](UInt32 code, const SHtmlNodeRow& row, Out& o) {
        switch (code) {
          case kNodeName:
          case kNodeColour: {
            const SNodeStatEntry* entry = nodes->IndexToStats(row.fStatIndex);
            CMediaSpec spec;
            // The name and colour come from the logical entity when there is one, else from the
            // physical one; a failed lookup writes nothing for either.
            if (entry == nullptr ||
                nodes->GetEntityTable().IndexToEntity(
                    entry->fLogical != CEntityTable::kIndex_Invalid ? entry->fLogical : entry->fPhysical,
                    spec) != CEntityTable::err_None) {
              break;
            }
            UInt32 colour = 0;
            const std::string name = NameOf(spec, colour);
            // Two non-breaking spaces per depth level; e.g. depth 2 gives four.
            o += code == kNodeName ? Indent("&nbsp;&nbsp;", row.fDepth) + EscapeText(name) : Colour(colour);
            break;
          }
          case kPacketsSent: o += Decimal(row.fPacketsSent); break;
          case kPacketsReceived: o += Decimal(row.fPacketsReceived); break;
          case kBytesSent: o += Decimal(row.fBytesSent); break;
          case kBytesReceived: o += Decimal(row.fBytesReceived); break;
          case kBarSent: o += Bar(row.fBytesSent, total); break;
          case kBarReceived: o += Bar(row.fBytesReceived, total); break;
          case kPercentSent: o += Percent(row.fBytesSent, total); break;
          case kPercentReceived: o += Percent(row.fBytesReceived, total); break;
          default: break;
        }
      },
      out);
}

void CHtmlOutputManager::ProtoStatsTableProc(const SHtmlToken& token, std::string_view text,
                                             Out& out) {
  std::vector<SHtmlProtocolRow> rows;
  const EHtmlListState state = mHost.GetProtocolStatRows(rows);
  if (state == EHtmlListState::kListMissing) {
    SignalText_("Couldn't locate protocol stats list in protocol stats window!");
  }
  CStatContext* context = mHost.GetStatContext();
  if (state != EHtmlListState::kListFound || context == nullptr) {
    return;
  }
  CProtocolStats* protocols = context->GetProtocolStats();
  const UInt64 total = protocols->GetTotalBytes();
  WriteRows(
      token, text, m_pProtoStatsTableTokens, rows,
      [&](UInt32 code, const SHtmlProtocolRow& row, Out& o) {
        switch (code) {
          case kProtoName:
          case kProtoColour: {
            const SProtocolStatEntry* entry = protocols->IndexToStats(row.fStatIndex);
            CMediaSpec spec;
            if (entry == nullptr || protocols->GetEntityTable().IndexToEntity(entry->fProtocol, spec) !=
                                        CEntityTable::err_None) {
              break;
            }
            UInt32 colour = 0;
            std::string name;
            // Tierkey protocols take their hierarchical name and colour from the tierkey
            // utilities; other protocols go through NameOf.
            if (spec.fType == kMediaSpecType_Tierkey) {
              const UInt16 id = CEntityTable::GetTierkeyID(spec);
              char buffer[UTierkeyUtils::kMaxNameLength + 1] = {};
              UTierkeyUtils::GetHierarchicalName(id, buffer);
              name = buffer;
              colour = UTierkeyUtils::GetColor(id);
            } else {
              name = NameOf(spec, colour);
            }
            // One non-breaking space per depth level.
            o += code == kProtoName ? Indent("&nbsp;", row.fDepth) + EscapeText(name) : Colour(colour);
            break;
          }
          case kProtoBytes: o += Decimal(row.fBytes); break;
          case kProtoPackets: o += Decimal(row.fPackets); break;
          case kProtoBar: o += Bar(row.fBytes, total); break;
          case kProtoPercent: o += Percent(row.fBytes, total); break;
          case kProtoSpare:
          default: break;
        }
      },
      out);
}

void CHtmlOutputManager::SumStatsTableProc(const SHtmlToken& token, std::string_view text, Out& out) {
  CStatContext* context = mHost.GetStatContext();
  if (context == nullptr) {
    return;
  }
  CSummaryStats* summary = context->GetSummaryStats();
  CSummarySnapshot* snapshot = nullptr;
  // Rows come from snapshot 0; with no summary or no snapshot the table writes nothing.
  if (summary == nullptr || !summary->GetNthSnapshot(0, snapshot) || snapshot == nullptr) {
    return;
  }
  // All entries are copied before any row is written.
  std::vector<SSummaryStatEntry> rows(std::size_t(snapshot->CountEntries()));
  for (long i = 0; i < snapshot->CountEntries(); ++i) {
    snapshot->EntryIndexToEntry(i, rows[std::size_t(i)]);
  }
  WriteRows(
      token, text, m_pSumStatsTableTokens, rows,
      [&](UInt32 code, const SSummaryStatEntry& row, Out& o) {
        char label[64];
        UInt32 groupIndex = CSummaryStats::kNoIndex;
        UInt8 display = 0;
        switch (code) {
          case kSumLabel:
            summary->IndexToLabel(row.fLabel, label, groupIndex);
            o += EscapeText(label);
            return;
          case kSumGroup: {
            char group[64];
            // The group is found through the group index that the label lookup returns.
            summary->IndexToLabel(row.fLabel, label, groupIndex);
            summary->IndexToGroup(groupIndex, group);
            o += EscapeText(group);
            return;
          }
          case kSumPackets: display = kSummaryDisplay_Packets; break;
          case kSumBytes: display = kSummaryDisplay_Bytes; break;
          case kSumPacketsPercent: display = kSummaryDisplay_PacketsPercent; break;
          case kSumBytesPercent: display = kSummaryDisplay_BytesPercent; break;
          case kSumPacketsRate: display = kSummaryDisplay_PacketsPerSecond; break;
          case kSumBytesRate: display = kSummaryDisplay_BytesPerSecond; break;
          default: return;
        }
        Str255 value = {0};
        // The value is formatted for the chosen display, with the snapshot passed along.
        CSummarySnapshot::SummaryValueToString(row.fValue, row.fType, display, value, snapshot);
        o += EscapeText(PString(value));
      },
      out);
}

void CHtmlOutputManager::SumStatsStartDateProc(const SHtmlToken&, std::string_view, Out& out) {
  CStatContext* context = mHost.GetStatContext();
  SSummaryValue value;
  // With no entry, or an unset time, nothing is written.
  if (context == nullptr || !context->GetSummaryStats()->GetEntry("Start Date", nullptr, nullptr, &value) ||
      value.fUInt64 == kUnsetTime) {
    return;
  }
  Str255 text;
  CTimeStamp::TimeStampToDateString(value.fUInt64, text);
  out += EscapeText(PString(text));
}

void CHtmlOutputManager::SumStatsStartTimeProc(const SHtmlToken&, std::string_view, Out& out) {
  CStatContext* context = mHost.GetStatContext();
  SSummaryValue value;
  if (context == nullptr || !context->GetSummaryStats()->GetEntry("Start Time", nullptr, nullptr, &value) ||
      value.fUInt64 == kUnsetTime) {
    return;
  }
  Str255 text;
  CTimeStamp::TimeStampToTimeString(value.fUInt64, CTimeStamp::kSeconds, text);
  out += EscapeText(PString(text));
}

void CHtmlOutputManager::SumStatsDurationProc(const SHtmlToken&, std::string_view, Out& out) {
  CStatContext* context = mHost.GetStatContext();
  SSummaryValue value;
  if (context == nullptr || !context->GetSummaryStats()->GetEntry("Duration", nullptr, nullptr, &value)) {
    return;
  }
  const UInt32 seconds = value.fUInt32;
  char text[32];
  // Hours are not limited to a day; e.g. 3725 s gives "1:02:05".
  std::snprintf(text, sizeof text, "%d:%02d:%02d", int(seconds / 3600), int((seconds / 60) % 60),
                int(seconds % 60));
  out += text;
}
