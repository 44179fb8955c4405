// The dialogs program's life: it takes the protocol channel from its standard input and output,
// attaches the cancel flag the library handed it, and serves the library's requests until the
// library closes the channel.
#ifndef NVSE_DIALOGS_DIALOGS_PROGRAM_H_
#define NVSE_DIALOGS_DIALOGS_PROGRAM_H_

#include <functional>

namespace nvse::dialogs {

// Runs the program; its exit code. serving (when given) runs once the application exists,
// just before the first request is read.
int RunDialogsProgram(int argc, char* argv[], const std::function<void()>& serving = {});

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_DIALOGS_PROGRAM_H_
