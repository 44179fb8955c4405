// The line protocol between the library and its dialogs program (nvsenderror-dialogs).
//
// Framing. The library writes one request per line to the program's standard input; the program
// writes one answer per line to its standard output. A line is a list of fields separated by a
// TAB and ended by a LF. Each field is escaped so that no byte of its text can break the framing:
//
//   backslash -> "\\"   TAB -> "\t"   LF -> "\n"   CR -> "\r"
//   any other byte below 0x20, and 0x7F -> "\xHH" (two lower-case hex digits)
//
// Bytes from 0x80 up travel as they are, so a text may be any byte string, invalid UTF-8
// included; the program shows invalid UTF-8 as replacement characters. A decoder refuses a
// line with an unknown escape, a cut-off escape or a raw control byte. Numbers are unsigned
// decimal without sign or blanks. Every dialog request carries, as its second field, the X11
// id of the window that the dialog belongs to (decimal; 0 for none).
//
// Start. Once it can show windows, the program writes  ready <TAB> <version>  unasked.
//
// Requests and answers ("->" marks the answer; every answer starts with the request's verb):
//
//   message <parent> <title> <text> <icon> <buttons>
//       icon: error | information | warning | question;  buttons: ok | yesno
//       -> message ok | yes | no          (a Yes/No box closed otherwise answers no)
//   report <parent> <application name> <code text> <dialog type 0..4> <has solution 0|1>
//          <help file path>
//       -> report <result 1|2|3> <additional text> <e-mail text>
//          (1 send, 2 don't send, 3 view the report; the two texts are empty unless 1)
//   details <parent> <title> { <file path> <description> }...
//       -> details 1
//   response <parent> <title> <message text> <report type>
//       -> response <result>
//   proxy <parent> <proxy name>
//       -> proxy ok <user name> <password>  |  proxy cancel
//   progress-open <parent> <range>
//       -> progress-open ok
//   progress-pos <position>                 no answer: positions above the range are ignored
//   progress-close
//       -> progress-close ok
//
// Asynchronous line: while a progress dialog is open the program writes  cancelled  once, as
// soon as the user presses Cancel. The library reads it without waiting, at its next progress
// step; any answer it waits for may be preceded by that line.
//
// Cancel flag. When started with  --cancel-flag-fd <n>, the program finds on descriptor n a
// memory file of one page shared with the library (see platform/shared_flag.h). It raises that
// flag when Cancel is pressed, before it writes  cancelled, so that the library can look for
// Cancel at every progress step without a system call. The library lowers it when it opens a
// progress dialog.
//
// Failure. A request the program cannot parse is answered with  error <TAB> <reason>. The
// program ends when its standard input closes. A program that ends while a dialog is open
// gives no answer; the library counts that as Don't Send or Cancel.
#ifndef NVSE_COMMON_DIALOG_PROTOCOL_H_
#define NVSE_COMMON_DIALOG_PROTOCOL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvse::common::dialog_protocol {

inline constexpr int kVersion = 1;

// Verbs.
inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kMessage = "message";
inline constexpr std::string_view kReport = "report";
inline constexpr std::string_view kDetails = "details";
inline constexpr std::string_view kResponse = "response";
inline constexpr std::string_view kProxy = "proxy";
inline constexpr std::string_view kProgressOpen = "progress-open";
inline constexpr std::string_view kProgressPos = "progress-pos";
inline constexpr std::string_view kProgressClose = "progress-close";
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kError = "error";

// The program's command-line option that names the cancel flag's descriptor.
inline constexpr std::string_view kCancelFlagOption = "--cancel-flag-fd";
// The program's option naming the host product: the title of windows that come without one.
inline constexpr std::string_view kProductNameOption = "--product-name";

// Field values.
inline constexpr std::string_view kIconError = "error";
inline constexpr std::string_view kIconInformation = "information";
inline constexpr std::string_view kIconWarning = "warning";
inline constexpr std::string_view kIconQuestion = "question";
inline constexpr std::string_view kButtonsOk = "ok";
inline constexpr std::string_view kButtonsYesNo = "yesno";
inline constexpr std::string_view kOk = "ok";
inline constexpr std::string_view kYes = "yes";
inline constexpr std::string_view kNo = "no";
inline constexpr std::string_view kCancel = "cancel";

// A line longer than this is refused by both sides.
inline constexpr std::size_t kMaxLineBytes = 16u * 1024u * 1024u;

std::string EscapeField(std::string_view raw);
// The raw bytes of an escaped field; nothing for a malformed one.
std::optional<std::string> UnescapeField(std::string_view escaped);

// One complete line, LF included.
std::string EncodeLine(const std::vector<std::string>& fields);
std::string EncodeLine(std::initializer_list<std::string_view> fields);
// The fields of one line given without its LF; nothing when a field is malformed.
std::optional<std::vector<std::string>> DecodeLine(std::string_view line);

std::string FormatNumber(std::uint64_t value);
// A decimal number made of digits only that fits 64 bits.
std::optional<std::uint64_t> ParseNumber(std::string_view text);

}  // namespace nvse::common::dialog_protocol

#endif  // NVSE_COMMON_DIALOG_PROTOCOL_H_
