// The error data family: error codes, types, validity, copies and the exception record.
#include <dlfcn.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "NVSendError20/NVSendError20.h"
#include "model/error_type_name.h"
#include "model/exception_module_lookup.h"
#include "model/model_test_support.h"
#include "platform/files/host_executable_override.h"
#include "platform/files/paths.h"

namespace nvse::testing {
namespace {

// Installed as the host executable in SetUp, so every module name that falls back to the
// executable compares against this path.
constexpr const char* kHost = "/opt/norvik/bin/nvhost";

class ErrorDataTest : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The override is set after the base SetUp and cleared before the base TearDown, so the
        // two steps mirror each other.
        platform::SetHostExecutablePathForTesting(kHost);
    }
    void TearDown() override {
        platform::SetHostExecutablePathForTesting("");
        ModelTest::TearDown();
    }
};

// Only its address is used, as an instruction address inside this test program.
void NotInModule() {}

// The sum weights each byte by its index: "a.src" gives '.'×1 + 's'×2 + 'r'×3 + 'c'×4 = 46 + 230 +
// 342 + 396 = 1014, and 1014 × 10^6 + 10 = 1014000010. Lines above 9999 lose 9999 at a time, so
// 12345 becomes 2346.
TEST(GenerateErrorCode, FileNameAndLineGiveTheDocumentedCodes) {
    const struct {
        const char* name;
        std::uint32_t line;
        std::uint32_t code;
    } cases[] = {
        {"a.src", 10, 1014000010u},  // sum 1014: four digits, multiplier 10^6
        {"ab", 0, 980000000u},       // sum 98 > 42: 10^7 rather than 10^8
        {"", 0, 1u},                 // nothing at all still gives a code
        {nullptr, 0, 1u},            // a null name counts as empty
        {"", 12345, 2346u},          // the line folds into 1 ... 9999
        {"x", 20000, 2u},            // one character weighs nothing; 20000 -> 10001 -> 2
        {"", 9999, 9999u},           // the last line that is not folded
        {"", 10000, 1u},
        {"b.src", 10, 1014000010u},  // the first character has no weight
        {"ab", 5, 980000005u},
        // Bytes above 0x7F weigh negative: sum -3 is written "-3" (two characters), and the
        // scaling wraps in 32 bits.
        {"a\xFF\xFF", 1, 0xFFFFFFFDu * 10000000u + 1u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgErrorData::GenerateErrorCode(c.name, c.line), c.code)
            << (c.name != nullptr ? c.name : "(null)") << " " << c.line;
    }
}

// Traced: "ab21" weighs 'b'×1 + '2'×2 + '1'×3 = 98 + 100 + 147 = 345, and "00" weighs only '0'×1 =
// 48; with 0xFFFFFFFF as the first number the text is "a0-1", matching the expected sum.
TEST(GenerateErrorCode, ThreeNumberFormChecksumsTextThenSecondThenFirst) {
    EXPECT_EQ(ProgErrorData::GenerateErrorCode("ab", 1, 2), 345u);  // checksum of "ab21"
    EXPECT_EQ(ProgErrorData::GenerateErrorCode("", 0, 0), 48u);     // "00": only index 1 weighs
    EXPECT_EQ(ProgErrorData::GenerateErrorCode(nullptr, 0, 0),
              ProgErrorData::GenerateErrorCode("", 0, 0));
    // The numbers are written as signed: 0xFFFFFFFF is "-1".
    EXPECT_EQ(ProgErrorData::GenerateErrorCode("a", 0xFFFFFFFFu, 0),
              1u * '0' + 2u * '-' + 3u * '1');
}

// Value 4 lies past the four named types and falls back to "Unknown".
TEST(ErrorTypeNames, FourTextsAndUnknownBeyond) {
    EXPECT_STREQ(ErrorTypeName(ERROR_TYPE_UNKNOWN), "Unknown");
    EXPECT_STREQ(ErrorTypeName(ERROR_TYPE_UNHANDLED_EXCEPTION), "UnhandledException");
    EXPECT_STREQ(ErrorTypeName(ERROR_TYPE_PROGRAMMERS_ERROR), "ProgrammersError");
    EXPECT_STREQ(ErrorTypeName(ERROR_TYPE_PROGRAMMERS_FATAL_ERROR), "ProgrmmersFatalError");
    EXPECT_STREQ(ErrorTypeName(static_cast<ERROR_TYPE>(4)), "Unknown");
}

