// Every setter of a fixed text and of a custom field takes a pointer into the object's own
// storage: the whole text, a tail of it, or (for setters of several texts) another field.
#include <functional>
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "model/model_test_support.h"

namespace nvse::testing {
namespace {

// One setter call per case: act builds its own object inside the lambda, so no case sees another's
// storage, and it returns the texts left after the call for comparison with expected.
struct OwnTextCase {
    const char* name;
    std::function<std::string()> act;  // returns what the setter left behind
    std::string expected;
};

// Joins all six texts with '|' so one string comparison checks every field, including the pairs a
// crossed call is meant to exchange.
std::string ProdInfoTexts(const ProdInfo& info) {
    return std::string(info.GetProdName()) + "|" + info.GetSubProdName() + "|" +
           info.GetProdVersion() + "|" + info.GetProdRelease() + "|" + info.GetProgDir() + "|" +
           info.GetDataDir();
}

// A product with six distinct texts and ID 7; the cases then pass pointers into these same texts
// back to the setters.
ProdInfo NamedProduct() {
    ProdInfo info;
    info.SetProdInfo("Norvik", "Pro", "9", "R2", "/opt/a", "/var/a", 7);
    return info;
}

class OwnTextSetterTest : public ModelTest {};

TEST_F(OwnTextSetterTest, SettersKeepTextsThatPointIntoTheirOwnStorage) {
    // The code this case expects is the one generated from the same source name and 10, so the
    // setter must still see the name whole when it computes the code from it.
    const std::string sourceCode =
        std::to_string(ProgErrorData::GenerateErrorCode("src/io.cpp", 10));
    const OwnTextCase cases[] = {
        {"fixed text, its own text",
         [] {
             FixedText<16> text("abcdef");
             text.Assign(text.c_str());
             return std::string(text.c_str());
         },
         "abcdef"},
        {"fixed text, a tail of its own text",
         [] {
             FixedText<16> text("abcdef");
             // The argument starts 2 bytes into the buffer: "abcdef" + 2 is "cdef", and a size of
             // 4 shows the length is counted from the new text.
             text.Assign(text.c_str() + 2);
             return std::string(text.c_str()) + "|" + std::to_string(text.size());
         },
         "cdef|4"},
        {"programmer error, its own source name",
         [] {
             ProgErrorData error(1, 5, "src/io.cpp");
             error.SetProgErrorData(2, 10, error.GetSourceFileName());
             return std::string(error.GetSourceFileName()) + "|" +
                    std::to_string(error.GetErrorCode());
         },
         "src/io.cpp|" + sourceCode},
        {"programmer error, SetSourceFileName with its own name",
         [] {
             ProgErrorData error(1, 5, "src/io.cpp");
             error.SetSourceFileName(error.GetSourceFileName());
             return std::string(error.GetSourceFileName());
         },
         "src/io.cpp"},
        {"product, SetProdInfo with its own texts",
         [] {
             ProdInfo info = NamedProduct();
             // All six arguments point at the very fields this call rewrites.
             info.SetProdInfo(info.GetProdName(), info.GetSubProdName(), info.GetProdVersion(),
                              info.GetProdRelease(), info.GetProgDir(), info.GetDataDir(), 0);
             return ProdInfoTexts(info);
         },
         "Norvik|Pro|9|R2|/opt/a|/var/a"},
        {"product, SetProdInfo with its texts in other places",
         [] {
             ProdInfo info = NamedProduct();
             // Crossed arguments: if the name field were written first, the sub-product text would
             // overwrite the product name before that name was copied into the sub-product field,
             // leaving both the same; the expected line shows each pair exchanged.
             info.SetProdInfo(info.GetSubProdName(), info.GetProdName(), info.GetProdRelease(),
                              info.GetProdVersion(), info.GetDataDir(), info.GetProgDir(), 0);
             return ProdInfoTexts(info);
         },
         "Pro|Norvik|R2|9|/var/a|/opt/a"},
        {"product, each single setter with its own text",
         [] {
             ProdInfo info = NamedProduct();
             info.SetProdName(info.GetProdName());
             info.SetSubProdName(info.GetSubProdName());
             info.SetProdVersion(info.GetProdVersion());
             info.SetProdRelease(info.GetProdRelease());
             info.SetProgDir(info.GetProgDir());
             info.SetDataDir(info.GetDataDir());
             return ProdInfoTexts(info);
         },
         "Norvik|Pro|9|R2|/opt/a|/var/a"},
        {"process-wide product, SetProdInfo with its own texts",
         [] {
             // The shared product record outlives this test, so it is saved first and put back
             // afterwards; the texts are copied out before the restore.
             const ProdInfo saved = UploadData::m_ProdInfo;
             UploadData::m_ProdInfo = NamedProduct();
             ProdInfo& shared = UploadData::m_ProdInfo;
             shared.SetProdInfo(shared.GetProdName(), shared.GetSubProdName(),
                                shared.GetProdVersion(), shared.GetProdRelease(),
                                shared.GetProgDir(), shared.GetDataDir(), 0);
             const std::string texts = ProdInfoTexts(shared);
             UploadData::m_ProdInfo = saved;
             return texts;
         },
         "Norvik|Pro|9|R2|/opt/a|/var/a"},
        {"report information, message and e-mail swapped",
         [] {
             ReportInfo info;
             info.SetInfo(REPORT_TYPE_ERROR, 1, 2, 0, "message", "me@example.org");
             // Each argument points into the other field, so both texts must be read before either
             // is written; the next call then drops the first byte of the new message, which is
             // the former e-mail text.
             info.SetInfo(REPORT_TYPE_ERROR, 1, 2, 0, info.GetEmail(), info.GetMessageText());
             info.SetMessageText(info.GetMessageText() + 1);
             return std::string(info.GetMessageText()) + "|" + info.GetEmail();
         },
         "e@example.org|message"},
        {"custom text field, its own text",
         [] {
             CustomStrObject field("value text", "Field");
             field.SetStrData(field.GetStrData());
             return std::string(field.GetStrData());
         },
         "value text"},
        {"custom text field, a tail of its own text",
         [] {
             CustomStrObject field("value text", "Field");
             // "value text" + 6 is "text"; GetData then reaches that same text, as the expected
             // "ext" shows, and one more byte is dropped.
             field.SetStrData(field.GetStrData() + 6);
             field.SetData(field.GetData() + 1);
             return std::string(field.GetStrData());
         },
         "ext"},
        {"custom number field, its own text",
         [] {
             CustomDWORDObject field(12345, "Count");
             // The number field holds 12345 as the text "12345"; a tail two bytes in leaves "345",
             // and the description is untouched.
             field.SetStrData(field.GetStrData() + 2);
             return std::string(field.GetStrData()) + "|" + field.GetDescr();
         },
         "345|Count"},
    };
    // SCOPED_TRACE names the failing case, and EXPECT_EQ lets every case run even after one fails.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(testCase.act(), testCase.expected);
    }
}

}  // namespace
}  // namespace nvse::testing
