// The periodic HTML report: every interval, each template of the template folder is
// copied into the output folder under the same name with its tokens replaced by the
// current global statistics. A token is a plain marker, or a start and an end marker
// around a row template that is repeated once per table row. The marker texts come
// from the 'HTML' resources 128 (global tokens), 129 (node table rows), 130 (protocol
// table rows) and 131 (summary table rows).
//
// Texts from the network, the name table and plug-ins (node and protocol names,
// summary labels and groups) are converted from Mac Roman to UTF-8 and escaped, so a
// page is UTF-8 whatever its template declares. Each page is written to a temporary
// file in the output folder and renamed over the old page, so a reader never sees a
// half-written one.
//
// Options: preferences block 'HPrf' 128, big-endian, version 2 (folders as paths):
//   0  u8   version, 2
//   1  u8   0
//   2  u32  interval in seconds
//   6  u8   enabled (0/1)
//   7  u8   log a message after every successful run (0/1)
//   8  u8   template folder chosen (0/1)
//   9  u8   output folder chosen (0/1)
//  10  u16  n, then n bytes: the template folder's absolute path (UTF-8, no NUL)
//      u16  m, then m bytes: the output folder's absolute path
// Any other version (the original platform's 152-byte record of file records is
// version 1) or a damaged block reads as absent: interval 60, everything off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/powerplant/LPeriodical.h"
#include "platform/toolbox/MacTypes.h"

struct FSSpec;
class CNodeStats;
class IHtmlOutputHost;

struct SHtmlTokenOffset {
  UInt32 start;
  UInt32 end;  // exclusive
};

// One occurrence of a token in a text.
struct SHtmlToken {
  UInt32 code;
  UInt32 kind;
  SHtmlTokenOffset whole;     // the span that is replaced
  SHtmlTokenOffset startTag;  // 'rang': the markers; the row template lies between them
  SHtmlTokenOffset endTag;
};

// One record of an 'HTML' resource (136 bytes: u32 code, u32 kind, char text[64],
// char endText[64]).
struct SHtmlTokenDefinition {
  UInt32 code;
  UInt32 kind;
  std::string text;
  std::string endText;
};
using CHtmlTokenTable = std::vector<SHtmlTokenDefinition>;

struct SHtmlOutputOptions {
  std::string fTemplateFolder;  // absolute paths
  std::string fOutputFolder;
  UInt32 fInterval = 60;        // seconds
  bool fEnabled = false;
  bool fLogOnSuccess = false;
  bool fTemplateChosen = false;
  bool fOutputChosen = false;
};

class CHtmlOutputManager : public LPeriodical {
 public:
  static constexpr UInt32 kPlain = FOUR_CHAR_CODE("plan");
  static constexpr UInt32 kRange = FOUR_CHAR_CODE("rang");
  static constexpr ResType kTokenResType = FOUR_CHAR_CODE("HTML");
  static constexpr ResType kOptionsResType = FOUR_CHAR_CODE("HPrf");
  static constexpr SInt16 kOptionsResID = 128;
  static constexpr UInt8 kOptionsVersion = 2;
  static constexpr std::size_t kTokenRecordSize = 136;
  // Items of STR# 2000 that the options dialog shows for refused options.
  static constexpr SInt16 kSameFoldersString = 53;
  static constexpr SInt16 kNoTemplateFolderString = 56;
  static constexpr SInt16 kNoOutputFolderString = 57;
  // Templates larger than this are refused.
  static constexpr std::size_t kMaxTemplateSize = 16 * 1024 * 1024;

  // Loads the options; when enabled, the first run comes one interval from now.
  explicit CHtmlOutputManager(IHtmlOutputHost& host);
  // Releases the token tables and saves the options.
  ~CHtmlOutputManager() override;
  CHtmlOutputManager(const CHtmlOutputManager&) = delete;
  CHtmlOutputManager& operator=(const CHtmlOutputManager&) = delete;

  bool IsHtmlOutputEnabled() const { return mOptions.fEnabled; }
  const SHtmlOutputOptions& GetOptions() const { return mOptions; }

  // The options dialog's check of the options it is closed with: 0 when they are
  // acceptable, else the item of STR# 2000 to show (the same folder twice, no template
  // folder, no output folder). Only enabled options are checked.
  static SInt16 CheckOptions(const SHtmlOutputOptions& options);
  // The options dialog's OK: takes the options, schedules the next run one interval from
  // now when enabled (idling stops otherwise), and saves them.
  void SetOptions(const SHtmlOutputOptions& options);
  // The options dialog (HtmlOptionsDialog, library stats_ui): its layout and texts.
  static constexpr SInt16 kOptionsDialogID = 5400;
  static constexpr SInt16 kOpenStatisticsWindowsString = 54;
  static constexpr SInt16 kNoFolderCaptionString = 27;

