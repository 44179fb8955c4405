// The message helper reads what an error report says about itself: code text, known solution
// and how grave the error is.
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "report/report_test_support.h"

namespace nvse::testing {
namespace {

class MsgHelperErrorDataTest : public ReportTest {};

// The helper as the library's concrete helpers are: everything but the dialog itself.
class TestMsgHelper : public UploadDataMsgUIHelper {
  public:
    TestMsgHelper() : UploadDataMsgUIHelper(nullptr, nullptr) {}
    SEND_ERROR_UI_RET_TYPE DisplayDialog(ParentWindow) override { return SEND_ERROR_UI_SEND; }
};

TEST_F(MsgHelperErrorDataTest, ErrorTypeDecidesTheDialogTypeAndTheFlagComesAlong) {
    WriteSettings("ShowErrorCodeRepID=1\n");
    ProgErrorData prog(1, 10, "a.src");
    prog.SetHasSolution(1);
    ProgFatalErrorData fatal(1, 10, "a.src");
    UEErrorData exception;
    exception.SetUEErrorData(0xC0000005, reinterpret_cast<void*>(0x75BCD15));  // 123456789
    const struct {
        const char* what;
        UploadData* data;
        REPORT_TYPE dialogType;
        int hasSolution;
        const char* codeText;
    } cases[] = {
        {"programmer's error", &prog, REPORT_TYPE_ERROR, 1, "10140 00010"},
        {"fatal programmer's error", &fatal, REPORT_TYPE_FATAL_ERROR, 0, "10140 00010"},
        {"unhandled exception", &exception, REPORT_TYPE_FATAL_ERROR, 0, "01234 56789"},
    };
    for (const auto& c : cases) {
        TestMsgHelper helper;
        helper.SetData(c.data);
        EXPECT_EQ(helper.GetDialogType(), c.dialogType) << c.what;
        EXPECT_EQ(helper.GetHasSolution(), c.hasSolution) << c.what;
        EXPECT_EQ(helper.GetCodeText(), c.codeText) << c.what;
    }
}

TEST_F(MsgHelperErrorDataTest, AnErrorReportThatIsNotOfTheFamilyIsAPlainError) {
    // Only the error family makes error reports; one made otherwise counts as a plain error.
    struct PlainError : UploadData {
        PlainError() { SetReportType(REPORT_TYPE_ERROR); }
    } plain;
    TestMsgHelper helper;
    helper.SetHasSolution(1);
    helper.SetData(&plain);
    EXPECT_EQ(helper.GetDialogType(), REPORT_TYPE_ERROR);
    EXPECT_EQ(helper.GetHasSolution(), 1);
}

}  // namespace
}  // namespace nvse::testing
