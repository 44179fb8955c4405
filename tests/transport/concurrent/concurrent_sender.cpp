// A host that sends programmer-error reports in a loop, as a customer's host would:
//   nvse_concurrent_sender INDEX COUNT
// Each report carries the product name Sender-INDEX, the source file name sender-INDEX.cpp and
// the attached file own-INDEX.txt (made in the current folder), so that a test can tell whose
// report each file came from. Prints "pid PID" and then "sent N" with the number of sends that
// returned 1.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "NVSendError20/NVSendError20.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: nvse_concurrent_sender INDEX COUNT\n");
        return 2;
    }
    const std::string index = argv[1];
    const int count = atoi(argv[2]);
    const std::string attachment = "own-" + index + ".txt";
    FILE* file = fopen(attachment.c_str(), "w");
    if (file == nullptr) {
        return 1;
    }
    fprintf(file, "sender %s pid %d\n", index.c_str(), static_cast<int>(getpid()));
    fclose(file);

    printf("pid %d\n", static_cast<int>(getpid()));
    fflush(stdout);
    const std::string product = "Sender-" + index;
    const std::string source = "sender-" + index + ".cpp";
    UDSetProdInfo(product.c_str(), "", "1.0", "1", "", "", 1);
    int sent = 0;
    for (int i = 1; i <= count; ++i) {
        sent += UDSendProgErrorWithFiles(static_cast<unsigned>(atoi(index.c_str())),
                                         static_cast<unsigned>(i), source.c_str(),
                                         attachment.c_str(), 0, UD_FLAGS_DEFAULT, 0);
    }
    printf("sent %d\n", sent);
    return 0;
}
