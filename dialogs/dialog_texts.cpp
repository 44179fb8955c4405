/*
 * Picks the report dialog's words by indexing parallel five-entry tables with the dialog type.
 * hasSolution chooses between the known-solution and no-solution tables. FillName then puts the
 * application name into the first %s of the title and of the message.
 */
#include "dialog_texts.h"

namespace nvse::dialogs {

namespace {

constexpr int kTypeCount = 5;

// Every table is indexed by dialog type, 0 Unknown to 4 Data, so all of them must keep the same
// order.
constexpr std::string_view kTitleFormats[kTypeCount] = {
    "%s - ????", "%s - Message", "%s - Error", "%s - Unrecoverable Error", "%s - Report",
};

// FillName puts the application name in place of this %s; the no-solution table uses this text for
// types 2 to 4.
constexpr std::string_view kApology =
    "We apologize for the inconvenience.Please help the %s team eliminate this issue by "
    "providing us with the following information.";

constexpr std::string_view kMessagesNoSolution[kTypeCount] = {
    "Unknonw", " needs to send a message.", kApology, kApology, kApology,
};

constexpr std::string_view kMessagesKnownSolution[kTypeCount] = {
    "KNOWN SOLUTION Unknonw.",
    "has encountered a problem and needs to send a message.",
    "%s has encountered a problem. A solution to it may be available.",
    "%s has encountered a crash. A solution to it may be available.",
    "%s needs to send a report.",
};

struct Captions {
    std::string_view first;
    std::string_view second;
};

constexpr Captions kCaptionsNoSolution[kTypeCount] = {
    {"Unknown", "Unknown"},   {"&Send", "&Don't Send"}, {"&Send", "&Don't Send"},
    {"&Send", "&Don't Send"}, {"&Send", "&Don't Send"},
};

// There is no known-solution row for a data report; it keeps the plain send question.
constexpr Captions kCaptionsKnownSolution[kTypeCount] = {
    {"Unknown", "Unknown"},        {"&Get OL Help", "&Dont Get"}, {"&Get OL Help", "&Dont Get"},
    {"&Get OL Help", "&Dont Get"}, {"&Send", "&Don't Send"},
};

// Only this type gets the stop icon; every other type, 2 Error included, gets the information
// icon.
constexpr int kFatalErrorType = 3;

}  // namespace

std::string FillName(std::string_view format, std::string_view name) {
    // Only the first %s is replaced; the rest of format, any later %s included, is copied
    // unchanged, and so is name even if it contains %s. Example: "%s - Error" with Foo becomes
    // "Foo - Error".
    const std::size_t slot = format.find("%s");
    if (slot == std::string_view::npos) {
        // A format with no %s, such as " needs to send a message.", is returned unchanged.
        return std::string(format);
    }
    std::string text(format.substr(0, slot));
    text += name;
    text += format.substr(slot + 2);
    return text;
}

ReportDialogTexts ReportDialogTextsFor(int dialogType, bool hasSolution,
                                       std::string_view applicationName) {
    // A negative or too large type falls back to row 0 instead of indexing past the tables.
    const int type = dialogType >= 0 && dialogType < kTypeCount ? dialogType : 0;
    const std::string_view message =
        hasSolution ? kMessagesKnownSolution[type] : kMessagesNoSolution[type];
    const Captions& captions =
        hasSolution ? kCaptionsKnownSolution[type] : kCaptionsNoSolution[type];
    ReportDialogTexts texts;
    texts.title = FillName(kTitleFormats[type], applicationName);
    texts.message = FillName(message, applicationName);
    texts.firstButton = std::string(captions.first);
    texts.secondButton = std::string(captions.second);
    texts.stopIcon = type == kFatalErrorType;
    return texts;
}

}  // namespace nvse::dialogs