TEST_F(ErrorDataTest, NewObjectsDescribeThemselves) {
    // errno is set before construction because the object records it at that moment.
    errno = 5;
    ProgErrorData prog(7, 10, "a.src");
    EXPECT_EQ(prog.GetErrorType(), ERROR_TYPE_PROGRAMMERS_ERROR);
    EXPECT_EQ(prog.GetReportType(), REPORT_TYPE_ERROR);
    EXPECT_EQ(prog.GetLastSystemError(), 5u) << "errno at construction, not a reader's";
    // With no module name given, the fixture's host path is used.
    EXPECT_STREQ(prog.GetModuleName(), kHost);
    EXPECT_EQ(prog.GetErrorSeverity(), 0u);
    EXPECT_EQ(prog.GetHasSolution(), 0);
    EXPECT_EQ(prog.GetErrorID(), 7u);
    EXPECT_EQ(prog.GetErrorLineNum(), 10u);
    EXPECT_STREQ(prog.GetSourceFileName(), "a.src");
    EXPECT_EQ(prog.GetErrorCode(), 1014000010u);
    EXPECT_EQ(prog.GetDataInitFlags(), UD_FLAGS_DEFAULT);

    ProgErrorData empty;
    EXPECT_EQ(empty.GetErrorType(), ERROR_TYPE_PROGRAMMERS_ERROR);
    EXPECT_STREQ(empty.GetSourceFileName(), "");
    EXPECT_EQ(empty.GetErrorCode(), 1u);

    ProgFatalErrorData fatal(1, 2, "f.src");
    EXPECT_EQ(fatal.GetErrorType(), ERROR_TYPE_PROGRAMMERS_FATAL_ERROR);
    EXPECT_EQ(ProgFatalErrorData().GetErrorType(), ERROR_TYPE_PROGRAMMERS_FATAL_ERROR);

    UEErrorData exception;
    EXPECT_EQ(exception.GetErrorType(), ERROR_TYPE_UNHANDLED_EXCEPTION);
    EXPECT_STREQ(exception.GetExceptionDesc(), "EXCEPTION_UNKNOWN");
    // Unlike ProgErrorData, a fresh exception object has code 0.
    EXPECT_EQ(exception.GetErrorCode(), 0u);
    EXPECT_EQ(exception.GetExceptionAddress(), nullptr);
    EXPECT_STREQ(exception.GetExceptionModuleName(), "");
}

// Only 0, 1 and 2 are kept; 3 and above become UNKNOWN, so SetErrorType never sets the fatal type,
// whereas SetErrorData and the fatal constructors do.
TEST_F(ErrorDataTest, SetErrorTypeStoresOnlyTheFirstThreeTypes) {
    const struct {
        std::uint32_t given;
        ERROR_TYPE stored;
    } cases[] = {{0, ERROR_TYPE_UNKNOWN},
                 {1, ERROR_TYPE_UNHANDLED_EXCEPTION},
                 {2, ERROR_TYPE_PROGRAMMERS_ERROR},
                 {3, ERROR_TYPE_UNKNOWN},
                 {0xFFFFFFFF, ERROR_TYPE_UNKNOWN}};
    for (const auto& c : cases) {
        ProgErrorData data;
        data.SetErrorType(static_cast<ERROR_TYPE>(c.given));
        EXPECT_EQ(data.GetErrorType(), c.stored) << c.given;
    }
}

TEST_F(ErrorDataTest, FatalTypeSurvivesOnlyUntilSetProgErrorData) {
    // The copy is taken before SetProgErrorData, so it keeps the fatal type for the assignments
    // below.
    ProgFatalErrorData fatal(1, 2, "f.src");
    ProgFatalErrorData copy(fatal);
    EXPECT_EQ(copy.GetErrorType(), ERROR_TYPE_PROGRAMMERS_FATAL_ERROR);
    fatal.SetProgErrorData(3, 4, "g.src");
    // SetProgErrorData resets the type to PROGRAMMERS_ERROR as well as replacing ID, line and
    // name.
    EXPECT_EQ(fatal.GetErrorType(), ERROR_TYPE_PROGRAMMERS_ERROR);
    EXPECT_EQ(fatal.GetErrorID(), 3u);
    EXPECT_EQ(fatal.GetErrorLineNum(), 4u);
    EXPECT_STREQ(fatal.GetSourceFileName(), "g.src");

    // Assignment takes the source's type, the fatal one included.
    ProgErrorData plain;
    plain = copy;
    EXPECT_EQ(plain.GetErrorType(), ERROR_TYPE_PROGRAMMERS_FATAL_ERROR);
    // Assigning the now non-fatal object back makes the copy non-fatal too.
    copy = fatal;
    EXPECT_EQ(copy.GetErrorType(), ERROR_TYPE_PROGRAMMERS_ERROR);
}