  // After the options dialog: enabled while the node or protocol statistics window is
  // closed (the report's tables come from them).
  bool NeedsStatisticsWindows();
  // Asks the hub to open whichever of the two windows is closed.
  void OpenStatisticsWindows();

  void LoadOptions();
  void SaveOptions();
  // The options block as stored, and its reading; false for a damaged block or another
  // version (options then unchanged).
  static std::vector<UInt8> EncodeOptions(const SHtmlOutputOptions& options);
  static bool DecodeOptions(const UInt8* data, std::size_t size, SHtmlOutputOptions& out);

  void SpendTime(const EventRecord& event) override;
  // One run: the failure or, when asked for, the success goes to the message log.
  void DoHtmlOutput();
  // Logs a failed run, in the message log too, and tells the user when the report starts failing.
  void ReportFailure(const std::string& text);
  void InitHtmlOutput();
  void KillHtmlOutput();
  // Reads 'HTML' 128 to 131; a missing one is a null-result failure.
  bool LoadTokenLists();
  static CHtmlTokenTable ParseTokenTable(const UInt8* data, std::size_t size);
  // The occurrences in the text, ordered by start (equal starts in finding order).
  static UInt32 FindTokens(std::string_view text, const CHtmlTokenTable& definitions,
                           std::vector<SHtmlToken>& found);

  void ProcessTemplateFolder();
  void ProcessTemplateFile(const FSSpec& spec);
  // The page a template gives; empty when it holds no global token.
  bool BuildPage(std::string_view text, std::string& page);

  // Mac Roman text as UTF-8 with & < > " ' escaped; control characters become U+FFFD.
  static std::string EscapeText(std::string_view macRoman);

 private:
  using Out = std::string;

  void WriteGlobalToken(const SHtmlToken& token, std::string_view text, Out& out);
  // Copies text with the row tokens of one row replaced.
  template <class Row, class Proc>
  void WriteRows(const SHtmlToken& token, std::string_view text, const CHtmlTokenTable& rowTokens,
                 const std::vector<Row>& rows, Proc proc, Out& out);

  void UpdateIntervalProc(const SHtmlToken&, std::string_view, Out& out);
  void StatsTimeProc(const SHtmlToken&, std::string_view, Out& out);
  void NodeStatsPhysicalCountProc(const SHtmlToken&, std::string_view, Out& out);
  void NodeStatsLogicalCountProc(const SHtmlToken&, std::string_view, Out& out);
  void NodeStatsTotalPacketsProc(const SHtmlToken&, std::string_view, Out& out);
  void NodeStatsTotalBytesProc(const SHtmlToken&, std::string_view, Out& out);
  void ProtoStatsTotalPacketsProc(const SHtmlToken&, std::string_view, Out& out);
  void ProtoStatsTotalBytesProc(const SHtmlToken&, std::string_view, Out& out);
  void ProtoStatsCountProc(const SHtmlToken&, std::string_view, Out& out);
  void NodeStatsTableProc(const SHtmlToken&, std::string_view, Out& out);
  void ProtoStatsTableProc(const SHtmlToken&, std::string_view, Out& out);
  void SumStatsTableProc(const SHtmlToken&, std::string_view, Out& out);
  void SumStatsStartDateProc(const SHtmlToken&, std::string_view, Out& out);
  void SumStatsStartTimeProc(const SHtmlToken&, std::string_view, Out& out);
  void SumStatsDurationProc(const SHtmlToken&, std::string_view, Out& out);

  std::string NameOf(const class CMediaSpec& spec, UInt32& colour);
  void ScheduleNextRun();
  std::string ResolveFolder(const std::string& path, const char* what);

  IHtmlOutputHost& mHost;
  SHtmlOutputOptions mOptions;
  bool mTokensLoaded = false;
  bool mFailing = false;  // the last run failed and the user was told
  UInt32 mNextRun = 0;
  UInt32 mRunTime = 0;
  CHtmlTokenTable m_pGlobalTokens;
  CHtmlTokenTable m_pNodeStatsTableTokens;
  CHtmlTokenTable m_pProtoStatsTableTokens;
  CHtmlTokenTable m_pSumStatsTableTokens;
};
