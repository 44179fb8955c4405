// nvsenderror-dialogs: shows the dialogs of the NVSendError20 library, which starts this program
// and talks to it over its standard input and output (see common/dialog_protocol.h).
#include "dialogs_program.h"

int main(int argc, char* argv[]) {
    return nvse::dialogs::RunDialogsProgram(argc, argv);
}