TEST_F(ErrorDataTest, SetErrorDataKeepsOrDefaultsWhatItIsNotGiven) {
    errno = 0;
    ProgErrorData data;
    data.SetErrorData(ERROR_TYPE_PROGRAMMERS_FATAL_ERROR, 3, 17, "/lib/x.so");
    EXPECT_EQ(data.GetErrorType(), ERROR_TYPE_PROGRAMMERS_FATAL_ERROR);
    EXPECT_EQ(data.GetErrorSeverity(), 3u);
    EXPECT_EQ(data.GetLastSystemError(), 17u);
    EXPECT_STREQ(data.GetModuleName(), "/lib/x.so");

    // Each argument is judged on its own: type 9 becomes UNKNOWN, system error 0 keeps 17 and an
    // empty name falls back to kHost.
    data.SetErrorData(static_cast<ERROR_TYPE>(9), 0, 0, "");
    EXPECT_EQ(data.GetErrorType(), ERROR_TYPE_UNKNOWN) << "types beyond the table are unknown";
    EXPECT_EQ(data.GetLastSystemError(), 17u) << "0 keeps the stored error";
    EXPECT_STREQ(data.GetModuleName(), kHost) << "no name: the executable";
    data.SetErrorData(ERROR_TYPE_PROGRAMMERS_ERROR, -1, -2, nullptr);
    // Negative arguments are stored as their 32-bit unsigned forms: -1 as 0xFFFFFFFF, -2 as
    // 0xFFFFFFFE.
    EXPECT_EQ(data.GetErrorSeverity(), 0xFFFFFFFFu);
    EXPECT_EQ(data.GetLastSystemError(), 0xFFFFFFFEu);

    // A module name longer than its buffer is cut at a character boundary.
    const std::string longName = "/" + std::string(300, 'm');
    data.SetErrorData(ERROR_TYPE_PROGRAMMERS_ERROR, 0, 0, longName.c_str());
    // The name is ASCII, so the cut lands on the byte limit: 301 bytes become the first 259.
    EXPECT_EQ(std::string(data.GetModuleName()), longName.substr(0, 259));
}

// Bits 0x20, 0x40 and 0x80 each make the object invalid; the low five bits and 0x100 do not, for
// both error classes alike.
TEST_F(ErrorDataTest, ValidityIgnoresTheDumpFlagAndBitsAboveSeven) {
    const struct {
        std::uint32_t flags;
        int valid;
    } cases[] = {{0x1F, 1}, {0x18, 1}, {0x00, 1}, {0x108, 1}, {0x100, 1},
                 {0x20, 0}, {0x40, 0}, {0x80, 0}, {0x3F, 0}};
    for (const auto& c : cases) {
        ProgErrorData prog;
        UEErrorData exception;
        prog.SetDataInitFlags(c.flags);
        exception.SetDataInitFlags(c.flags);
        EXPECT_EQ(prog.IsValid(), c.valid) << std::hex << c.flags;
        EXPECT_EQ(exception.IsValid(), c.valid) << std::hex << c.flags;
    }
    UploadData plain;
    plain.SetDataInitFlags(0x108);
    EXPECT_EQ(plain.IsValid(), 0) << "the plain object's own rule is stricter";
}

