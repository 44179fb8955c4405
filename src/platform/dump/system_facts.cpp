/*
 * Fills DumpSystemFacts from cpuid, the processor and kernel figures of system_info.h, uname and
 * sysconf. Any cpuid or uname query that fails leaves its fields at their previous values.
 */
#include "platform/dump/system_facts.h"

#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstring>

#include "platform/system/system_info.h"

namespace nvse::platform {
namespace {

void GatherProcessorIds(DumpSystemFacts* facts) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid returns 0 for a leaf the processor does not report. The vendor is stored as ebx,
    // edx, ecx because that is the order in which its bytes read as text.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0) {
        facts->vendor[0] = ebx;
        facts->vendor[1] = edx;
        facts->vendor[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        facts->versionInfo = eax;
        facts->featureInfo = edx;
    }
    // Only ecx of the extended leaf is kept.
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0) {
        facts->amdExtended = ecx;
    }
#else
    (void)facts;
#endif
}

void GatherSystemText(DumpSystemFacts* facts) {
    struct utsname names;
    if (uname(&names) != 0) {
        return;
    }
    const char* parts[] = {names.sysname, names.release, names.version, names.machine};
    for (const char* part : parts) {
        // A space is added only once text is present, so the parts come out separated by single
        // spaces. The strncat bound keeps room for the NUL, and overlong parts are cut.
        if (facts->systemText[0] != '\0') {
            std::strncat(facts->systemText, " ",
                         sizeof facts->systemText - std::strlen(facts->systemText) - 1);
        }
        std::strncat(facts->systemText, part,
                     sizeof facts->systemText - std::strlen(facts->systemText) - 1);
    }
}

}  // namespace

void GatherDumpSystemFacts(DumpSystemFacts* facts) {
    GatherProcessorIds(facts);
    const ProcessorFigures processor = GetProcessorFigures();
    facts->processorLevel = processor.level;
    facts->processorRevision = processor.revision;
    facts->processorCount = processor.count;
    const KernelVersion kernel = GetKernelVersion();
    facts->kernel[0] = kernel.major;
    facts->kernel[1] = kernel.minor;
    facts->kernel[2] = kernel.build;
    GatherSystemText(facts);
    // sysconf gives -1 on failure, which replaces the default of 100; WriteMiscInfoStream falls
    // back to 100 for any value not above 0.
    facts->clockTicksPerSecond = sysconf(_SC_CLK_TCK);
}

}  // namespace nvse::platform
