// Ways the collector can be told to answer differently, for testing clients against a server that
// refuses the payload, explains itself, fails, dawdles, talks nonsense or never answers.
#ifndef NVSE_COLLECTOR_ANSWER_SWITCHES_H_
#define NVSE_COLLECTOR_ANSWER_SWITCHES_H_

#include <map>
#include <string>

namespace nvse::collector {

struct AnswerSwitches {
    bool sendPayload = true;  // false: the report answer says SendPayload false
    std::string details;      // not empty: the report answer carries this Details text
    int httpStatus = 0;       // not 0: every post is answered with this status and not stored
    int delayMs = 0;          // wait this long before answering
    bool malformed = false;   // answer 200 with a document that is not well-formed XML
    bool hang = false;        // read the request, then never answer while the server runs
};

using SwitchParameters = std::multimap<std::string, std::string>;

// Applies the parameters that name a switch (sendpayload, details, status, delay_ms, malformed,
// hang); other names are ignored. False with a reason when a value is not valid; switches is then
// unchanged.
bool ApplySwitchParameters(const SwitchParameters& parameters, AnswerSwitches& switches,
                           std::string& reason);

// The switches as "name=value" lines, for the control endpoint.
std::string DescribeSwitches(const AnswerSwitches& switches);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_ANSWER_SWITCHES_H_