// A copy takes severity, system error, ID, line, source name, flags and file list, but starts with
// an empty module name and has-solution 0.
TEST_F(ErrorDataTest, CopiesCarryTheDocumentedFieldsOnly) {
    errno = 0;
    ProgErrorData source(7, 10, "a.src");
    source.SetErrorData(ERROR_TYPE_PROGRAMMERS_ERROR, 4, 9, "/lib/mod.so");
    source.SetHasSolution(1);
    source.SetDataInitFlags(0x03);
    source.AddFile("/var/log/a.log", "");

    ProgErrorData copy(source);
    EXPECT_EQ(copy.GetErrorSeverity(), 4u);
    EXPECT_EQ(copy.GetLastSystemError(), 9u);
    EXPECT_STREQ(copy.GetModuleName(), "") << "a copy starts without module name";
    EXPECT_EQ(copy.GetHasSolution(), 0);
    EXPECT_EQ(copy.GetErrorID(), 7u);
    EXPECT_EQ(copy.GetErrorLineNum(), 10u);
    EXPECT_STREQ(copy.GetSourceFileName(), "a.src");
    EXPECT_EQ(copy.GetDataInitFlags(), 0x03u);
    EXPECT_EQ(copy.GetFileList(), std::vector<std::string>{"/var/log/a.log"});

    // Assignment keeps the target's module name and has-solution flag.
    ProgErrorData target;
    target.SetErrorData(ERROR_TYPE_PROGRAMMERS_ERROR, 0, 0, "/lib/own.so");
    target = source;
    EXPECT_STREQ(target.GetModuleName(), "/lib/own.so");
    // The has-solution flag stays the target's 0 although the source set 1.
    EXPECT_EQ(target.GetHasSolution(), 0);
    EXPECT_EQ(target.GetErrorSeverity(), 4u);
    EXPECT_STREQ(target.GetSourceFileName(), "a.src");

    ProgErrorData& self = target;
    // Self-assignment leaves the file list at one entry rather than doubling it.
    target = self;
    EXPECT_STREQ(target.GetSourceFileName(), "a.src");
    EXPECT_EQ(target.GetFileList().size(), 1u);
}

TEST_F(ErrorDataTest, ExceptionCopiesCarryCodeAndAddressButNotTheAccessDetails) {
    // Information word 0 set to 1 selects the write text and word 1 holds the accessed address;
    // the count of 2 makes both words count.
    ExceptionRecord record{0xC0000005, 0, reinterpret_cast<void*>(&NotInModule), 2, {}};
    record.information[0] = 1;
    record.information[1] = 0x1234;
    ExceptionPointers pointers{&record, nullptr};
    UEErrorData source;
    source.SetExceptionPointers(&pointers);
    ASSERT_STREQ(source.GetExceptionInformationDesc(), "WRITE Voilation");

    const UEErrorData copy(source);
    EXPECT_EQ(copy._exception_code(), 0xC0000005u);
    EXPECT_STREQ(copy.GetExceptionDesc(), "EXCEPTION_ACCESS_VIOLATION");
    EXPECT_EQ(copy.GetExceptionAddress(), record.address);
    EXPECT_EQ(copy.GetErrorType(), ERROR_TYPE_UNHANDLED_EXCEPTION);
    // The copy points at the same ExceptionPointers as the source, so it still refers to this
    // test's record.
    EXPECT_EQ(copy.GetExceptionPointers(), &pointers);
    // The access details and module name are not copied and read empty.
    EXPECT_STREQ(copy.GetExceptionInformationDesc(), "");
    EXPECT_EQ(copy.GetExceptionInformationAddress(), nullptr);
    EXPECT_STREQ(copy.GetExceptionModuleName(), "");

    UEErrorData assigned;
    assigned = source;
    EXPECT_EQ(assigned._exception_code(), 0xC0000005u);
    EXPECT_EQ(assigned.GetExceptionAddress(), record.address);
}

TEST_F(ErrorDataTest, EveryExceptionCodeHasItsName) {
    const struct {
        std::uint32_t code;
        const char* name;
    } cases[] = {
        {0x80000001, "EXCEPTION_GUARD_PAGE"},
        {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {0x80000003, "EXCEPTION_BREAKPOINT"},
        {0x80000004, "EXCEPTION_SINGLE_STEP"},
        {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
        {0xC0000006, "EXCEPTION_IN_PAGE_UploadData"},
        {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
        {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
        {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
        {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
        {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
        {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
        {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
        {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
        {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
        {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
        {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
        {0xE0434352, "CLR_EXCEPTION_CODE"},
        {0x00000000, "EXCEPTION_UNKNOWN"},
        {0xC0000409, "EXCEPTION_UNKNOWN"},
    };
    // One object is reused, so each SetUEErrorData call replaces both code and name; codes outside
    // the table, such as 0 and 0xC0000409, read EXCEPTION_UNKNOWN.
    UEErrorData data;
    for (const auto& c : cases) {
        data.SetUEErrorData(c.code, reinterpret_cast<void*>(0x10));
        EXPECT_STREQ(data.GetExceptionDesc(), c.name) << std::hex << c.code;
        EXPECT_EQ(data._exception_code(), c.code);
    }
}

// An exception record as the crash filter makes it.
struct Exception {
    // pointers holds the address of this object's own record, so a copy would still point at the
    // original's record; each case therefore builds its Exception in place.
    Exception(std::uint32_t code, std::uintptr_t address, std::uint32_t count, std::uintptr_t kind,
              std::uintptr_t data)
        : record{code, 0, reinterpret_cast<void*>(address), count, {}}, pointers{&record, nullptr} {
        record.information[0] = kind;
        record.information[1] = data;
    }
    ExceptionRecord record;
    ExceptionPointers pointers;
};

TEST_F(ErrorDataTest, ExceptionRecordGivesCodeKindAddressesAndErrorCode) {
    // No module is loaded at a, so its error code is the folded address: 0x7F00 ^ 0x12345678.
    const std::uintptr_t a = 0x00007F00'12345678u;
    // 0x12345678 ^ 0x7F00 = 0x12342978, the code expected whenever the exception address is a.
    const struct {
        const char* what;
        std::uint32_t code;
        std::uintptr_t address;
        std::uint32_t count;
        std::uintptr_t kind;
        std::uintptr_t data;
        const char* kindText;
        std::uintptr_t informationAddress;
        std::uint32_t errorCode;
    } cases[] = {
        {"read of 0", 0xC0000005, a, 2, 0, 0, "READ Voilation", 0, 0x12342978u},
        {"write", 0xC0000005, a, 2, 1, 0xBEEF0, "WRITE Voilation", 0xBEEF0, 0x12342978u},
        {"execute", 0xC0000005, a, 2, 8, a, "DEP Voilation", a, 0x12342978u},
        {"unknown kind", 0xC0000005, a, 2, 3, 0x40, "", 0x40, 0x12342978u},
        {"no instruction", 0xC0000005, 0, 2, 0, 0xD000, "READ Voilation", 0xD000, 0xD000u},
        {"words not given", 0xC0000005, a, 0, 1, 0xD000, "", 0, 0x12342978u},
        {"not an access violation", 0xC0000094, a, 2, 1, 0xD000, "", 0, 0x12342978u},
    };
    // Kinds 0, 1 and 8 pick the read, write and DEP texts; kind 3 gives no text but still the data
    // address; a count of 0 or a code other than the access violation gives neither; with no
    // instruction address the code comes from the data address 0xD000.
    for (const auto& c : cases) {
        Exception exception(c.code, c.address, c.count, c.kind, c.data);
        UEErrorData data;
        data.SetExceptionPointers(&exception.pointers);
        EXPECT_EQ(data.GetExceptionPointers(), &exception.pointers) << c.what;
        EXPECT_EQ(data._exception_code(), c.code) << c.what;
        EXPECT_EQ(data.GetExceptionAddress(), reinterpret_cast<void*>(c.address)) << c.what;
        EXPECT_STREQ(data.GetExceptionInformationDesc(), c.kindText) << c.what;
        EXPECT_EQ(data.GetExceptionInformationAddress(),
                  reinterpret_cast<void*>(c.informationAddress))
            << c.what;
        EXPECT_EQ(data.GetErrorCode(), c.errorCode) << c.what;
    }
}

// The code of a fault is its place: the offset within the module that holds it, the same in
// every run; an address outside every module is folded to 32 bits; never 0 for an address.
TEST_F(ErrorDataTest, ErrorCodeIsTheOffsetWithinItsModuleOrTheFoldedAddress) {
    // Expected codes are built at run time from the module bases dladdr reports, since load
    // addresses change between runs.
    Dl_info own{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&FaultErrorCode), &own), 0);
    const auto ownBase = reinterpret_cast<std::uintptr_t>(own.dli_fbase);
    const auto ownFunction = reinterpret_cast<std::uintptr_t>(&FaultErrorCode);
    void* libcFunction = ::dlsym(RTLD_DEFAULT, "strlen");
    Dl_info libc{};
    ASSERT_NE(::dladdr(libcFunction, &libc), 0);
    const auto libcAddress = reinterpret_cast<std::uintptr_t>(libcFunction);
    const auto libcBase = reinterpret_cast<std::uintptr_t>(libc.dli_fbase);
    // Outside any module the high and low 32-bit halves are XORed: 0x1'00000000 gives 1,
    // 0xABCD'00000002 gives 0xABCF, and 0x5'00000005 gives 0, which is reported as 1.
    const struct {
        const char* what;
        std::uintptr_t exceptionAddress;
        std::uintptr_t dataAddress;  // an access violation's
        std::uint32_t errorCode;
    } cases[] = {
        {"in this program", ownFunction, 0, static_cast<std::uint32_t>(ownFunction - ownBase)},
        {"in the C library", libcAddress, 0, static_cast<std::uint32_t>(libcAddress - libcBase)},
        {"only the data address, in the C library", 0, libcAddress,
         static_cast<std::uint32_t>(libcAddress - libcBase)},
        {"no module, above 4 GiB", 0x1'00000000u, 0, 1u},
        {"no module, folds to 0", 0x5'00000005u, 0, 1u},
        {"no module, high half only", 0xFFFFFFFF'00000000u, 0, 0xFFFFFFFFu},
        {"no module, below 4 GiB", 0x1234'5678u, 0, 0x1234'5678u},
        {"no module, data address", 0, 0xABCD'00000002u, 0xABCFu},
        {"no address", 0, 0, 0u},
    };
    for (const auto& c : cases) {
        Exception exception(0xC0000005, c.exceptionAddress, 2, 0, c.dataAddress);
        UEErrorData data;
        data.SetExceptionPointers(&exception.pointers);
        EXPECT_EQ(data.GetErrorCode(), c.errorCode) << c.what;
        // Asking twice checks that reading the code does not change it.
        EXPECT_EQ(data.GetErrorCode(), c.errorCode) << c.what << ", asked again";
    }
    // A fault 0x1000 past its module base gives 0x1000; offset 0 is reported as 1 so that an
    // address never yields 0.
    EXPECT_EQ(FaultErrorCode(0x7000'1000u, 0x7000'0000u), 0x1000u);
    EXPECT_EQ(FaultErrorCode(0x7000'0000u, 0x7000'0000u), 1u) << "offset 0 is not 0";
    EXPECT_EQ(FaultErrorCode(0x7'00000010u, 0x2'00000000u), 0x7u ^ 0x10u)
        << "an offset beyond 32 bits is folded";
}

TEST_F(ErrorDataTest, NullPointersAndRecordsChangeNothingOrOnlyThePointers) {
    UEErrorData data;
    data.SetExceptionPointers(nullptr);
    // A null argument leaves the stored pointers null.
    EXPECT_EQ(data.GetExceptionPointers(), nullptr);
    ExceptionPointers noRecord{nullptr, nullptr};
    data.SetExceptionPointers(&noRecord);
    EXPECT_EQ(data.GetExceptionPointers(), &noRecord);
    // A record-less pointer is stored, but the description and module name stay at their defaults.
    EXPECT_STREQ(data.GetExceptionDesc(), "EXCEPTION_UNKNOWN");
    EXPECT_STREQ(data.GetExceptionModuleName(), "");
}

TEST_F(ErrorDataTest, FaultingModuleIsTheOneBelowTheAddressAndWildAddressesAreSafe) {
    // An instruction of this test program lies above the program's own base.
    Exception inProgram(0xC0000005, reinterpret_cast<std::uintptr_t>(&NotInModule), 2, 0, 0);
    UEErrorData data;
    data.SetExceptionPointers(&inProgram.pointers);
    const std::string self = platform::HostExecutablePath();
    // The program's own module is named by the path HostExecutablePath gives.
    EXPECT_EQ(data.GetExceptionModuleName(), self);

    // Below every module or at 0: no module. Nothing is ever read at the address, so the
    // highest address is as safe as any.
    for (const std::uintptr_t wild :
         {std::uintptr_t{0}, std::uintptr_t{1}, std::uintptr_t{0x10000}}) {
        Exception exception(0xC0000005, wild, 2, 0, wild);
        UEErrorData fresh;
        fresh.SetExceptionPointers(&exception.pointers);
        EXPECT_STREQ(fresh.GetExceptionModuleName(), "") << wild;
    }
    // Both addresses are the top of the address space, with kind 1.
    Exception top(0xC0000005, ~std::uintptr_t{0}, 2, 1, ~std::uintptr_t{0});
    UEErrorData highest;
    highest.SetExceptionPointers(&top.pointers);
    // Some module lies below the highest address, so a name is found.
    EXPECT_STRNE(highest.GetExceptionModuleName(), "");
    // A module name once found stays when a later record finds none.
    Exception atZero(0xC0000005, 0, 2, 0, 0);
    data.SetExceptionPointers(&atZero.pointers);
    // Address 0 finds no module, so the name found earlier stays.
    EXPECT_EQ(data.GetExceptionModuleName(), self);
}

}  // namespace
}  // namespace nvse::testing
